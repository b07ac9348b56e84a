/*
 * Tests how a data reduction scheme keeps its settings, reports exceptions and passes through a
 * run, using a subclass whose check and body can be scripted. The run tests set the scheme's
 * fields, call runDRSAsync and then compare what is left in the session: the task, the log
 * entries, the calibration flag, the cached results and the derived channels. The tests share one
 * session and the application's QSettings, so init prepares both before each of them. With
 * Multithreading/DRS on, the run happens on a worker and the tests wait with the event loop
 * running instead of comparing at once.
 */
#include "datareductionscheme/datareductionscheme.h"
#include "messagecapture.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "sessionfixture.h"
#include "testregistry.h"

#include <QJsonValue>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// Scheme steered through its public fields: valid, error and throwInCheck decide the settings
// check, body is executed inside runDRS, and runs and ranOn record what happened. The fields have
// no locking, so set them before a run starts and read the records after finished has arrived.
class ScriptedScheme : public DataReductionScheme
{
    Q_OBJECT
public:
    explicit ScriptedScheme(const QString &name = QStringLiteral("X")) : DataReductionScheme(name) {}

    QWidget *settingsWidget() override { return nullptr; }
    QWidget *PTsettingsWidget() override { return nullptr; }
    // The throw comes before m_settingsError is written, so a throwing check leaves the base class
    // without an error text. With valid set to false, the copied text is what the run puts at the
    // end of its log line.
    bool settingsValid() override
    {
        if (throwInCheck)
            throw std::runtime_error("check failed");
        m_settingsError = error;
        return valid;
    }
    // Lets a test hand any exception to the base class's checkExceptions without starting a run.
    void report(std::exception_ptr e) { checkExceptions(e); }

    bool valid = true;
    bool throwInCheck = false;
    QString error;
    std::function<void()> body;
    int runs = 0;
    // Stays null until runDRS has been entered; the worker row compares it with the test's own
    // thread.
    QThread *ranOn = nullptr;

public Q_SLOTS:
    // The count and the thread are recorded before body is called, so a run whose body throws
    // still counts as one. Such a throw also skips both signals below; the finished signal that
    // failingRun sees must then come from the code that called runDRS.
    void runDRS() override
    {
        ++runs;
        ranOn = QThread::currentThread();
        if (body)
            body();
        emit progress(50);
        emit finished();
    }
};

} // namespace

class TestScheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before each test function and each data row, so a setting written by one
    // row cannot reach the next. The clear comes first because the switch written at the end has
    // to survive it.
    void init()
    {
        QSettings().clear();
        fixture::build();
        // Gives a successful run something to reset: the run tests tell success from a refusal or
        // a failure by whether this flag is still set afterwards.
        Session().setCalibrationModified(true);
        // The selection check needs a total beam; only the scenarios about it turn it on.
        QSettings().setValue(QStringLiteral("DRS/CheckSelectionsBeforeCrunch"), false);
    }

    void settingsStore()
    {
        ScriptedScheme scheme(QStringLiteral("Store"));
        QVERIFY(!scheme.setting(QStringLiteral("never")).isValid());
        QVERIFY(!scheme.settings().contains(QStringLiteral("never")));

        // The explicit value comes first, then a default for the same key: the default of 2 must
        // not replace the stored 1. A default only fills a key that has no value yet.
        scheme.setSetting(QStringLiteral("a"), 1);
        scheme.setDefaultSetting(QStringLiteral("a"), 2);
        QCOMPARE(scheme.setting(QStringLiteral("a")).toInt(), 1);
        scheme.setSetting(QStringLiteral("b"), QStringLiteral("two"));
        const QVariantMap expected{{"a", 1}, {"b", "two"}};
        QCOMPARE(Session().drsSettings(QStringLiteral("Store")), expected);
        // Defaults and restored maps stay out of the session.
        scheme.setDefaultSetting(QStringLiteral("c"), 3);
        QCOMPARE(Session().drsSettings(QStringLiteral("Store")), expected);

        // The defaults are stored as one map under the scheme's name, here Store/DefaultSettings,
        // not as one entry per setting.
        scheme.saveSettingsAsDefault();
        QCOMPARE(QSettings().value(QStringLiteral("Store/DefaultSettings")).toMap().value(QStringLiteral("b")),
                 QVariant(QStringLiteral("two")));
    }

    void jsonForm()
    {
        ScriptedScheme scheme;
        // The stale key shows that write replaces the object's content instead of merging into it:
        // a scheme without settings must leave it empty.
        QJsonObject json{{"stale", 1}};
        scheme.write(json);
        QVERIFY(json.isEmpty());

        // The invalid variant under "gone" has to keep its key and become a JSON null; dropping it
        // would lose the setting on the way.
        scheme.restoreSettings({{"count", 3}, {"flag", true}, {"gone", QVariant()}, {"list", QStringList{"a", "b"}}});
        scheme.write(json);
        QCOMPARE(json.value(QStringLiteral("gone")).type(), QJsonValue::Null);
        // QJsonObject returns its keys sorted, so this list is alphabetical and not in the order
        // of insertion.
        QCOMPARE(json.keys(), (QStringList{"count", "flag", "gone", "list"}));
        scheme.read(json);
        // The count went in as an int and comes back as a double. Code that uses settings after a
        // read must convert the value and not test for its stored type.
        QCOMPARE(scheme.setting(QStringLiteral("count")).userType(), int(QMetaType::Double));
        QCOMPARE(scheme.setting(QStringLiteral("flag")).toBool(), true);
        QCOMPARE(scheme.setting(QStringLiteral("list")).toList().size(), 2);
        // Reading replaces the settings as a whole, so an empty object clears them.
        scheme.read(QJsonObject());
        QVERIFY(scheme.settings().isEmpty());
    }

    void signalsReachSessionAndStore()
    {
        ScriptedScheme scheme;
        QSignalSpy done(Session().data(), &DataManager::drsFinishedSuccessfully);
        // Nothing has been run or registered yet, so the link from finished to the data manager
        // exists as soon as the scheme is constructed. The count is compared at once, which means
        // the signal passes through without the event loop.
        emit scheme.finished();
        QCOMPARE(done.count(), 1);

        // The session keeps progress and message per task, so the scheme has to be registered
        // before it emits them. Events are processed before the comparison in case the delivery is
        // queued.
        Session().registerTask(&scheme);
        emit scheme.progress(33.0);
        emit scheme.message(QStringLiteral("busy"));
        QCoreApplication::processEvents();
        QVERIFY(Session().task(&scheme));
        QCOMPARE(Session().task(&scheme)->progress, 33.0);
        QCOMPARE(Session().task(&scheme)->message, QStringLiteral("busy"));
    }

    void defaultsWriteTheirLines()
    {
        ScriptedScheme scheme(QStringLiteral("Quiet"));
        MessageCapture capture;
        // ScriptedScheme overrides neither method, so the base class versions run here, and each
        // must leave a line in the log.
        scheme.interrupt();
        scheme.registerAssociatedResults();
        QVERIFY(capture.contains(QStringLiteral("Interrupt requested but not implemented!")));
        QVERIFY(capture.contains(QStringLiteral("No associated results for drs Quiet")));
    }

    void checkExceptions()
    {
        ScriptedScheme scheme;
        QStringList order;
        // Both signals append to the same list because their order matters: the error message has
        // to come before the progress of 100. Two separate spies would show only that both
        // arrived.
        connect(&scheme, &DataReductionScheme::message, &scheme, [&](QString m) { order << m; });
        connect(&scheme, &DataReductionScheme::progress, &scheme, [&](double p) { order << QString::number(p); });
        const unsigned long before = MiLog().messageCount();
        scheme.report(std::make_exception_ptr(std::runtime_error("T")));
        QCOMPARE(order, (QStringList{"Error: T", "100"}));
        QCOMPARE(fixture::entriesSince(before, LogEntry::leError),
                 QStringList{"The X DRS ended with the following error message: T"});
        order.clear();
        // A null exception pointer means that nothing went wrong, so neither signal may be
        // emitted.
        scheme.report(nullptr);
        QVERIFY(order.isEmpty());
        // An exception not derived from std::exception leaves checkExceptions again, and the
        // caller has to deal with it. In a complete run it ends up as the text "unknown error",
        // see failingRun.
        QVERIFY_EXCEPTION_THROWN(scheme.report(std::make_exception_ptr(7)), int);
    }

    void runRefusalsAndCleanUp_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("invalid settings") << "invalid";
        QTest::newRow("selection errors") << "selectionError";
        QTest::newRow("selection warnings") << "selectionWarning";
        QTest::newRow("check switched off") << "checkOff";
        QTest::newRow("own run clears every derived channel") << "ownRun";
        QTest::newRow("own run without clearing") << "noClear";
        QTest::newRow("callable keeps the channels") << "callable";
        QTest::newRow("callable without clearing") << "callableNoClear";
        QTest::newRow("on a worker") << "worker";
    }

    // Each row prepares one scenario, starts a single run and then takes one of two paths. Refused
    // runs are checked for having changed nothing and return early; the others share the checks
    // for a completed run and differ only in which channels are left.
    void runRefusalsAndCleanUp()
    {
        QFETCH(QString, scenario);
        // These two channels carry the scheme's own name, X, while the other derived channels do
        // not come from this test. The difference matters when clearing is switched off: then only
        // the scheme's own channels go.
        fixture::channel(TimeSeriesData::tsIntermediate, QStringLiteral("Own"), QStringLiteral("X"));
        fixture::channel(TimeSeriesData::tsOutput, QStringLiteral("OwnOut"), QStringLiteral("X"));
        const QStringList everyDerived{"Intermediate:Mid", "Intermediate:Own", "Output:U238", "Output:Out",
                                       "Output:OwnOut"};
        auto derived = [] {
            return fixture::typedNames(Session().data()->timeSeriesList(
                TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput, QVariantMap()));
        };
        QCOMPARE(derived(), everyDerived);

        ScriptedScheme scheme;
        QSettings settings;
        fixture::Recorder finished;
        fixture::record(&scheme, &DataReductionScheme::finished, &finished);
        QSignalSpy registered(&Session(), &SessionManager::taskRegistered);
        const unsigned long before = MiLog().messageCount();
        auto erroneous = Session().data()->selectionGroup(QStringLiteral("Zircon"))->selections().first();
        // A marked cached result shows whether the results were cleared.
        const auto marked = Session().data()->timeSeries(QStringLiteral("U238"), TimeSeriesData::tsInput);
        // Looks the result up afresh on each call. A pointer kept from before the run could go on
        // showing 123 even after the session had dropped its results.
        auto cachedValue = [&] { return Session().results()->result_ptr(erroneous, marked)->value(); };
        Session().results()->result_ptr(erroneous, marked)->setValue(123.0);
        QCOMPARE(cachedValue(), 123.0);
        bool callable = false;

        if (scenario == QLatin1String("invalid")) {
            scheme.valid = false;
            scheme.error = QStringLiteral("no index channel");
        } else if (scenario == QLatin1String("selectionError") || scenario == QLatin1String("selectionWarning")) {
            // Ten total-beam points a second under every selection: only overlaps are found.
            const arma::vec beamTime = arma::regspace<arma::vec>(0.0, 0.1, 1100.0);
            // The times run from 0 to 1100 in steps of 0.1, which makes 11001 points.
            Session().data()->registerTimeSeries(
                TimeSeriesData::tsInput,
                QSharedPointer<TimeSeriesData>::create(QStringLiteral("TotalBeam"), TimeSeriesData::tsInput,
                                                       QSharedPointer<arma::vec>::create(beamTime),
                                                       QSharedPointer<arma::vec>::create(beamTime.n_elem)),
                true);
            // init switched this check off, so the two selection scenarios have to switch it on
            // again once the beam channel exists.
            settings.setValue(QStringLiteral("DRS/CheckSelectionsBeforeCrunch"), true);
            if (scenario == QLatin1String("selectionWarning")) {
                // Drop the exact twin of the reference group (an error) and overlap the erroneous one partly.
                auto glass = Session().data()->selectionGroup(QStringLiteral("NIST610"));
                glass->removeSelection(glass->selections().first());
                // Starts half a second after the existing selection in the same group, so the two
                // overlap without being identical. That counts as a warning and must not stop the
                // run.
                fixture::selection(erroneous->group(), erroneous->startTimestamp() + 0.5, QStringLiteral("z2"));
            }
        } else if (scenario == QLatin1String("checkOff")) {
            // The selection is marked as an error on purpose: with the check off, the run has to
            // go ahead all the same.
            erroneous->setErrorStatus(Selection::sesERROR);
            settings.setValue(QStringLiteral("DRS/CheckSelectionsBeforeCrunch"), false);
        } else if (scenario == QLatin1String("noClear")) {
            settings.setValue(QStringLiteral("DRS/ClearBeforeCrunch"), false);
        } else if (scenario == QLatin1String("callable")) {
            callable = true;
        } else if (scenario == QLatin1String("callableNoClear")) {
            callable = true;
            settings.setValue(QStringLiteral("DRS/ClearBeforeCrunch"), false);
        } else if (scenario == QLatin1String("worker")) {
            // The other rows leave this key unset after the clear in init, so they run on the
            // calling thread and are over when runDRSAsync returns.
            settings.setValue(QStringLiteral("Multithreading/DRS"), true);
        }
        settings.sync();

        int callableRuns = 0;
        // The callable takes the place of runDRS and therefore has to emit finished itself. The
        // later sum of runs and callableRuns being 1 proves that only one of the two was executed.
        if (callable)
            scheme.runDRSAsync([&] {
                ++callableRuns;
                emit scheme.finished();
            });
        else
            scheme.runDRSAsync();

        const QStringList errors = fixture::entriesSince(before, LogEntry::leError);
        const QStringList warnings = fixture::entriesSince(before, LogEntry::leWarning);
        // A refused run still emits finished once, so whoever waits for it is released. No task is
        // registered, and channels, cached results and calibration flag are untouched, so both
        // checks have to come before any clearing.
        if (scenario == QLatin1String("invalid") || scenario == QLatin1String("selectionError")) {
            const QString text = scenario == QLatin1String("invalid")
                                     ? QStringLiteral("Settings for data reduction scheme 'X' are invalid: "
                                                      "no index channel")
                                     : QStringLiteral("There are errors with your selections. Please check the "
                                                      "Selection Browser");
            QCOMPARE(errors, QStringList{text});
            QCOMPARE(finished.count(), 1);
            QCOMPARE(registered.count(), 0);
            QCOMPARE(scheme.runs, 0);
            QCOMPARE(derived(), everyDerived);
            QCOMPARE(cachedValue(), 123.0);
            QVERIFY(Session().isCalibrationModified());
            return;
        }

        // The task is removed separately from the finished signal, so each is polled on its own;
        // comparing directly could look too early.
        if (scenario == QLatin1String("worker")) {
            QTRY_COMPARE(finished.count(), 1);
            QTRY_VERIFY(!Session().task(&scheme));
            QVERIFY(scheme.ranOn != QThread::currentThread());
        } else {
            QCOMPARE(finished.count(), 1);
            // The task stays until the scheme goes.
            QVERIFY(Session().task(&scheme));
        }
        QCOMPARE(registered.count(), 1);
        QVERIFY(errors.isEmpty());
        QCOMPARE(warnings.size(), scenario == QLatin1String("selectionWarning") ? 1 : 0);
        if (!warnings.isEmpty())
            QCOMPARE(warnings.first(), QStringLiteral("There were warnings associated with your selections. Please "
                                                      "check the Selection Browser"));
        QCOMPARE(scheme.runs + callableRuns, 1);
        // Polled because the flag may be reset only after finished has been delivered.
        QTRY_VERIFY(!Session().isCalibrationModified());
        QVERIFY(scheme.finishedSuccessfully());
        // Holds for the rows without clearing too: DRS/ClearBeforeCrunch governs the channels,
        // while the cached results are dropped by each run that goes through.
        QVERIFY(cachedValue() != 123.0);

        // A callable leaves all five channels, whatever the clearing switch says. An own run with
        // the switch off removes Own and OwnOut, which belong to X, and leaves three. In the
        // remaining rows an own run removes all five.
        if (callable)
            QCOMPARE(derived(), everyDerived);
        else if (scenario == QLatin1String("noClear"))
            QCOMPARE(derived(), (QStringList{"Intermediate:Mid", "Output:U238", "Output:Out"}));
        else
            QCOMPARE(derived(), QStringList{});
    }

    // A run that throws reports it and ends like a run, on the calling thread and on a worker.
    void failingRun_data()
    {
        QTest::addColumn<bool>("threaded");
        QTest::addColumn<bool>("standard");
        QTest::newRow("calling thread") << false << true;
        QTest::newRow("worker") << true << true;
        QTest::newRow("calling thread, unknown exception") << false << false;
        QTest::newRow("worker, unknown exception") << true << false;
    }

    void failingRun()
    {
        QFETCH(bool, threaded);
        QFETCH(bool, standard);
        QSettings().setValue(QStringLiteral("Multithreading/DRS"), threaded);
        ScriptedScheme scheme;
        // Captures standard by value because the body may be executed on a worker thread.
        scheme.body = [standard] {
            if (standard)
                throw std::runtime_error("boom");
            // An int has no what() text, so the run has to fall back to "unknown error".
            throw 42;
        };
        fixture::Recorder finished;
        fixture::Recorder messages;
        fixture::record(&scheme, &DataReductionScheme::finished, &finished);
        fixture::record(&scheme, &DataReductionScheme::message, &messages);
        const unsigned long before = MiLog().messageCount();
        scheme.runDRSAsync();
        QTRY_COMPARE(finished.count(), 1);
        if (threaded)
            QTRY_VERIFY(!Session().task(&scheme));
        // Keeps the event loop going a little longer, so that a second finished signal still on
        // its way would be counted below.
        QTest::qWait(20);
        QCOMPARE(finished.count(), 1);
        const QString text = standard ? QStringLiteral("boom") : QStringLiteral("unknown error");
        QCOMPARE(fixture::entriesSince(before, LogEntry::leError),
                 QStringList{QStringLiteral("The X DRS ended with the following error message: ") + text});
        QCOMPARE(messages.last(), QStringLiteral("Error: ") + text);
        // Since finished is emitted for failures as well, receivers have to ask
        // finishedSuccessfully for the outcome. The calibration stays marked as modified because
        // nothing was completed.
        QVERIFY(!scheme.finishedSuccessfully());
        QVERIFY(Session().isCalibrationModified());

        // The next run that goes through is a success again.
        scheme.body = nullptr;
        // Reuses the same scheme to show that the failure state does not stick. The recorder goes
        // on counting, so one failed and one good run make 2.
        scheme.runDRSAsync();
        QTRY_COMPARE(finished.count(), 2);
        QTRY_VERIFY(!Session().isCalibrationModified());
        QVERIFY(scheme.finishedSuccessfully());
    }

    void failingPreparation()
    {
        ScriptedScheme scheme;
        scheme.throwInCheck = true;
        QSignalSpy finished(&scheme, &DataReductionScheme::finished);
        QSignalSpy registered(&Session(), &SessionManager::taskRegistered);
        const unsigned long before = MiLog().messageCount();
        // The settings check throws inside this call. The exception must not reach the caller: it
        // is logged like a failing run, finished is emitted once, and no task has been registered
        // by then.
        scheme.runDRSAsync();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(registered.count(), 0);
        QCOMPARE(scheme.runs, 0);
        QCOMPARE(fixture::entriesSince(before, LogEntry::leError),
                 QStringList{"The X DRS ended with the following error message: check failed"});
    }
};

// The .moc file included below is needed because classes with Q_OBJECT are defined in this source
// file and not in a header.
MIRELO_TEST(TestScheme)
#include "tst_scheme.moc"
