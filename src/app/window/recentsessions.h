#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QMenu;
class QObject;

// One entry of the recent-sessions list.
struct RecentSession
{
    QString path;
    QString name;
    // The file is not there now: shown greyed, kept until the user removes it.
    bool missing = false;
};

// The recent-sessions list of the settings: filled when a session is saved or opened, kept across
// restarts; an entry whose file is missing stays (greyed) until the user removes it.
class RecentSessions
{
    Q_DECLARE_TR_FUNCTIONS(RecentSessions)

public:
    // Puts path first (once) in the stored list.
    static void add(const QString &path);
    // Every listed session in order, each marked missing when its file is not there.
    static QList<RecentSession> listed();
    // Removes the entries of path from the stored list.
    static void remove(const QString &path);
    // Removes the entries whose files are missing.
    static void removeMissing();
    // "<name> (file not found)".
    static QString missingText(const QString &name);
    // From now on, each save that ended with the file written adds it (while context lives).
    static void recordSaves(QObject *context);
    // The menu refilled from the list whenever it opens (missing files greyed, with an entry that
    // removes them); open is called with the chosen path.
    static void followMenu(QMenu *menu, const std::function<void(const QString &)> &open);
};
