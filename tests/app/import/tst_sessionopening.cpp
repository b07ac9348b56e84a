/*
 * Opens saved sessions through ImportHelper and checks what the rest of the program sees: the
 * order of signals, the recent-sessions list, the task reports, the session's name and its data.
 * The tests share the global session, the settings and one temporary folder, into which
 * savedSession() writes a real file on first use. An open is still running when openSession
 * returns, so spies and connections are set up before the call and results are read after the
 * finished signal. The recent-list rules are also checked directly, as a data-driven test on plain
 * string lists.
 */
#include "base/settings.h"
#include "base/shellsettings.h"
#include "import/importhelper.h"
#include "import/sessionopening.h"
#include "importfixture.h"
#include "plugins/pluginmanager.h"
#include "selections/selectiongroup.h"
#include "session/task.h"
#include "testregistry.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

using namespace ifx;

class TestSessionOpening : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A saved session of one channel and one group, written by the real session writer.
    QString savedSession()
    {
        // The folder lives as long as the test object, so the first caller writes the file and
        // later callers get the same one. The early return also skips newSession, so a later
        // caller starts with whatever session the test before it left.
        const QString path = m_dir.filePath(QStringLiteral("saved/run1.mi4"));
        if (QFile::exists(path))
            return path;
        // QTemporaryDir makes just its root, so the subfolder has to exist before the writer is
        // given a path in it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        DataManager &store = sessionWithSignal({{"A", 10, 20}});
        store.createSelectionGroup(QStringLiteral("Zircons"), SelectionGroup::sgSample);
        Session().saveSession(path);
        // The check comes straight after the call, so it relies on the save being complete when
        // saveSession returns. It ends the program because QVERIFY returns without a value, which
        // a function returning a QString cannot do.
        if (!QFile::exists(path))
            qFatal("the session was not written");
        Session().newSession();
        return path;
    }

    // QSignalSpy::wait reports new signals alone. If the signal came before the wait, waiting
    // would run to the 20 s limit and give false, so the count is looked at first.
    static bool waitForFinished(QSignalSpy &finished) { return finished.count() > 0 || finished.wait(20000); }

private Q_SLOTS:
    void initTestCase() { Plugins().findPlugins(); }
    // Runs before each test function and before each data row, so a list stored by one test does
    // not reach the next.
    void init() { Settings::instance()->remove(QStringLiteral("RecentSessions")); }

    void opensARealSession()
    {
        const QString path = savedSession();
        // One entry beforehand makes the list's size tell the moments apart: 1 before the opened
        // path is added, 2 after.
        Settings::setRecentSessions(Settings::instance(), {QStringLiteral("/x/other.mi4;other.mi4")});

        QStringList order;
        // A direct connection runs the lambda inside the emit, so it records the list's size at
        // that very moment. A queued call would run later and could already count the new entry.
        connect(
            &Session(), &SessionManager::beginSessionImport, this,
            [&] {
                order << QStringLiteral("begin:") +
                             QString::number(Settings::RecentSessions(Settings::instance()).size());
            },
            Qt::DirectConnection);
        connect(&Session(), &SessionManager::finishedSessionImport, this, [&] {
            order << QStringLiteral("finished:") +
                         QString::number(Settings::RecentSessions(Settings::instance()).size());
        });
        // Connected after the lambda on the same signal. Qt calls slots in the order of
        // connection, so the order list is filled by the time this spy counts the signal.
        QSignalSpy finished(&Session(), &SessionManager::finishedSessionImport);
        QSignalSpy named(&Session(), &SessionManager::sessionFileNameChanged);
        QSignalSpy registered(&Session(), &SessionManager::taskRegistered);

        ImportHelper::instance()->openSession(path);
        // This check and the next run before the event loop does, so they describe what
        // openSession leaves on return: the folder is remembered and the reading is under way.
        QCOMPARE(Settings::LastOpenSessionPath(Settings::instance()), QFileInfo(path).absolutePath());
        QVERIFY(Session().ioInProgress());
        QVERIFY(waitForFinished(finished));
        QVERIFY(!Session().ioInProgress());
        // The lambdas hold references to a local list while their context object outlives this
        // function, so they must be cut off before it returns.
        disconnect(&Session(), nullptr, this, nullptr);

        QCOMPARE(order, (QStringList{"begin:1", "finished:2"}));
        QCOMPARE(Settings::RecentSessions(Settings::instance()),
                 (QStringList{path + QStringLiteral(";run1.mi4"), QStringLiteral("/x/other.mi4;other.mi4")}));
        QCOMPARE(Session().sessionFileName(), path);
        // The name may be announced more than once during an open; what counts is the last
        // announcement.
        QCOMPARE(named.last().first().toString(), path);
        QVERIFY(registered.count() > 0);
        QVERIFY(Session().data()->selectionGroup(QStringLiteral("Zircons")));
    }

    // A flush of deferred deletes (QTest's waits make one) before the reader's queued task reports
    // drops none of them: the task is registered, its last progress is 100 % and it ends after them,
    // so no progress bar is left showing an earlier figure.
    void taskReportsSurviveADeferredDeleteFlush()
    {
        const QString path = savedSession();
        QSignalSpy finished(&Session(), &SessionManager::finishedSessionImport);
        QSignalSpy registered(&Session(), &SessionManager::taskRegistered);
        QSignalSpy cleared(&Session(), &SessionManager::taskCleared);
        QList<double> progress;
        // The task is looked up by the object the signal carries, and a null result is passed
        // over. The values gather in order, so the last one is the final progress shown.
        connect(&Session(), &SessionManager::taskChanged, this, [&progress](QObject *object) {
            if (const Task *task = Session().task(object))
                progress << task->progress;
        });
        ImportHelper::instance()->openSession(path);
        // Blocks this thread without running its event loop, so whatever the reader has queued for
        // it is still undelivered when the worker is done.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        // With this event type, only deferred deletes are delivered, for objects of this thread;
        // the queued reports stay behind them. Had the loop run first, the reports would arrive
        // before the flush and the case would not be tested.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(waitForFinished(finished));
        // Polls, because the task may be cleared a little after the finished signal.
        QTRY_COMPARE(cleared.count(), 1);
        disconnect(&Session(), nullptr, this, nullptr);
        QCOMPARE(registered.count(), 1);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 100.0);
        QVERIFY(Session().data()->selectionGroup(QStringLiteral("Zircons")));
    }

    void recentSessionRules_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("expected");
        const QString p = QStringLiteral("/d/run1.mi4");
        QStringList nine;
        for (int i = 0; i < 9; ++i)
            nine << QStringLiteral("/d/s%1.mi4;s%1.mi4").arg(i);
        QTest::newRow("new entry first") << QStringList{"/d/a.mi4;a.mi4"} << p
                                         << QStringList{"/d/run1.mi4;run1.mi4", "/d/a.mi4;a.mi4"};
        // Ten entries go in and ten come out: a listed path moves to the front with its own label,
        // here "custom", and nothing is cut although the list is longer than 8.
        QTest::newRow("listed moves unchanged, count kept above 8")
            << (nine + QStringList{"/d/run1.mi4;custom"}) << p << (QStringList{"/d/run1.mi4;custom"} + nine);
        QTest::newRow("duplicate kept once") << QStringList{"/d/a.mi4;a.mi4", "/d/run1.mi4;x", "/d/run1.mi4;x"} << p
                                             << QStringList{"/d/run1.mi4;x", "/d/a.mi4;a.mi4"};
        // Eight entries, s0 to s7, are stored. The new one goes first and s7 falls out, which
        // leaves s0 to s6 behind it and the size at 8.
        QTest::newRow("ninth drops the last")
            << QStringList(nine.mid(0, 8)) << p << (QStringList{"/d/run1.mi4;run1.mi4"} + QStringList(nine.mid(0, 7)));
        QTest::newRow("other case is new")
            << QStringList{"/D/run1.mi4;run1.mi4"} << p << QStringList{"/d/run1.mi4;run1.mi4", "/D/run1.mi4;run1.mi4"};
        QTest::newRow("relative is new") << QStringList{"run1.mi4;run1.mi4"} << p
                                         << QStringList{"/d/run1.mi4;run1.mi4", "run1.mi4;run1.mi4"};
        // An entry without a semicolon is matched as a bare path and moves as it stands, with no
        // file name added.
        QTest::newRow("entry without separator")
            << QStringList{"/d/a.mi4;a.mi4", "/d/run1.mi4"} << p << QStringList{"/d/run1.mi4", "/d/a.mi4;a.mi4"};
    }

    void recentSessionRules()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, path);
        QFETCH(QStringList, expected);
        QCOMPARE(recentSessionsAfterOpening(stored, path), expected);
    }

    // A file the reader refuses: the list stays as it was and the session is unsaved.
    void failedOpenChangesNothingKept()
    {
        const QString broken = writeFile(m_dir.filePath(QStringLiteral("broken.mi4")), "not an HDF5 file\n");
        Settings::setRecentSessions(Settings::instance(), {QStringLiteral("/x/a.mi4;a.mi4")});
        Settings::instance()->sync();
        // Read through a separate QSettings object after the sync, so the comparison is on the
        // stored value itself.
        const QVariant before = QSettings().value(QStringLiteral("RecentSessions"));
        QSignalSpy finished(&Session(), &SessionManager::finishedSessionImport);
        QSignalSpy named(&Session(), &SessionManager::sessionFileNameChanged);
        ImportHelper::instance()->openSession(broken);
        // The finished signal is expected after a refused file too, so listeners waiting for the
        // end of an open are released.
        QVERIFY(waitForFinished(finished));
        QCOMPARE(QSettings().value(QStringLiteral("RecentSessions")), before);
        QCOMPARE(named.last().first().toString(), QStringLiteral("Unsaved"));
        QVERIFY(Session().sessionFileName().isEmpty());
    }

    // One open at a time; a save asked during an open writes after it.
    void busyOpensAndSaves()
    {
        const QString path = savedSession();
        QSignalSpy begun(&Session(), &SessionManager::beginSessionImport);
        QSignalSpy finished(&Session(), &SessionManager::finishedSessionImport);
        ImportHelper::instance()->openSession(path);
        ImportHelper::instance()->openSession(path); // refused: the first still runs
        QVERIFY(Session().ioInProgress());
        const QString copy = m_dir.filePath(QStringLiteral("during.mi4"));
        Session().saveSession(copy); // waits for the open's worker
        QVERIFY(waitForFinished(finished));
        // The refused second call must not announce a start either, or this count would be 2.
        QCOMPARE(begun.count(), 1);
        QVERIFY(QFile::exists(copy));
        QVERIFY(Session().data()->selectionGroup(QStringLiteral("Zircons")));
    }
};

MIRELO_TEST(TestSessionOpening)
#include "tst_sessionopening.moc"
