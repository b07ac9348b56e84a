#pragma once

#include "shell/mireloplenar.h"
#include "shell/settings.h"

#include <QStandardPaths>
#include <QString>
#include <QStringList>

// Keys of the shell. A recent-sessions entry is the session file's full path, ";" and its file name.
MIRELO_SETTING(RecentSessions, "RecentSessions", QStringList, QStringList())
MIRELO_SETTING(LastOpenSessionPath, "LastOpenSessionPath", QString, QString())
MIRELO_SETTING(LiveDataAlignment, "LiveDataAlignment", int, int(MireloPlenar::AlignToMaxCorrelation))
// The reference-material folder; the core's manager reads the same key with a default of its own.
MIRELO_SETTING(ReferenceMaterialPath, "Paths/ReferenceMaterialPath", QString,
               QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                   QStringLiteral("/ReferenceMaterials"))

// Read and written through an object of their own on the same store.
MireloPlenar::LiveDataAlignmentMode liveDataAlignmentMode();
void setLiveDataAlignmentMode(MireloPlenar::LiveDataAlignmentMode mode);

// Drops every recent session whose path (the text before the first ";") is exactly path.
void removeRecentSession(const QString &path);
// Drops every recent session that equals entry as a whole.
void removeRecentSessionEntry(const QString &entry);
