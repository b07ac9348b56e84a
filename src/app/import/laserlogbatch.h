#pragma once

#include <QSharedPointer>
#include <QStringList>

class ImportedLaserLogFile;

// Joins the laser-log files into one temporary log (one header, then every file's rows; the
// file stays on disk), imports it into the session, aligns it with the data and makes its
// automatic selections. Null for an empty list, a temporary file that does not open, or a log the
// data store refuses; the store's errors reach the caller.
QSharedPointer<ImportedLaserLogFile> importLaserLogBatch(const QStringList &paths);

// Writes the files into target as one log: the first readable file whole, the others without
// their first line; every member ends with a line break. Unreadable files are skipped.
void joinLaserLogFiles(const QStringList &paths, QIODevice &target);
