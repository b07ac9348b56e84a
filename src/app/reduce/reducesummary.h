#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// What a run did, printed at its end.
struct ReduceSummary
{
    int files = 0;
    int laserLogs = 0;
    // Group name -> its selections.
    QMap<QString, int> groups;
    QStringList outputs;
    QStringList warnings;
    double seconds = 0.0;

    int selections() const;
    QString text() const;
};
