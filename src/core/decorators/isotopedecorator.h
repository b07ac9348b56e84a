// Script access to the fields of an isotope record.
#pragma once

#include "mirelocore.h"
#include "periodictable/isotope.h"

#include <QObject>

// The slots dereference the isotope they are given without checking it, so a null pointer must not
// reach them; the decorator itself keeps no state.
class MIRELO_CORE_EXPORT IsotopeDecorator : public QObject
{
    Q_OBJECT

public:
    explicit IsotopeDecorator(QObject *parent = nullptr);
    ~IsotopeDecorator() override;

public Q_SLOTS:
    double mass(Isotope *i) { return i->mass; }
    double abundance(Isotope *i) { return i->abundance; }
    unsigned int massNumber(Isotope *i) { return i->massNumber; }
};
