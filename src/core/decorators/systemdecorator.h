// Script access to the machine summary.
#pragma once

#include "mirelocore.h"
#include "services/systeminformation.h"

#include <QObject>
#include <QString>

// The slot passes on the text of hardwareSummary() unchanged; it needs no object and the class
// keeps no state.
class MIRELO_CORE_EXPORT SystemDecorator : public QObject
{
    Q_OBJECT

public:
    explicit SystemDecorator(QObject *parent = nullptr) : QObject(parent) {}

public Q_SLOTS:
    QString static_System_hardware() { return hardwareSummary(); }
};
