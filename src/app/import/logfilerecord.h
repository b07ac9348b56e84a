#pragma once

#include "records/logsample.h"

#include <QDateTime>
#include <QMetaType>
#include <QList>
#include <QString>
#include <QStringList>

// One laser-log file as the import window sees it: its span and its samples in time order.
struct LogFileRecord
{
    QString path;
    QString name;
    QStringList texts;
    QDateTime start;
    QDateTime end;
    double duration = 0.0;
    QList<LogSample> samples;
};

Q_DECLARE_METATYPE(LogFileRecord)
