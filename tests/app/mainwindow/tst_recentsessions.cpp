/*
 * Follows the list of recent session files through saves, an open, a second reading of the
 * settings and the loss of a file, and checks that a chosen primary material is stored with the
 * session. The menu is brought up to date when it is about to show, so the tests emit that signal
 * themselves and read the actions without opening the menu. Saving and opening may go on after the
 * call returns, so the tests settle them before they look at the list.
 */
#include "commandskit.h"
#include "testregistry.h"

#include "base/shellsettings.h"
#include "browser/primarymaterial.h"
#include "channels/timeseriesdata.h"
#include "import/importhelper.h"
#include "plugins/pluginmanager.h"
#include "schemes/dataprocessor.h"
#include "selections/selectiongroup.h"
#include "window/recentsessions.h"

#include <QFileInfo>

#include "upbgeochronology.h"
#include <QTemporaryDir>

#include <armadillo>

using namespace windowkit;
using namespace commandskit;

namespace {

QMenu *recentMenu(PlenarWindow *window)
{
    return window->findChild<QMenu *>(QStringLiteral("recentSessionsMenu"));
}

// Separators are left out, so a position in the returned list can differ from the one in
// menu->actions().
QStringList menuTexts(QMenu *menu)
{
    emit menu->aboutToShow();
    QStringList texts;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

} // namespace

// The recent-sessions list: filled by a save and by an open, read back after a restart (a new
// settings object on the same file), missing files greyed until removed.
class TestRecentSessions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Plugins().findPlugins(); }
    void init()
    {
        freshStart();
        Session().newSession();
        QVERIFY(settleIo());
    }
    void cleanup()
    {
        QVERIFY(settleIo());
        dropSessionWindows();
        closeTopLevels();
    }

    void saveOpenRestartAndDrop()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.mi4"));
        const QString second = dir.filePath(QStringLiteral("second.mi4"));
        auto *window = new PlenarWindow;
        window->setProperty("CloseWithoutSaving", true);
        // Holds only because init() starts from settings without recent sessions; the placeholder
        // entry stands in for the empty list.
        QCOMPARE(menuTexts(recentMenu(window)), QStringList{"No recent sessions"});

        // Save: the file enters the list and the window's menu.
        smallSession();
        Session().saveSession(first);
        QVERIFY(settleIo());
        settle();
        QVERIFY(QFileInfo::exists(first));
        // An entry is stored as the path, a semicolon and the name to show:
        // "/tmp/a/first.mi4;first.mi4" appears in the menu as "first.mi4".
        QCOMPARE(Settings::RecentSessions(Settings::instance()), QStringList{first + ";first.mi4"});
        QCOMPARE(menuTexts(recentMenu(window)), QStringList{"first.mi4"});
        Session().saveSession(second);
        QVERIFY(settleIo());
        settle();
        // The latest save goes to the front, so the open that follows has to move first.mi4 up
        // from second place.
        QCOMPARE(menuTexts(recentMenu(window)), (QStringList{"second.mi4", "first.mi4"}));

        // Open: the opened file comes first, once.
        ImportHelper::instance()->openSession(first);
        QVERIFY(settleIo());
        settle();
        QCOMPARE(Settings::RecentSessions(Settings::instance()),
                 (QStringList{first + ";first.mi4", second + ";second.mi4"}));

        // Restart: what a new settings object on the same store reads.
        Settings::instance()->sync();
        {
            // Opens the same store by file name and format. It relies on the sync() above, which
            // writes out changes the first settings object may still hold in memory.
            QSettings restarted(Settings::instance()->fileName(), Settings::instance()->format());
            QCOMPARE(restarted.value(QStringLiteral("RecentSessions")).toStringList(),
                     (QStringList{first + ";first.mi4", second + ";second.mi4"}));
            QVERIFY(!restarted.value(QStringLiteral("RecentSessions")).toString().contains("Invalid"));
        }

        // A file that went stays, greyed, until the user removes it; back, it is offered again.
        const QStringList both{first + ";first.mi4", second + ";second.mi4"};
        QVERIFY(QFile::rename(second, second + ".away"));
        // Two rounds, because filling the menu must not drop the missing file from the stored
        // list; if the first showing did so, the second would reveal it.
        for (int shown = 0; shown < 2; ++shown) {
            QCOMPARE(menuTexts(recentMenu(window)),
                     (QStringList{"first.mi4", "second.mi4 (file not found)", "Remove Missing Sessions"}));
            QCOMPARE(Settings::RecentSessions(Settings::instance()), both);
        }
        // Position 1 is the second file, as the entries follow the order of the stored list.
        QAction *missing = recentMenu(window)->actions().at(1);
        QVERIFY(!missing->isEnabled());
        // The entry's text has the name alone, so the tool tip is where the full path can be read.
        QCOMPARE(missing->toolTip(), second);
        QVERIFY(QFile::rename(second + ".away", second));
        QCOMPARE(menuTexts(recentMenu(window)), (QStringList{"first.mi4", "second.mi4"}));
        // Fetched from the menu again instead of using the earlier pointer, since refilling the
        // menu may have deleted that action.
        QVERIFY(recentMenu(window)->actions().at(1)->isEnabled());
        QVERIFY(QFile::remove(second));
        // The Remove entry was absent while both files existed, so the menu must be refreshed
        // after the file is deleted and before the entry is looked up.
        emit recentMenu(window)->aboutToShow();
        QAction *remove = recentMenu(window)->findChild<QAction *>(QStringLiteral("removeMissingRecentSessions"));
        QVERIFY(remove);
        remove->trigger();
        QCOMPARE(Settings::RecentSessions(Settings::instance()), QStringList{first + ";first.mi4"});
        QCOMPARE(menuTexts(recentMenu(window)), QStringList{"first.mi4"});
        // Reached only when the checks pass; after an early failure the window is left to
        // cleanup().
        delete window;
    }

    // A primary material chosen for a group comes back with the session (from the group's properties).
    void primaryComesBackWithTheSession()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("primary.mi4"));
        smallSession();
        const auto group =
            Session().data()->createSelectionGroup(QStringLiteral("Z_Temora2"), SelectionGroup::sgReferenceMaterial);
        PrimaryMaterial::choose(PrimaryMaterial::UPb, group);
        // The choice must reach the scheme's setting at once, as this same setting is compared
        // again after the session is reopened.
        QCOMPARE(DataProcessor::instance()->uPbGeochronology()->setting("ReferenceMaterial").toString(),
                 QStringLiteral("Z_Temora2"));
        Session().saveSession(file);
        QVERIFY(settleIo());
        Session().newSession();
        QVERIFY(settleIo());
        settle();
        // The new session must have cleared the choice. If the old value were still set here, the
        // last comparison would pass even if the file had brought nothing back.
        QVERIFY(DataProcessor::instance()->uPbGeochronology()->setting("ReferenceMaterial").toString() !=
                QLatin1String("Z_Temora2"));

        auto *window = new PlenarWindow;
        window->setProperty("CloseWithoutSaving", true);
        ImportHelper::instance()->openSession(file);
        QVERIFY(settleIo());
        settle();
        QCOMPARE(DataProcessor::instance()->uPbGeochronology()->setting("ReferenceMaterial").toString(),
                 QStringLiteral("Z_Temora2"));
        delete window;
    }
};

MIRELO_TEST(TestRecentSessions)
#include "tst_recentsessions.moc"
