#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>

class AbstractImporter;
class SpentImporters;

// The worker of the one-step import of a folder: lists the folder, chooses an importer for each
// data file (session files excepted), checks the stored Agilent and X Series date formats, imports
// the data and the laser logs, synchronises every laser log with the total beam and makes its
// automatic selections; a "laser.log" replaces all laser logs by a test log. Holds runLock for
// the whole run. A failed laser log is reported and skipped; other errors reach the caller.
// The run's importers are handed to the GUI thread through spent, to be deleted there once the
// task registry has seen their queued reports.
void runOneStepImport(const QString &folder, std::mutex &runLock, SpentImporters &spent);

// The date-format check of the one-step import for one data file and its importer: for an Agilent or
// X Series file a format is guessed when none is stored, the stored one fails, or it puts the file more
// than 12 hours before the laser logs' reference time. The guess is given to the importer (a dynamic
// property of the setting's name) for this read alone; the stored preference is never changed. guesses,
// when given, keeps the run's guesses by setting, tried first for the next file. Other importers are
// left alone.
void checkImportDateFormat(const QString &path, AbstractImporter &importer, const QStringList &laserLogs,
                           QHash<QString, QString> *guesses = nullptr);
