/*
 * Tests requests that overlap a running load or save, and the modified flag once a save has ended.
 * Sleep settings in the fixture plug-ins keep the first operation busy long enough for a second
 * request to meet it. A request from outside waits for the running operation, while one that
 * arrives from within the save's own event processing is dropped. The recorded event order and the
 * files on disk show which of these took place.
 */
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "sessioniofixture.h"
#include "store/datamanager.h"
#include "testregistry.h"
#include "treefixture.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace sessionio;

// A load or save that is still running when the session is replaced, saved or loaded again, and
// the modified flag a save leaves behind.
class TestSessionWait : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        tree::resetSettings();
        Plugins().findPlugins();
        QVERIFY(loadSessionPlugins());
    }

    void init()
    {
        tree::resetSettings();
        Session().newSession();
        QVERIFY(settle());
    }

    // The last column holds the event by which the follow-up makes itself known. It has to be one
    // that the first save does not raise, such as the file name signal for second.mi4 rather than
    // first.mi4.
    void followUpWaitsForTheSave_data()
    {
        QTest::addColumn<bool>("threaded");
        QTest::addColumn<QString>("followUp");
        QTest::addColumn<QString>("followUpStart");
        QTest::newRow("worker, new session") << true << "new"
                                             << "beginSessionReset";
        QTest::newRow("worker, second save") << true << "save"
                                             << "sessionFileNameChanged:second.mi4";
        QTest::newRow("worker, load") << true << "load"
                                      << "beginSessionImport";
        QTest::newRow("calling thread, new session") << false << "new"
                                                     << "beginSessionReset";
    }

    void followUpWaitsForTheSave()
    {
        QFETCH(bool, threaded);
        QFETCH(QString, followUp);
        QFETCH(QString, followUpStart);
        setThreaded(threaded);
        // Slows the writer so that the worker is still busy when the follow-up is requested right
        // after saveSession() returns.
        setFixture("writerSleepMs", 300);
        QTemporaryDir folder;
        const QString first = folder.filePath(QStringLiteral("first.mi4"));
        const QString second = folder.filePath(QStringLiteral("second.mi4"));
        // Gives the load row something to read. The file is written here without a "Complete" key,
        // so finding that key later in the save row proves that the second save really replaced
        // it.
        QVERIFY(writeJson(second, {{QStringLiteral("Notes"), QStringLiteral("second session")}}));
        Session().data()->createSelectionGroup(QStringLiteral("Zircon"), SelectionGroup::sgSample);
        Session().setNotes(QStringLiteral("first session"));
        // Taken before the save, because a new session gets a new id and the file must carry the
        // old one.
        const QUuid id = Session().uuid();
        const int writers = alive("HDFSessionExporter");

        Recorder recorder;
        Session().saveSession(first);
        if (followUp == QLatin1String("new"))
            Session().newSession();
        else if (followUp == QLatin1String("save"))
            Session().saveSession(second);
        else
            Session().loadSession(second);
        QVERIFY(settle());

        // The first save wrote the session it started with, to the end.
        const QJsonObject written = readJson(first);
        QCOMPARE(written.value(QStringLiteral("Complete")).toBool(), true);
        QCOMPARE(written.value(QStringLiteral("Uuid")).toString(), id.toString());
        QCOMPARE(written.value(QStringLiteral("Notes")).toString(), QStringLiteral("first session"));
        QCOMPARE(written.value(QStringLiteral("Groups")).toArray(), QJsonArray({QStringLiteral("Zircon")}));
        const int finished = recorder.indexOf(QStringLiteral("finishedSessionExport"));
        // An absent event has index -1, which would pass the order check below, so its presence is
        // checked first. A missing follow-up event makes that check fail, since no index from 0 up
        // is less than -1.
        QVERIFY(finished >= 0);
        QVERIFY2(finished < recorder.indexOf(followUpStart), qPrintable(recorder.events().join(QLatin1Char(' '))));
        if (followUp == QLatin1String("save"))
            QCOMPARE(readJson(second).value(QStringLiteral("Complete")).toBool(), true);
        if (followUp == QLatin1String("load"))
            QCOMPARE(Session().notes(), QStringLiteral("second session"));
        QVERIFY(!Session().ioInProgress());
        QCOMPARE(alive("HDFSessionExporter"), writers);
    }

    // A slow load on a worker ends before the new session empties what it restored.
    void newSessionWaitsForTheLoad()
    {
        setThreaded(true);
        // Keeps the reader busy so that newSession() is called while the load is still running.
        setFixture("readerSleepMs", 300);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("s.mi4"));
        QVERIFY(writeJson(path, {{QStringLiteral("Notes"), QStringLiteral("restored")}}));

        Recorder recorder;
        Session().loadSession(path);
        Session().newSession();
        QVERIFY(settle());

        QVERIFY(recorder.indexOf(QStringLiteral("finishedSessionImport")) <
                recorder.indexOf(QStringLiteral("beginSessionReset")));
        // The file held "restored", so empty notes mean that the reset came last and the load did
        // not write into the new session.
        QCOMPARE(Session().notes(), QStringLiteral(""));
        QCOMPARE(Session().sessionFileName(), QStringLiteral(""));
        QVERIFY(!Session().sessionModified());
        QVERIFY(!Session().ioInProgress());
    }

    // Reached through the exporter's event processing, a request made while the save runs on this
    // thread is ignored; the save itself ends normally.
    void requestFromInsideTheSave()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("s.mi4"));
        tree::MessageCapture capture;
        Recorder recorder;
        // Queued, so nothing happens yet: the call is delivered when events are next processed,
        // which here is inside the save. A direct call would simply reset the session before the
        // save began.
        QMetaObject::invokeMethod(&Session(), "newSession", Qt::QueuedConnection);
        Session().saveSession(path);
        QVERIFY(settle());

        QCOMPARE(capture.count(QStringLiteral("Session load or save in progress; request ignored")), 1);
        // The index -1 means the reset never began: the ignored request is not kept and run after
        // the save either.
        QCOMPARE(recorder.indexOf(QStringLiteral("beginSessionReset")), -1);
        QCOMPARE(recorder.count(QStringLiteral("finishedSessionExport")), 1);
        QCOMPARE(readJson(path).value(QStringLiteral("Complete")).toBool(), true);
        QCOMPARE(Session().sessionFileName(), path);
        QVERIFY(!Session().ioInProgress());
    }

    // The flag is cleared by a save that succeeds with nothing changed meanwhile. A writer that
    // throws, or an edit made during the save, leaves it set, because the file then lacks the
    // current state.
    void modifiedFlagAfterSave_data()
    {
        QTest::addColumn<bool>("threaded");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<bool>("changeDuringSave");
        QTest::addColumn<bool>("modifiedAfter");
        QTest::newRow("clean save, worker") << true << false << false << false;
        QTest::newRow("throwing writer, calling thread") << false << true << false << true;
        QTest::newRow("throwing writer, worker") << true << true << false << true;
        QTest::newRow("selection change during a slow save") << true << false << true << true;
    }

    void modifiedFlagAfterSave()
    {
        QFETCH(bool, threaded);
        QFETCH(bool, throws);
        QFETCH(bool, changeDuringSave);
        QFETCH(bool, modifiedAfter);
        setThreaded(threaded);
        setFixture("writerThrows", throws);
        // The delay is used just for the row that edits during the save, to leave time for the
        // edit; the other rows run without it.
        setFixture("writerSleepMs", changeDuringSave ? 300 : 0);
        auto group = Session().data()->createSelectionGroup(QStringLiteral("Zircon"), SelectionGroup::sgSample);
        // The selection is made before the save so that the later rename changes something the
        // session already held.
        auto selection = QSharedPointer<Selection>::create(group, 1.0, 2.0, false);
        group->addSelection(selection);
        // Starting from a set flag makes the clean row meaningful: it must be the save that clears
        // it.
        Session().setSessionModified(true);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("s.mi4"));
        const unsigned long before = MiLog().messageCount();

        Recorder recorder;
        Session().saveSession(path);
        if (changeDuringSave) {
            // Confirms that the save is still running; an edit after its end would set the flag
            // anyway and prove nothing.
            QVERIFY(Session().ioInProgress());
            selection->setName(QStringLiteral("renamed while saving"));
            // The signal is emitted by hand to report the rename to the session through its data
            // manager.
            emit Session().data()->selectionChanged(selection);
        }
        QVERIFY(settle());

        // The end is reported once even when the writer throws, so listeners waiting for it are
        // released in both cases.
        QCOMPARE(recorder.count(QStringLiteral("finishedSessionExport")), 1);
        QVERIFY(!Session().ioInProgress());
        QCOMPARE(Session().sessionModified(), modifiedAfter);
        // The folder is new, so a file at this path can come from this save alone. A failed save
        // must leave none behind.
        QCOMPARE(QFile::exists(path), !throws);
        // Counts from the log position taken before the save: a failure is logged as one error,
        // not repeated.
        if (throws)
            QCOMPARE(entriesSince(before, LogEntry::leError).size(), 1);
    }
};

MIRELO_TEST(TestSessionWait)
#include "tst_sessionwait.moc"
