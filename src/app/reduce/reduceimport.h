#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

class ReduceProgress;

// The run's import through the import service's steps: every data file of the inputs (folders
// listed by the importers' name filters, session files left out) with the importer that reads it
// and the date-format check of the one-step import (on the first file of each importer), the total beam, then the laser
// logs, synchronised with the signal and turned into selections.
class ReduceImport
{
public:
    struct Outcome
    {
        int files = 0;
        int laserLogs = 0;
        QStringList warnings;
        // Bad input: what was wrong; empty on success.
        QString error;
    };

    // dateFormats: formats given by importer ("agilent", "xseries"), stored and not checked.
    static Outcome run(const QStringList &inputs, const QStringList &laserLogs, const QVariantMap &dateFormats,
                       ReduceProgress &progress);

private:
    // The data files named by the inputs, in their order, and the folders inside input folders (not
    // read); error for a missing input.
    static QStringList dataFiles(const QStringList &inputs, QStringList &subfolders, QString &error);
};
