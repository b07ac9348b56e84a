#pragma once

#include "base/settings.h"

#include <QStandardPaths>
#include <QString>

// The recovery copies: minutes between two copies of a session with unsaved changes (0 writes none) and
// the folder they go to, beside the program's data folder.
MIRELO_SETTING(AutosaveMinutes, "Autosave/IntervalMinutes", double, 5.0)
MIRELO_SETTING(RecoveryFolder, "Autosave/RecoveryFolder", QString,
               QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Recovery"))
