#pragma once

#include <QString>

// Asks whether to save a modified session before it is left or replaced. True when the caller may
// go on: nothing to save, the changes discarded, or the session saved (waited for). False when a
// load or save is running, the user cancelled, or the save did not leave the session unmodified.
bool maybeSaveSession();

// The session file name the user typed, with ".mi4" appended unless it ends in "mi4" (any case).
QString withSessionSuffix(const QString &fileName);
