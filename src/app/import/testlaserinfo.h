#pragma once

#include <QString>

// Test laser-info files: a header line, then one line per sample with its live data file, name,
// start and end in milliseconds, spot, positions, shape, rate, angle and speed.

// Reads the file into a laser-log record with its samples and laser arrays, handed to the
// session's data store. Lines with fewer than 14 fields are skipped.
void importTestLaserInfo(const QString &path);
// True when the first line of the file holds "Sequence Number, SubPoint Number".
bool isTestLaserInfoFile(const QString &path);
