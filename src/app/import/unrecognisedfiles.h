#pragma once

#include <QString>
#include <QStringList>

// What a folder holds besides the files the import window read, said when it read no data file.
class UnrecognisedFiles
{
public:
    // Every file under folder (subfolders too, hidden and lock files left out, as the scan walks) whose
    // path is not in known.
    static QStringList in(const QString &folder, const QStringList &known);
    // "No data files found", then the count of files not recognised with their kinds (suffixes, the most
    // common first), of the files a reader claimed but could not read, and of the laser logs found; or
    // that the folder holds no files.
    static QString noDataFilesText(const QStringList &unrecognised, int unreadable, int laserLogs);
};
