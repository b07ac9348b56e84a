/*
 * Keeps the stored list of recent sessions and shows it as a menu. The list is read from the
 * settings each time it is needed, so a menu filled on opening shows what the last addition or
 * removal stored. An entry is text: the path up to the first semicolon, then optionally a display
 * name. Saves reach the list through recordSaves and add, while both kinds of removal go through
 * one shared filter.
 */
#include "window/recentsessions.h"

#include "base/shellsettings.h"
#include "import/sessionopening.h"
#include "session/sessionmanager.h"
#include "widgets/guardedcall.h"

#include <QFileInfo>
#include <QMenu>

void RecentSessions::add(const QString &path)
{
    if (path.isEmpty())
        return;
    QSettings *settings = Settings::instance();
    // The path is made absolute first, so the entry still points to the same file when a later
    // start has another working directory.
    Settings::setRecentSessions(
        settings, recentSessionsAfterOpening(Settings::RecentSessions(settings), QFileInfo(path).absoluteFilePath()));
    settings->sync();
}

QList<RecentSession> RecentSessions::listed()
{
    QList<RecentSession> sessions;
    for (const QString &entry : Settings::RecentSessions(Settings::instance())) {
        // Splitting yields at least one part, so at(0) holds even for an empty entry.
        // "/data/a.mi4;Run A" is named "Run A"; "/data/a.mi4" and "/data/a.mi4;" are both named
        // "a.mi4".
        const QStringList parts = entry.split(QLatin1Char(';'));
        RecentSession session;
        session.path = parts.at(0);
        session.name = parts.size() > 1 && !parts.at(1).isEmpty() ? parts.at(1) : QFileInfo(session.path).fileName();
        session.missing = !QFileInfo(session.path).isFile();
        sessions.append(session);
    }
    return sessions;
}

namespace {

// Hands keep the bare path but stores the whole entry, so display names and order survive. When
// every entry passes, the settings are not written.
void keepEntries(const std::function<bool(const QString &path)> &keep)
{
    QSettings *settings = Settings::instance();
    const QStringList entries = Settings::RecentSessions(settings);
    QStringList kept;
    for (const QString &entry : entries)
        if (keep(entry.split(QLatin1Char(';')).at(0)))
            kept << entry;
    if (kept.size() == entries.size())
        return;
    Settings::setRecentSessions(settings, kept);
    settings->sync();
}

} // namespace

void RecentSessions::remove(const QString &path)
{
    // Compared as exact text: the path has to be spelled as it is in the list.
    keepEntries([&path](const QString &listed) { return listed != path; });
}

void RecentSessions::removeMissing()
{
    keepEntries([](const QString &listed) { return QFileInfo(listed).isFile(); });
}

QString RecentSessions::missingText(const QString &name)
{
    return tr("%1 (file not found)").arg(name);
}

void RecentSessions::recordSaves(QObject *context)
{
    // Queued: the manager marks the session saved right after it reports the end of the write.
    QObject::connect(
        &Session(), &SessionManager::finishedSessionExport, context,
        [] {
            guardedCall(QStringLiteral("RecentSessions::recordSaves"), [] {
                const QString path = Session().sessionFileName();
                if (!Session().sessionModified() && QFileInfo(path).isFile())
                    add(path);
            });
        },
        Qt::QueuedConnection);
}

void RecentSessions::followMenu(QMenu *menu, const std::function<void(const QString &)> &open)
{
    // Captures menu and open by value, because the connection below calls it long after followMenu
    // has returned.
    const auto fill = [menu, open] {
        menu->clear();
        bool anyMissing = false;
        for (const RecentSession &session : listed()) {
            QAction *action = menu->addAction(session.missing ? missingText(session.name) : session.name);
            action->setData(session.path);
            action->setToolTip(session.path);
            if (session.missing) {
                action->setEnabled(false);
                anyMissing = true;
                continue;
            }
            const QString path = session.path;
            QObject::connect(action, &QAction::triggered, menu, [open, path] { open(path); });
        }
        if (anyMissing) {
            menu->addSeparator();
            QAction *remove = menu->addAction(tr("Remove Missing Sessions"));
            remove->setObjectName(QStringLiteral("removeMissingRecentSessions"));
            QObject::connect(remove, &QAction::triggered, menu, [] {
                guardedCall(QStringLiteral("RecentSessions::removeMissing"), [] { removeMissing(); });
            });
        }
        if (menu->isEmpty())
            menu->addAction(tr("No recent sessions"))->setEnabled(false);
    };
    QObject::connect(menu, &QMenu::aboutToShow, menu,
                     [fill] { guardedCall(QStringLiteral("RecentSessions::followMenu"), fill); });
    // Filled at once too, so the menu has entries before it is first opened.
    fill();
}
