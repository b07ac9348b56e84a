#pragma once

#include "import/logfilerecord.h"
#include "mireloarray.h"

#include <QHash>
#include <QPair>
#include <QStringList>

// What a laser-log read matches sample names against: the reference-material names and the two
// name-matching settings, read once on the GUI thread and handed to workers as a copy.
struct NameMatching
{
    QStringList materials;
    double cutoff = 0.6;
    bool removeSuffixes = true;

    // The session's reference materials and the program's settings, now.
    static NameMatching current();
};

// Reads one laser-log file into its samples, each with a destination matched against the names.
// Throws std::runtime_error for a file that cannot be read, has no data line or a line of fewer
// than 14 cells.
LogFileRecord readLaserLogFile(const QString &path, const NameMatching &matching);

// The eleven laser arrays of a laser-log record (four entries per sample, offsets added).
QHash<QString, arma::vec> laserArrays(const QList<LogSample> &samples);

// A stepped on/off signal (times, values) of the samples, with their offsets when asked.
QPair<arma::vec, arma::vec> laserOnOffSignal(const QList<LogSample> &samples, bool applyOffset);
