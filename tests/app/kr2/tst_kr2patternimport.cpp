/*
 * Runs importChosenPatterns against a fake hub that answers file requests with real instrument
 * exports, then checks the stored files, the session's data and the requests the hub received.
 * Rows come from row(), window() shows and selects them in a table, and the import only queues its
 * work, so the tests call settled() before they judge the outcome. The hub, its connection and the
 * session are shared: initTestCase() sets replies that last for the whole run, while init() resets
 * the session, the settings and the hub's records before each test. Message captures have to exist
 * before the import starts, because usedFolder() finds the storage folder through a logged line.
 */
#include "appkit.h"
#include "import/importfixture.h"
#include "kr2fixture.h"
#include "messagecapture.h"
#include "testregistry.h"

#include "base/logger.h"
#include "kr2/kr2importqueue.h"
#include "kr2/kr2patternimport.h"
#include "kr2/kr2patternsmodel.h"
#include "kr2/kr2settings.h"
#include "session/task.h"

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

// "Import" of the patterns window: the chosen rows' runs, one after the other, as one queued task.
class TestKr2PatternImport : public QObject
{
    Q_OBJECT

    FakeKr2Hub m_hub;
    // Bytes of STD-1.csv, read once and served for both one.csv and three.csv; stored files are
    // compared with them byte for byte.
    QByteArray m_std1;
    QByteArray m_std2;
    QTemporaryDir m_logs;

    // An empty dataPath makes a row without a run: it can be selected, but the import passes over
    // it.
    static KR2Pattern row(const QString &name, const QString &dataPath, const QString &logPath)
    {
        KR2Pattern pattern;
        pattern.Name = name;
        pattern.Type = Line;
        pattern.Vertices = {{0, 0, 0}, {10, 0, 0}};
        pattern.AblationPass.DwellTime = 20;
        pattern.AblationPass.RepRate = 10;
        pattern.AblationPass.SpotSize = 40;
        pattern.dataFilePath = dataPath;
        pattern.logFilePath = logPath;
        return pattern;
    }

    // A window over the rows with the given rows selected.
    static std::unique_ptr<QTableView> window(const KR2PatternList &rows, const QList<int> &selected)
    {
        auto view = std::make_unique<QTableView>();
        // setModel() does not take ownership, so the view is made the model's parent and closing
        // the window deletes both.
        auto *model = new KR2PatternsModel(view.get());
        model->setPatterns(rows);
        view->setModel(model);
        // Select without Clear adds to the selection, so earlier rows stay chosen, and Rows widens
        // the index in column 0 to its whole row.
        for (int index : selected)
            view->selectionModel()->select(model->index(index, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        return view;
    }

    // Runs the event loop until the queue is idle or the time is up. The result is the idle state
    // at the end, so a timeout shows as a failed QVERIFY in the caller and not as an endless wait.
    static bool settled(int timeoutMs = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        // Waiting comes before the first idle check, so work that needs the event loop to get
        // going is not mistaken for work already finished.
        do {
            QTest::qWait(100);
        } while (!KR2ImportQueue::instance()->isIdle() && clock.elapsed() < timeoutMs);
        // Events posted at the very end, such as deferred deletions, get time to run here;
        // cancelStopsBeforeTheNextRow relies on the task object being gone afterwards.
        QTest::qWait(200);
        return KR2ImportQueue::instance()->isIdle();
    }

    // Returns the text after the prefix in the last matching line, so "Using temp dir: /tmp/a"
    // gives "/tmp/a". Without such a line the result is empty.
    static QString usedFolder(const MessageCapture &capture)
    {
        const QStringList lines = capture.lines().filter(QStringLiteral("Using temp dir: "));
        return lines.isEmpty() ? QString() : lines.last().mid(QStringLiteral("Using temp dir: ").size());
    }

    // Looks at the first imported laser log only, and gives an empty list when there is none, so a
    // size check fails cleanly where first() would be invalid.
    static QList<QSharedPointer<LaserLogSample>> samples()
    {
        const auto logs = Session().data()->importedLaserLogFiles();
        return logs.isEmpty() ? QList<QSharedPointer<LaserLogSample>>() : logs.first()->samples();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QFile std1(kr2test::realStd1());
        QFile std2(QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test/STD-2.csv"));
        // Skipping in initTestCase() skips every test of the class, since the replies are built
        // from these two files.
        if (!std1.open(QIODevice::ReadOnly) || !std2.open(QIODevice::ReadOnly))
            QSKIP("The real instrument exports STD-1.csv and STD-2.csv are not there.");
        m_std1 = std1.readAll();
        m_std2 = std2.readAll();
        Logger()->set_level(spdlog::level::trace);
        QVERIFY(m_hub.listen());
        // A reply is keyed by the method name and its argument, joined by a colon, so each path
        // can have its own content.
        m_hub.setReply(QStringLiteral("GetExperimentFile:C:\\runs\\one.csv"), m_std1.toStdString());
        m_hub.setReply(QStringLiteral("GetExperimentFile:C:\\runs\\two.csv"), m_std2.toStdString());
        m_hub.setReply(QStringLiteral("GetExperimentFile:C:\\runs\\three.csv"), m_std1.toStdString());
        // Content for failureEndsTheAction: the request itself succeeds and the error arises only
        // when an importer is looked for.
        m_hub.setReply(QStringLiteral("GetExperimentFile:C:\\runs\\junk.csv"), "nothing any importer reads\n");
        m_hub.setReply(QStringLiteral("KR2Command:GetLaserWarmupTime"), 2.0);
        m_hub.setReply(QStringLiteral("KR2Command:GetWashoutDelay"), 5.0);
        QVERIFY(kr2test::connectClient(m_hub.url()));
    }

    void cleanupTestCase()
    {
        kr2test::disconnectClient();
        // QSettings persists beyond the process, so the keys the tests touch are removed again.
        QSettings().remove(QStringLiteral("LiveDataAlignment"));
        QSettings().remove(QStringLiteral("KR2PatternImportUseLog"));
    }

    void init()
    {
        kr2test::resetSession();
        QSettings().setValue(QStringLiteral("LiveDataAlignment"), 0);
        // Removing the key puts the import back to its default; a test that wants the rows' logs
        // sets it to true after this.
        QSettings().remove(QStringLiteral("KR2PatternImportUseLog"));
        // The tests compare exact request counts, which would otherwise include the requests of
        // earlier tests.
        m_hub.clearRecords();
    }

    // The row is in the list but not selected, which shows that the selection decides. The task
    // still runs, makes its folder and logs an empty set, yet asks the hub for nothing, even with
    // log use switched on.
    void nothingChosen()
    {
        QSettings().setValue(QStringLiteral("KR2PatternImportUseLog"), true);
        auto view = window({row("A", "C:\\runs\\one.csv", "")}, {});
        MessageCapture capture;
        importChosenPatterns(view.get(), {row("A", "C:\\runs\\one.csv", "")});
        QVERIFY(settled());
        QVERIFY(QDir(usedFolder(capture)).exists());
        QVERIFY(capture.contains(QStringLiteral("Logs for these files: QSet()")));
        QVERIFY(m_hub.invocations().isEmpty());
        QVERIFY(Session().data()->importedLaserLogFiles().isEmpty());
    }

    void importsChosenRowsInOrder()
    {
        const KR2PatternList rows{row("First", "C:\\runs\\one.csv", "C:\\logs\\one.log"),
                                  row("Middle", "", "C:\\x.log"),
                                  row("Third", "C:\\runs\\two.csv", "C:\\logs\\two.log")};
        auto view = window(rows, {0, 1, 2});
        MessageCapture capture;
        QStringList titles;
        // The title is copied at registration because the task no longer exists once the queue has
        // settled.
        const auto seen = connect(&Session(), &SessionManager::taskRegistered, this,
                                  [&titles](QObject *task) { titles << task->property("task_title").toString(); });
        QSignalSpy changed(&Session(), &SessionManager::taskChanged);
        QSignalSpy cleared(&Session(), &SessionManager::taskCleared);
        importChosenPatterns(view.get(), rows);
        QVERIFY(settled());

        // Three rows are selected but Middle has no data path, so two requests, two files and two
        // samples are expected.
        QCOMPARE(m_hub.invocationsOf(QStringLiteral("GetExperimentFile")).size(), 2);
        const QDir folder(usedFolder(capture));
        QFile first(folder.filePath(QStringLiteral("First.csv")));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), m_std1);
        QVERIFY(folder.exists(QStringLiteral("Third.csv")));
        QVERIFY(!folder.exists(QStringLiteral("Middle.csv")));
        QCOMPARE(Session().data()->importedMassSpecFiles().size(), 2);
        const auto made = samples();
        QCOMPARE(made.size(), 2);
        QCOMPARE(made[0]->sampleName(), QStringLiteral("First"));
        QCOMPARE(made[1]->sampleName(), QStringLiteral("Third"));
        // QDebug quotes strings and escapes backslashes, so C:\logs\one.log is logged with doubled
        // backslashes, which need four each in the source.
        const QString logs = capture.lines().filter(QStringLiteral("Logs for these files: ")).value(0);
        QVERIFY(logs.contains(QStringLiteral("C:\\\\logs\\\\one.log")) &&
                logs.contains(QStringLiteral("C:\\\\logs\\\\two.log")));
        // Middle does have a log path; its absence shows that a row without data adds no log
        // either.
        QVERIFY(!logs.contains(QStringLiteral("x.log")));
        QVERIFY(capture.contains(QStringLiteral("Importing data for \"First\" from \"C:\\\\runs\\\\one.csv\"")));

        // The lambda refers to the local titles while the test object lives on, so the connection
        // is cut here.
        disconnect(seen);
        QCOMPARE(titles, QStringList{QStringLiteral("Importing patterns")});
        QVERIFY(changed.count() >= 2); // its message and progress per row
        QVERIFY(cleared.count() >= 1);
        for (const Task &left : Session().tasksList())
            QVERIFY(left.title != QLatin1String("Importing patterns")); // the task has ended
    }

    void importsTheRowsLaserLogsAtTheEnd()
    {
        QSettings().setValue(QStringLiteral("KR2PatternImportUseLog"), true);
        // The sample name in each log matches the name of its row.
        const QString logOne =
            kr2test::writeFile(m_logs.filePath(QStringLiteral("one.log.csv")), ifx::logText({{"First", 20, 40}}));
        const QString logTwo =
            kr2test::writeFile(m_logs.filePath(QStringLiteral("two.log.csv")), ifx::logText({{"Third", 60, 80}}));
        const KR2PatternList rows{row("First", "C:\\runs\\one.csv", logOne), row("Third", "C:\\runs\\two.csv", logTwo)};
        auto view = window(rows, {0, 1});
        importChosenPatterns(view.get(), rows);
        QVERIFY(settled());
        QCOMPARE(Session().data()->importedMassSpecFiles().size(), 2);
        QVERIFY(m_hub.invocationsOf(QStringLiteral("KR2Command")).isEmpty()); // no pattern placed
        const auto logs = Session().data()->importedLaserLogFiles();
        // Two log files end up as one imported laser log holding both samples.
        QCOMPARE(logs.size(), 1);
        QCOMPARE(logs.first()->samples().size(), 2);
    }

    // The unreadable row comes first, so a single hub request proves that its exception ended the
    // whole task and First was never fetched.
    void failureEndsTheAction()
    {
        const KR2PatternList rows{row("Junk", "C:\\runs\\junk.csv", ""), row("First", "C:\\runs\\one.csv", "")};
        auto view = window(rows, {0, 1});
        appkit::LoggerCapture log(Logger());
        importChosenPatterns(view.get(), rows);
        QVERIFY(settled());
        QCOMPARE(log.count(spdlog::level::critical, "Uncaught exception: No importer found for file"), 1);
        QCOMPARE(m_hub.invocationsOf(QStringLiteral("GetExperimentFile")).size(), 1);
        QCOMPARE(Session().data()->importedMassSpecFiles().size(), 0);
    }

    // Mended: the content was stored in Latin-1, so other characters became "?".
    void storesTheAnswerAsUtf8()
    {
        // The letter š does not exist in Latin-1, and µ has different bytes there than in UTF-8,
        // so comparing raw bytes reveals any other encoding.
        const QByteArray text = QStringLiteral("Plešovice µg/g\n").toUtf8() + m_std1;
        m_hub.setReply(QStringLiteral("GetExperimentFile:C:\\runs\\named.csv"), text.toStdString());
        const KR2PatternList rows{row("../x", "C:\\runs\\named.csv", "")};
        auto view = window(rows, {0});
        MessageCapture capture;
        appkit::LoggerCapture log(Logger());
        importChosenPatterns(view.get(), rows);
        QVERIFY(settled());
        const QDir folder(usedFolder(capture));
        // The slash in the row's name becomes an underscore: "../x" is stored as ".._x.csv" and
        // does not climb to the parent folder.
        QFile stored(folder.filePath(QStringLiteral(".._x.csv"))); // inside the folder
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), text);
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("../x.csv"))));
    }

    void cancelStopsBeforeTheNextRow()
    {
        const KR2PatternList rows{row("First", "C:\\runs\\one.csv", ""), row("Second", "C:\\runs\\two.csv", ""),
                                  row("Third", "C:\\runs\\three.csv", "")};
        auto view = window(rows, {0, 1, 2});
        // QPointer becomes null when the task is deleted, which guards the handler below and lets
        // the last check see that the task is gone.
        QPointer<QObject> task;
        const auto registering =
            connect(&Session(), &SessionManager::taskRegistered, this, [&task](QObject *object) { task = object; });
        // The signal comes once the first row's data is in. A direct call sets the cancellation
        // inside that signal, before the next row can start; what was already imported is kept.
        const auto cancelling = connect(ImportHelper::instance(), &ImportHelper::newDataAvailable, this, [&task] {
            if (task)
                QMetaObject::invokeMethod(task.data(), "cancel", Qt::DirectConnection);
        });
        importChosenPatterns(view.get(), rows);
        QVERIFY(settled());
        disconnect(cancelling);
        disconnect(registering);
        QCOMPARE(m_hub.invocationsOf(QStringLiteral("GetExperimentFile")).size(), 1);
        QCOMPARE(Session().data()->importedMassSpecFiles().size(), 1);
        QCOMPARE(samples().size(), 1);
        QVERIFY(task.isNull()); // the task has ended and gone
    }

    void closingTheWindowCancels()
    {
        m_hub.setReply(QStringLiteral("GetExperimentFile:C:\\runs\\slow.csv"),
                       FakeKr2Hub::Reply{m_std1.toStdString(), {}, 300, false});
        const KR2PatternList rows{row("Slow", "C:\\runs\\slow.csv", ""), row("Second", "C:\\runs\\two.csv", "")};
        auto view = window(rows, {0, 1});
        importChosenPatterns(view.get(), rows);
        // The window may go only after the request has reached the hub; closing it earlier could
        // cancel before the first row had begun.
        QTRY_COMPARE(m_hub.invocationsOf(QStringLiteral("GetExperimentFile")).size(), 1);
        view.reset(); // the window goes while the first row is under way
        QVERIFY(settled());
        QCOMPARE(m_hub.invocationsOf(QStringLiteral("GetExperimentFile")).size(), 1);
        QCOMPARE(Session().data()->importedMassSpecFiles().size(), 1); // the row under way ended first
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
MIRELO_TEST(TestKr2PatternImport)
#include "tst_kr2patternimport.moc"
