#pragma once

#include <QSharedPointer>

class ImportedLaserLogFile;

// Turns the samples of a laser log into selections: one per sample in its destination group, and,
// with makeBaselines, baselines in the gaps before and between samples. Each selection carries an
// "ImportId", so a second call recognises what the first made. With replace, what this log made
// before is removed first. Errors of the data store reach the caller.
void createAutomaticSelections(const QSharedPointer<ImportedLaserLogFile> &log, bool makeBaselines, bool replace);
