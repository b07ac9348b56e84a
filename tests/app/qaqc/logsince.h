// The core log entries added since a mark (a message count taken before).
#pragma once

#include "log/log.h"

#include <QList>
#include <QSharedPointer>

inline QList<QSharedPointer<LogEntry>> logSince(unsigned long mark)
{
    QList<QSharedPointer<LogEntry>> entries;
    for (unsigned long i = mark; i < MiLog().messageCount(); ++i)
        entries << MiLog().entryAt(i);
    return entries;
}
