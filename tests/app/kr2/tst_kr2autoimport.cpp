/*
 * Drives the automatic import from end to end: an event pushed by the hub makes the client fetch
 * the run's file, store it in the temporary folder, import it and ask for the pattern and its
 * delays, from which a laser log sample and selections are made. These chains wait in a queue, so
 * the slots call settled() before they check what must not have happened. One link serves them
 * all. init() empties the session, the hub's records and the folder, but scripted replies stay
 * from slot to slot.
 */
#include "appkit.h"
#include "kr2fixture.h"
#include "messagecapture.h"
#include "testregistry.h"

#include "base/logger.h"
#include "kr2/kr2autoimport.h"
#include "kr2/kr2importqueue.h"
#include "kr2/kr2settings.h"
#include "records/laserlogsample.h"

#include <QSignalSpy>
#include <QtTest>

// Automatic import of the runs the controller reports, with the real import service and importer.
class TestKr2AutoImport : public QObject
{
    Q_OBJECT

    FakeKr2Hub m_hub;
    // Read once and used twice: as the hub's answer and as the content the stored file must have.
    QByteArray m_std1;

    static QString folder() { return KR2Client::instance()->tempDirPath(); }
    static int dataFiles() { return Session().data()->importedMassSpecFiles().size(); }

    // The event still has to travel to the client when this returns, so a caller must wait for an
    // effect of it before checking anything.
    void push(const QString &payload, const QString &name = QStringLiteral("ICPDataRecievedEvent"))
    {
        m_hub.pushEvent(name, payload);
    }

    // Waits until every queued chain has ended.
    static bool settled(int timeoutMs = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        // Waits once before the first look at the queue: an event just pushed may not have been
        // queued yet, and the queue would seem idle.
        do {
            QTest::qWait(100);
        } while (!KR2ImportQueue::instance()->isIdle() && clock.elapsed() < timeoutMs);
        // A second look after a pause: a chain that started in the meantime and still runs makes
        // the result false, as does a timeout.
        QTest::qWait(200);
        return KR2ImportQueue::instance()->isIdle();
    }

    // Counts the log lines that report an event, whatever its name, so a test can tell that an
    // event arrived even when nothing was imported from it.
    static int eventLines(const appkit::LoggerCapture &capture)
    {
        int count = 0;
        for (const appkit::LoggedLine &line : capture.lines())
            count += QString::fromStdString(line.message).startsWith(QStringLiteral("KR2Client received event: "));
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QFile std1(kr2test::realStd1());
        // A skip in initTestCase() skips the other test slots too, as they would have no run to
        // import.
        if (!std1.open(QIODevice::ReadOnly))
            QSKIP("The real instrument export STD-1.csv is not there.");
        m_std1 = std1.readAll();
        // The lowest level, so that no event line is dropped for its level before eventLines() can
        // count it.
        Logger()->set_level(spdlog::level::trace);
        QVERIFY(m_hub.listen());
        m_hub.setReply(QStringLiteral("GetExperimentFile"), m_std1.toStdString());
        // Commands travel as calls of KR2Command with the command's name as first argument, so the
        // part after the colon gives each command an answer of its own.
        m_hub.setReply(QStringLiteral("KR2Command:GetPattern"),
                       kr2test::readJsonFile(kr2test::testData(QStringLiteral("pattern.json"))).dump());
        m_hub.setReply(QStringLiteral("KR2Command:GetLaserWarmupTime"), 2.5);
        m_hub.setReply(QStringLiteral("KR2Command:GetWashoutDelay"), 10);
        QVERIFY(kr2test::connectClient(m_hub.url()));
        QVERIFY(QDir(folder()).exists());
    }

    void cleanupTestCase()
    {
        // The settings outlive this class, so the alignment entry is removed and the automatic
        // import switched on again for whatever runs next.
        kr2test::disconnectClient();
        QSettings().remove(QStringLiteral("LiveDataAlignment"));
        Settings::setAutoImportFromKR2(Settings::instance(), true);
    }

    void init()
    {
        kr2test::resetSession();
        QSettings().setValue(QStringLiteral("LiveDataAlignment"), 0);
        Settings::setAutoImportFromKR2(Settings::instance(), true);
        // Forgets the calls of earlier slots, without which the checks for no calls at all would
        // fail.
        m_hub.clearRecords();
        // Also removes the directory named 57.csv that unwritableFileStopsTheChain() leaves
        // behind. The folder itself goes with its content and has to be made again.
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
    }

    void importsAReportedRun()
    {
        appkit::LoggerCapture log(Logger());
        QSignalSpy announced(ImportHelper::instance(), &ImportHelper::newDataAvailable);
        push(QStringLiteral(R"({"FilePathICP":"C:\\runs\\STD-1.csv","PatternId":57})"));
        QTRY_COMPARE_WITH_TIMEOUT(announced.count(), 1, 20000);
        QVERIFY(settled());

        // The stored file is named after the pattern id, not after the controller's path: id 57
        // gives 57.csv although the run was STD-1.csv.
        QFile stored(QDir(folder()).filePath(QStringLiteral("57.csv")));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), m_std1);
        QCOMPARE(kr2test::lastArguments(m_hub, QStringLiteral("GetExperimentFile")),
                 QStringLiteral(R"(["C:\\runs\\STD-1.csv"])"));
        QCOMPARE(dataFiles(), 1);
        const auto commands = m_hub.invocationsOf(QStringLiteral("KR2Command"));
        // A command's own arguments are joined into one string with a comma after each, so the id
        // 57 is sent as "57,".
        QCOMPARE(QString::fromStdString(commands.value(0)["A"].dump()), QStringLiteral(R"(["GetPattern","57,"])"));

        const auto logs = Session().data()->importedLaserLogFiles();
        QCOMPARE(logs.size(), 1);
        QCOMPARE(logs.first()->samples().size(), 1);
        QCOMPARE(int(logs.first()->laserData(ImportedLaserLogFile::lasertime)->n_elem), 4);
        QCOMPARE(int(logs.first()->laserData(ImportedLaserLogFile::laserreprate)->n_elem), 4);
        QCOMPARE(kr2test::selectionsNamed(QStringLiteral("Line 57")), 1);
        // Counted again now that the queue is idle, as a second announcement could have come after
        // the first wait ended.
        QCOMPARE(announced.count(), 1);
        QCOMPARE(eventLines(log), 1);
    }

    void otherEventsAndSwitchedOffImportOnlyLog_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("autoImport");
        QTest::newRow("switched off") << "ICPDataRecievedEvent" << false;
        // Differs from the real name only in the small e of "event": names are compared with
        // regard to case.
        QTest::newRow("letter case") << "ICPDataRecievedevent" << true;
        QTest::newRow("other event") << "LaserFired" << true;
    }

    void otherEventsAndSwitchedOffImportOnlyLog()
    {
        QFETCH(QString, name);
        QFETCH(bool, autoImport);
        Settings::setAutoImportFromKR2(Settings::instance(), autoImport);
        appkit::LoggerCapture log(Logger());
        push(QStringLiteral(R"({"FilePathICP":"C:\\runs\\STD-1.csv","PatternId":57})"), name);
        // The log line proves that the event has arrived. Without this wait the checks for no
        // calls and no files could pass before the client had seen it.
        QTRY_COMPARE(eventLines(log), 1);
        QVERIFY(settled());
        const QString line = QString::fromStdString(log.lines().front().message);
        QVERIFY(line.startsWith(QStringLiteral("KR2Client received event: ") + name + QStringLiteral(" {\n")));
        // The payload was pushed without spaces. The blank after the colon and the line break
        // after the brace show that it is logged in indented form.
        QVERIFY(line.contains(QStringLiteral("\"PatternId\": 57")));
        QVERIFY(m_hub.invocations().isEmpty());
        QCOMPARE(dataFiles(), 0);
    }

    void unreadableFileRequestsNoPattern()
    {
        // An entry with an argument goes before the plain GetExperimentFile entry of
        // initTestCase(), so only this path gets the junk. The C++ escapes here and the JSON
        // escapes in the payload both come to single backslashes, so key and argument match.
        m_hub.setReply(QStringLiteral("GetExperimentFile:C:\\runs\\junk.txt"), "no instrument wrote this\n");
        MessageCapture capture;
        push(QStringLiteral(R"({"FilePathICP":"C:\\runs\\junk.txt","PatternId":58})"));
        QTRY_COMPARE_WITH_TIMEOUT(m_hub.invocationsOf(QStringLiteral("GetExperimentFile")).size(), 1, 10000);
        QVERIFY(settled());
        // The file is stored before the importer looks at it, so it is there even though nothing
        // could be imported. The chain ends after that, without any pattern command.
        QVERIFY(QFile::exists(QDir(folder()).filePath(QStringLiteral("58.csv"))));
        QVERIFY(m_hub.invocationsOf(QStringLiteral("KR2Command")).isEmpty());
        QVERIFY(!capture.contains(QStringLiteral("File didn't import?")));
        QCOMPARE(dataFiles(), 0);
    }

    // Mended: a failed write imported an earlier event's file or a half-written one.
    void unwritableFileStopsTheChain()
    {
        QVERIFY(QDir(folder()).mkdir(QStringLiteral("57.csv"))); // a folder in the way
        MessageCapture capture;
        push(QStringLiteral(R"({"FilePathICP":"C:\\runs\\STD-1.csv","PatternId":57})"));
        QTRY_VERIFY_WITH_TIMEOUT(capture.containsText(QStringLiteral("Could not store the KR2 data file ")), 10000);
        QVERIFY(settled());
        QVERIFY(capture.containsText(QDir(folder()).filePath(QStringLiteral("57.csv")) + QStringLiteral(": ")));
        QCOMPARE(dataFiles(), 0);
        QVERIFY(m_hub.invocationsOf(QStringLiteral("KR2Command")).isEmpty());
    }

    // Mended: a missing or non-numeric id asked for pattern 0 and gave the run another pattern's sample.
    void patternIdWithoutNumber_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("request"); // empty: no pattern asked for
        QTest::newRow("missing") << R"({"FilePathICP":"C:\\runs\\STD-1.csv"})"
                                 << ".csv" << QString();
        QTest::newRow("not a number") << R"({"FilePathICP":"C:\\runs\\STD-1.csv","PatternId":"5a"})"
                                      << "5a.csv" << QString();
        // An id given as a string counts when it reads as a number, and 0 is an id like others:
        // "0" asks for a pattern with "0,", while "5a" asks for none.
        QTest::newRow("zero") << R"({"FilePathICP":"C:\\runs\\STD-1.csv","PatternId":"0"})"
                              << "0.csv"
                              << R"(["GetPattern","0,"])";
        // The slash becomes an underscore, so "../x" gives the plain name .._x.csv and the file
        // stays inside the folder.
        QTest::newRow("slashes") << R"({"FilePathICP":"C:\\runs\\STD-1.csv","PatternId":"../x"})"
                                 << ".._x.csv" << QString();
    }

    void patternIdWithoutNumber()
    {
        QFETCH(QString, payload);
        QFETCH(QString, file);
        QFETCH(QString, request);
        MessageCapture capture;
        push(payload);
        // The run itself is imported with or without a usable id. Only the pattern request and the
        // selections depend on it.
        QTRY_COMPARE_WITH_TIMEOUT(dataFiles(), 1, 15000);
        QVERIFY(settled());
        QVERIFY(QFile::exists(QDir(folder()).filePath(file)));
        const auto commands = m_hub.invocationsOf(QStringLiteral("KR2Command"));
        if (request.isEmpty()) {
            QVERIFY(commands.isEmpty());
            QVERIFY(capture.contains(QStringLiteral("KR2 event without a pattern id; no selections made")));
        } else {
            QCOMPARE(QString::fromStdString(commands.value(0)["A"].dump()), request);
        }
    }

    // Mended: an unusable temporary folder wrote into the working folder.
    void withoutFolderNothingIsStored()
    {
        MessageCapture capture;
        // Called directly, because an event sent through the hub would not let the test choose an
        // empty folder.
        handleKR2Event(QString(), QStringLiteral("ICPDataRecievedEvent"),
                       {{"FilePathICP", QStringLiteral("C:\\runs\\STD-1.csv")}, {"PatternId", 57}});
        QVERIFY(settled());
        QVERIFY(capture.contains(QStringLiteral("KR2 data event without a temp dir; nothing stored or requested")));
        QVERIFY(m_hub.invocations().isEmpty());
        QVERIFY(!QFile::exists(QStringLiteral("57.csv")));
    }

    // Mended: overlapping chains counted each other's files and placed samples on the other run.
    void chainsRunOneAtATime()
    {
        QFile std2(QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test/STD-2.csv"));
        QVERIFY(std2.open(QIODevice::ReadOnly));
        // The first run's file comes 300 ms late while the second's is answered at once, so
        // overlapping chains would show up as calls of b.csv among those of a.csv.
        FakeKr2Hub::Reply slow{m_std1.toStdString(), {}, 300, false};
        m_hub.setReply(QStringLiteral("GetExperimentFile:C:\\runs\\a.csv"), slow);
        m_hub.setReply(QStringLiteral("GetExperimentFile:C:\\runs\\b.csv"), std2.readAll().toStdString());
        QSignalSpy announced(ImportHelper::instance(), &ImportHelper::newDataAvailable);
        push(QStringLiteral(R"({"FilePathICP":"C:\\runs\\a.csv","PatternId":61})"));
        push(QStringLiteral(R"({"FilePathICP":"C:\\runs\\b.csv","PatternId":62})"));
        QTRY_COMPARE_WITH_TIMEOUT(announced.count(), 2, 30000);
        QVERIFY(settled());

        QStringList order;
        for (const auto &call : m_hub.invocations()) {
            const auto arguments = call["A"];
            // Method and first argument name each step: for a file that is its path, for a
            // KR2Command the command's name.
            order << QString::fromStdString(call["M"].get<std::string>() + ' ' + arguments[0].get<std::string>());
        }
        QCOMPARE(order, (QStringList{"GetExperimentFile C:\\runs\\a.csv", "KR2Command GetPattern",
                                     "KR2Command GetLaserWarmupTime", "KR2Command GetWashoutDelay",
                                     "GetExperimentFile C:\\runs\\b.csv", "KR2Command GetPattern",
                                     "KR2Command GetLaserWarmupTime", "KR2Command GetWashoutDelay"}));
        const auto files = Session().data()->importedMassSpecFiles();
        const auto samples = Session().data()->importedLaserLogFiles().first()->samples();
        QCOMPARE(files.size(), 2);
        QCOMPARE(samples.size(), 2);
        // Files and samples are paired by index, as both were added chain by chain. Each sample
        // must lie within the time span of its own run.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(samples[i]->startTimestamp() >= files[i]->startTimestamp());
            QVERIFY(samples[i]->endTimestamp() <= files[i]->endTimestamp());
        }
    }

    void endedLinkIsReportedAsUncaught()
    {
        // Without a link the chain's first call throws. The exception must end up in the log as
        // critical and leave the queue idle again.
        kr2test::disconnectClient();
        appkit::LoggerCapture log(Logger());
        handleKR2Event(folder(), QStringLiteral("ICPDataRecievedEvent"), {{"PatternId", 57}});
        QVERIFY(settled());
        QCOMPARE(log.count(spdlog::level::critical, "Uncaught exception: No connection to KR2?"), 1);
        // Restores the shared link, so that a slot added after this one finds it up.
        QVERIFY(kr2test::connectClient(m_hub.url()));
    }
};

MIRELO_TEST(TestKr2AutoImport)
#include "tst_kr2autoimport.moc"
