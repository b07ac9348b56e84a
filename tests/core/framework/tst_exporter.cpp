/*
 * Drives AbstractExporter through a scripted subclass on the fixture's data. One part checks which
 * channels, groups and selections the options choose and in what order; the other runs exports on
 * the calling thread and on a worker. A run reports through signals, while the session keeps a
 * Task for it and the log takes its errors, so the run tests watch all of these. Settings and
 * session are shared by the tests, and init() puts both back before each one.
 */
#include "plugins/abstractexporter.h"
#include "sessionfixture.h"
#include "testregistry.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>
#include <stdexcept>
#include <type_traits>

// A fixed type, so a key outside the enumerators (it sorts by group) is a valid value.
static_assert(std::is_same<std::underlying_type_t<AbstractExporter::SortOption>, int>::value,
              "SortOption needs int as its underlying type");

namespace {

// The mode decides how exportData() ends: Wait blocks at the gate until the test releases it and
// then succeeds. With a worker, runs and ranOn are written on that thread, so a test reads them
// only after finished has reached it.
class ScriptedExporter : public AbstractExporter
{
    Q_OBJECT
public:
    enum Mode { Succeed, Throw, FinishThenThrow, Wait };
    Mode mode = Succeed;
    QSemaphore gate;
    QThread *ranOn = nullptr;
    int runs = 0;

    // This title shows up both in the session's Task and in the logged error text.
    ScriptedExporter() { setProperty("task_title", QStringLiteral("Scripted")); }

public Q_SLOTS:
    void exportData() override
    {
        ++runs;
        ranOn = QThread::currentThread();
        if (mode == Wait)
            gate.acquire();
        // Progress and message go out before any throw, so a failing run has also reported
        // something first.
        emit progress(42);
        emit message(QStringLiteral("half way"));
        // The awkward order: finished is already out when the exception comes, so the base class
        // must record the failure without emitting finished again.
        if (mode == FinishThenThrow) {
            emit finished();
            throw std::runtime_error("late");
        }
        if (mode == Throw)
            throw std::runtime_error("disk full");
        emit finished();
    }
};

ExportConfig withOptions(const QVariantMap &options)
{
    return ExportConfig(QStringLiteral("test"), QDateTime(), QDateTime(), 1, options);
}

} // namespace

class TestExporter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. With the settings cleared,
    // an export runs on the calling thread.
    void init()
    {
        QSettings().clear();
        fixture::build();
    }

    void channelLists_data()
    {
        // The option is a text with parts separated by ";". A part is either a kind word such as
        // Inputs or the name of a channel, and the result keeps the store's order whatever the
        // order of the parts.
        QTest::addColumn<QVariant>("option");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"Input:U238", "Input:Pb206",   "Intermediate:Mid", "Output:U238",
                              "Output:Out", "Spline:Spline", "Temp:inputs"};
        QTest::newRow("no option") << QVariant() << all;
        QTest::newRow("inputs") << QVariant("Inputs") << QStringList{"Input:U238", "Input:Pb206"};
        QTest::newRow("inputs with the closing ;") << QVariant("Inputs;") << QStringList{"Input:U238", "Input:Pb206"};
        // The input U238 is matched twice, by kind and by name, but must be listed once; the name
        // also brings in the output U238.
        QTest::newRow("inputs and a name of two types")
            << QVariant("Inputs;U238;") << QStringList{"Input:U238", "Input:Pb206", "Output:U238"};
        // Kind words are case-sensitive, so this matches only the channel that bears the name.
        QTest::newRow("lower-case word is only a name") << QVariant("inputs;") << QStringList{"Temp:inputs"};
        // An empty first part means everything, even with a name behind it, whereas a closing ";"
        // adds nothing.
        QTest::newRow("leading ;") << QVariant(";Out;") << all;
        QTest::newRow("All anywhere") << QVariant("Out;All;") << all;
        QTest::newRow("kind words") << QVariant("Splines;Intermediates;Outputs;")
                                    << QStringList{"Intermediate:Mid", "Output:U238", "Output:Out", "Spline:Spline"};
        // A text without a match gives an empty list, unlike a missing option, which gives all
        // channels.
        QTest::newRow("nothing matches") << QVariant("Nothing;") << QStringList{};
    }

    void channelLists()
    {
        QFETCH(QVariant, option);
        QFETCH(QStringList, expected);
        ScriptedExporter exporter;
        QVariantMap options;
        // An invalid variant stands for "option not set", so the key is left out altogether.
        if (option.isValid())
            options.insert(QStringLiteral("channels"), option);
        exporter.setConfig(withOptions(options));
        QCOMPARE(fixture::typedNames(exporter.listOfChannelsToExport()), expected);
    }

    void groupLists_data()
    {
        QTest::addColumn<QVariant>("option");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("selections");
        // n2 comes before n1 because the fixture adds them in that order; unsorted lists must keep
        // it.
        const QStringList allSelections{"b1", "n2", "n1", "z1", "L"};
        QTest::newRow("no option") << QVariant() << QStringList{"Gas", "NIST610", "Zircon", "Apatite"} << allSelections;
        // The option names samples first, yet the baseline group Gas leads, as it does in the
        // store.
        QTest::newRow("samples and baselines in store order")
            << QVariant("Samples;Baselines;") << QStringList{"Gas", "Zircon", "Apatite"}
            << QStringList{"b1", "z1", "L"};
        // Kind words may contain a space, since only ";" separates the parts.
        QTest::newRow("reference materials and a name")
            << QVariant("Zircon;Reference Materials;") << QStringList{"NIST610", "Zircon"}
            << QStringList{"n2", "n1", "z1"};
        QTest::newRow("All") << QVariant("Zircon;All") << QStringList{"Gas", "NIST610", "Zircon", "Apatite"}
                             << allSelections;
    }

    void groupLists()
    {
        QFETCH(QVariant, option);
        QFETCH(QStringList, groups);
        QFETCH(QStringList, selections);
        ScriptedExporter exporter;
        QVariantMap options;
        if (option.isValid())
            options.insert(QStringLiteral("groups"), option);
        exporter.setConfig(withOptions(options));
        QCOMPARE(fixture::names(exporter.listOfGroupsToExport()), groups);
        QCOMPARE(fixture::names(exporter.listOfSelectionsToExport()), selections);
    }

    void sorting_data()
    {
        // Keys are applied one after the other with a stable sort, so the last key is the main one
        // and the earlier ones order the selections within it.
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no keys") << QList<int>{} << QStringList{"b1", "n2", "n1", "z1", "L"};
        // The linked selection starts where its link starts; equal times keep the group order.
        QTest::newRow("start time") << QList<int>{1} << QStringList{"b1", "L", "n2", "n1", "z1"};
        // Upper case sorts before lower case, which puts L ahead of b1.
        QTest::newRow("name") << QList<int>{2} << QStringList{"L", "b1", "n1", "n2", "z1"};
        // Sorting by time gives b1, L, n2, n1, z1; sorting that by group name (Apatite, Gas,
        // NIST610, Zircon) moves L to the front and leaves the rest as it was.
        QTest::newRow("time within group") << QList<int>{1, 0} << QStringList{"L", "b1", "n2", "n1", "z1"};
        QTest::newRow("name within group") << QList<int>{2, 0} << QStringList{"L", "b1", "n1", "n2", "z1"};
        // With no time or name key before it, n2 and n1 keep the order of their group.
        QTest::newRow("unknown key sorts by group") << QList<int>{7} << QStringList{"L", "b1", "n2", "n1", "z1"};
    }

    void sorting()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QStringList, expected);
        ScriptedExporter exporter;
        QList<AbstractExporter::SortOption> options;
        for (int key : keys)
            options << AbstractExporter::SortOption(key);
        QCOMPARE(fixture::names(exporter.sortSelections(options)), expected);
    }

    void onCallingThread()
    {
        ScriptedExporter exporter;
        QSignalSpy registered(&Session(), &SessionManager::taskRegistered);
        QSignalSpy changed(&Session(), &SessionManager::taskChanged);
        QSignalSpy cleared(&Session(), &SessionManager::taskCleared);
        Task seen;
        QObject watcher;
        // The task is gone from the session when exportDataAsync() returns, so its state is copied
        // at each change and the last copy is checked.
        connect(&Session(), &SessionManager::taskChanged, &watcher, [&](QObject *obj) {
            if (Task *task = Session().task(obj))
                seen = *task;
        });
        // Without the multithreading setting this call runs the whole export before it returns, so
        // the checks below need no event loop.
        exporter.exportDataAsync();
        QCOMPARE(exporter.runs, 1);
        QCOMPARE(exporter.ranOn, QThread::currentThread());
        QCOMPARE(registered.count(), 1);
        QCOMPARE(cleared.count(), 1);
        QVERIFY(!Session().task(&exporter));
        // The progress and the message each change the task, which makes two changes at least.
        QVERIFY(changed.count() >= 2);
        QCOMPARE(seen.progress, 42.0);
        QCOMPARE(seen.message, QStringLiteral("half way"));
        QCOMPARE(seen.title, QStringLiteral("Scripted"));
        QVERIFY(!exporter.failed());
    }

    void onWorker()
    {
        QSettings().setValue(QStringLiteral("Multithreading/Exporters"), true);
        // On the heap because its deletion is a step of the test: that is what clears the task
        // after a run on a worker.
        auto *exporter = new ScriptedExporter;
        exporter->mode = ScriptedExporter::Wait;
        QSignalSpy cleared(&Session(), &SessionManager::taskCleared);
        fixture::Recorder finished;
        fixture::record(exporter, &AbstractExporter::finished, &finished);
        exporter->exportDataAsync();
        // The worker is still held at the gate, so the task is looked up while the run is
        // certainly unfinished.
        QVERIFY(Session().task(exporter));
        exporter->gate.release();
        QTRY_COMPARE(finished.count(), 1);
        QTRY_COMPARE(Session().task(exporter)->progress, 42.0);
        QCOMPARE(Session().task(exporter)->message, QStringLiteral("half way"));
        QVERIFY(exporter->ranOn != QThread::currentThread());
        // Lets any queued clearing arrive, so the count of 0 shows that the task outlives the run.
        QCoreApplication::processEvents();
        QCOMPARE(cleared.count(), 0);
        delete exporter;
        QTRY_COMPARE(cleared.count(), 1);
    }

    void failures_data()
    {
        // Each way to fail is tried on both threads, since the outcome must be the same apart from
        // the task's lifetime.
        QTest::addColumn<bool>("threaded");
        QTest::addColumn<int>("mode");
        QTest::newRow("calling thread") << false << int(ScriptedExporter::Throw);
        QTest::newRow("worker") << true << int(ScriptedExporter::Throw);
        QTest::newRow("calling thread, finished before the throw") << false << int(ScriptedExporter::FinishThenThrow);
        QTest::newRow("worker, finished before the throw") << true << int(ScriptedExporter::FinishThenThrow);
    }

    void failures()
    {
        QFETCH(bool, threaded);
        QFETCH(int, mode);
        QSettings().setValue(QStringLiteral("Multithreading/Exporters"), threaded);
        ScriptedExporter exporter;
        exporter.mode = ScriptedExporter::Mode(mode);
        fixture::Recorder finished;
        fixture::Recorder messages;
        fixture::record(&exporter, &AbstractExporter::finished, &finished);
        fixture::record(&exporter, &AbstractExporter::message, &messages);
        // Taken before the run, so entries logged by earlier tests do not count.
        const unsigned long before = MiLog().messageCount();
        exporter.exportDataAsync();
        QTRY_COMPARE(finished.count(), 1);
        // Gives a second finished signal time to arrive; in the mode that finishes before it
        // throws, that would be the likely mistake.
        QTest::qWait(20);
        QCOMPARE(finished.count(), 1);
        // The failure has to be recorded even when finished went out before the exception.
        QVERIFY(exporter.failed());
        const QString text = mode == ScriptedExporter::Throw ? QStringLiteral("disk full") : QStringLiteral("late");
        // Comparing the whole list also checks that the error is logged exactly once.
        QCOMPARE(fixture::entriesSince(before, LogEntry::leError),
                 QStringList{QStringLiteral("The Scripted export ended with the following error message: ") + text});
        QCOMPARE(messages.last(), QStringLiteral("Error: ") + text);
        // After a run on the calling thread the task is gone; after one on a worker it stays while
        // the exporter exists. With threaded true, both sides are false.
        QCOMPARE(Session().task(&exporter) == nullptr, !threaded);
        // The exporter lives on the stack, and finished may arrive before the worker has left
        // exportData(), so the test waits before the destructor runs.
        exporter.waitForFinished();
    }
};

MIRELO_TEST(TestExporter)
#include "tst_exporter.moc"
