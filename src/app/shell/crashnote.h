#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// The note a run that ended by a fatal signal leaves for the next start: a small file naming the signal
// and the run's log files, written by the fatal-signal handler, read and removed by the next start.
class CrashNote
{
    Q_DECLARE_TR_FUNCTIONS(CrashNote)

public:
    // "last-run-ended.txt" in the program's data folder.
    static QString defaultPath();
    // From now on a fatal signal writes the note to path, naming these log files (made absolute); the
    // note's folder is made here.
    static void prepare(const QString &path, const QStringList &logFiles);
    // The note with the signal's name, once per process; only async-signal-safe calls.
    static void writeFromSignalHandler(const char *signalName) noexcept;
    // What the note at path says for the start window, "" when there is none; the file is removed, so it
    // is said once. A log file named in the note that is among this run's (rotated since) is named by its
    // kept copy "<file>.1".
    static QString take(const QString &path, const QStringList &currentLogFiles);
};
