/*
 * Opens a session when no plug-in can read it and checks that the attempt still ends, leaving the
 * recent list and the session file name as they were.
 */
#include "base/shellsettings.h"
#include "import/importhelper.h"
#include "plugins/pluginmanager.h"
#include "session/sessionmanager.h"
#include "testregistry.h"

#include <QSignalSpy>
#include <QtTest>

// A placement whose plug-in folder is empty: no session reader at all.
class TestNoSessionReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Plugins().findPlugins(); }

    void openEndsWithoutReader()
    {
        Settings::setRecentSessions(Settings::instance(), {QStringLiteral("/x/a.mi4;a.mi4")});
        Session().setSessionFileName(QStringLiteral("/x/kept.mi4"));
        QSignalSpy finished(&Session(), &SessionManager::finishedSessionImport);
        ImportHelper::instance()->openSession(QStringLiteral("/x/run.mi4"));
        // The signal may already have come during openSession. wait() reacts just to a new
        // emission, so the count must be tested first.
        QVERIFY(finished.count() > 0 || finished.wait(10000));
        QCOMPARE(Settings::RecentSessions(Settings::instance()), QStringList{QStringLiteral("/x/a.mi4;a.mi4")});
        QCOMPARE(Session().sessionFileName(), QStringLiteral("/x/kept.mi4"));
        QVERIFY(!Session().ioInProgress());
    }
};

MIRELO_TEST(TestNoSessionReader)
#include "tst_noreader.moc"
