#pragma once

#include "mirelocore.h"

#include <QString>

// Keeps the log files of earlier runs: before a run writes path, a file there that holds anything
// becomes "path.1", an earlier "path.1" becomes "path.2", and so on; the oldest beyond generations goes.
class MIRELO_CORE_EXPORT LogFileRotation
{
public:
    static constexpr int defaultGenerations = 3;

    // False when the file could not be moved aside (it is then left as it was).
    static bool rotate(const QString &path, int generations = defaultGenerations);
    // "path.<generation>"; generation 0 is path itself.
    static QString generationPath(const QString &path, int generation);
};
