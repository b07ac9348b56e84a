#pragma once

#include "base/mireloplenar.h"
#include "base/settings.h"

#include <QDate>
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

// The laser-controller hub of a live session.
namespace Settings {
inline const char *const defaultKR2Url = "http://localhost:8888";
}
MIRELO_SETTING(KR2Url, "KR2Url", QString, QString::fromLatin1(defaultKR2Url))
// The news cache: the day of the last readable fetch (a stored text that is no date reads as invalid) and
// its items, each "title;;link", the feed's first item last.
MIRELO_SETTING(LastNewsFetch, "LastNewsFetch", QDate, QDate::currentDate().addDays(-20))
MIRELO_SETTING(News, "News", QStringList, QStringList())
// The look: exactly "dark" chooses the dark variant of the style file, anything else the light one.
MIRELO_SETTING(Style, "Style", QString, QStringLiteral("dark"))

// Read and written through an object of their own on the same store.
MireloPlenar::LiveDataAlignmentMode liveDataAlignmentMode();
void setLiveDataAlignmentMode(MireloPlenar::LiveDataAlignmentMode mode);

// Drops every recent session whose path (the text before the first ";") is exactly path.
void removeRecentSession(const QString &path);
// Drops every recent session that equals entry as a whole.
void removeRecentSessionEntry(const QString &entry);
