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
    Settings::setRecentSessions(
        settings, recentSessionsAfterOpening(Settings::RecentSessions(settings), QFileInfo(path).absoluteFilePath()));
    settings->sync();
}

QList<QPair<QString, QString>> RecentSessions::existing(QStringList *dropped)
{
    QSettings *settings = Settings::instance();
    const QStringList entries = Settings::RecentSessions(settings);
    QList<QPair<QString, QString>> sessions;
    QStringList kept;
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(QLatin1Char(';'));
        const QString path = parts.at(0);
        const QString name = parts.size() > 1 && !parts.at(1).isEmpty() ? parts.at(1) : QFileInfo(path).fileName();
        if (!QFileInfo(path).isFile()) {
            if (dropped)
                *dropped << name;
            continue;
        }
        sessions.append({path, name});
        kept << entry;
    }
    if (kept.size() != entries.size()) {
        Settings::setRecentSessions(settings, kept);
        settings->sync();
    }
    return sessions;
}

QString RecentSessions::droppedNote(const QStringList &dropped)
{
    if (dropped.isEmpty())
        return QString();
    return tr("Removed from the list (file not found): %1").arg(dropped.join(QStringLiteral(", ")));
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
    const auto fill = [menu, open] {
        menu->clear();
        QStringList dropped;
        for (const auto &session : existing(&dropped)) {
            QAction *action = menu->addAction(session.second);
            action->setData(session.first);
            action->setToolTip(session.first);
            const QString path = session.first;
            QObject::connect(action, &QAction::triggered, menu, [open, path] { open(path); });
        }
        if (!dropped.isEmpty()) {
            menu->addSeparator();
            menu->addAction(droppedNote(dropped))->setEnabled(false);
        }
        if (menu->isEmpty())
            menu->addAction(tr("No recent sessions"))->setEnabled(false);
    };
    QObject::connect(menu, &QMenu::aboutToShow, menu,
                     [fill] { guardedCall(QStringLiteral("RecentSessions::followMenu"), fill); });
    fill();
}
