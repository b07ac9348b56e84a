#pragma once

#include <QSharedPointer>

class ImportedLaserLogFile;

// Shifts the laser log onto the data's clock: the delay at which its laser on/off signal best
// matches the session's total beam is added to its laser times, and recorded as the offset of the
// log and of its samples. Nothing changes without instrument data files, without laser times or when no
// delay can be found; the data store's errors reach the caller.
void autoSyncLaserLog(const QSharedPointer<ImportedLaserLogFile> &log);
