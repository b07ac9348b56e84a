/*
 * Reads and writes the shell's settings that need more than a plain accessor: an enum stored as an
 * integer, and removals from the recent-sessions list, which load the whole list, filter it and
 * store it again.
 */
#include "base/shellsettings.h"

MireloPlenar::LiveDataAlignmentMode liveDataAlignmentMode()
{
    QSettings settings;
    return MireloPlenar::LiveDataAlignmentMode(Settings::LiveDataAlignment(&settings));
}

void setLiveDataAlignmentMode(MireloPlenar::LiveDataAlignmentMode mode)
{
    QSettings settings;
    Settings::setLiveDataAlignment(&settings, int(mode));
}

void removeRecentSession(const QString &path)
{
    QSettings *settings = Settings::instance();
    QStringList kept;
    // For "/a/b.x;b.x" the compared part is "/a/b.x"; an entry without ";" is compared whole.
    for (const QString &entry : Settings::RecentSessions(settings))
        if (entry.section(QLatin1Char(';'), 0, 0) != path)
            kept << entry;
    Settings::setRecentSessions(settings, kept);
}

void removeRecentSessionEntry(const QString &entry)
{
    QSettings *settings = Settings::instance();
    QStringList sessions = Settings::RecentSessions(settings);
    sessions.removeAll(entry);
    Settings::setRecentSessions(settings, sessions);
}
