#pragma once

#include <QCoreApplication>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class QMenu;
class QObject;

// The recent-sessions list of the settings: filled when a session is saved or opened, kept across
// restarts, and without the files that are gone (each drop is told once).
class RecentSessions
{
    Q_DECLARE_TR_FUNCTIONS(RecentSessions)

public:
    // Puts path first (once) in the stored list.
    static void add(const QString &path);
    // The listed sessions whose files exist, as (path, name); the others are dropped from the store and
    // their names given in dropped.
    static QList<QPair<QString, QString>> existing(QStringList *dropped = nullptr);
    // "Removed from the list (file not found): a.mi4, b.mi4", empty for none.
    static QString droppedNote(const QStringList &dropped);
    // From now on, each save that ended with the file written adds it (while context lives).
    static void recordSaves(QObject *context);
    // The menu refilled from the list whenever it opens; open is called with the chosen path.
    static void followMenu(QMenu *menu, const std::function<void(const QString &)> &open);
};
