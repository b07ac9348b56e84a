// Script access to laser experiment archives: makes readers the caller owns.
#pragma once

#include "formatsexport.h"
#include "lax/laxfile.h"

#include <QObject>
#include <QString>

class MIRELO_FORMATS_EXPORT LAXDecorator : public QObject
{
    Q_OBJECT

public:
    explicit LAXDecorator(QObject *parent = nullptr);
    ~LAXDecorator() override;

public Q_SLOTS:
    // Failures of the reader's constructor reach the caller unchanged.
    LAXFile *new_LAXFile(const QString &filePath) { return new LAXFile(filePath); }
};
