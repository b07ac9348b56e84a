/*
 * Runs the U-Pb scheme from end to end on generated sessions and checks what it reports, which
 * channels, records and results it leaves behind, and how it fails. A test builds a session,
 * configures a scheme, changes what it wants to provoke, runs the scheme through a pool worker and
 * then inspects the scheme, the log and the global Session(). Set-up changes must come before the
 * run they are meant to affect. A recorder attached before the run collects the scheme's signals,
 * and is read after the run has returned. Session() and QSettings are shared by all the tests, so
 * settings changed for one run have to be put back.
 */
#include "async/handover.h"
#include "dataprocessor.h"
#include "testregistry.h"
#include "upbfixture.h"
#include "upbmath.h"

#include <QMutex>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace {

// What a run reported, in order, from whichever thread.
struct Recorder
{
    // Guards the three lists while signals arrive. The reading methods do not take it, so they are
    // for use after the run has ended, when nothing is emitting.
    QMutex mutex;
    QStringList events; // "message:<text>", "progress:<n>", "finished", "stage1", "stage2"
    // Progress values are kept here and not in events, so their order relative to the other
    // signals is not recorded.
    QList<double> progress;
    QStringList messages;

    // Attach the recorder after the scheme is set up, so that signals of the set-up stay out of
    // the lists. The lambdas capture this while the connections belong to the scheme, so the
    // recorder must stay in place and exist for as long as the scheme can emit.
    explicit Recorder(UPbGeochronology &scheme)
    {
        // The direct connection runs the lambda at once in the emitting thread. A queued one would
        // wait for an event loop, and the lists could still be incomplete when runOnWorker
        // returns.
        QObject::connect(
            &scheme, &DataReductionScheme::message, &scheme,
            [this](const QString &m) {
                QMutexLocker lock(&mutex);
                messages << m;
                // Written under the same lock as messages, so both lists agree on the order. The
                // prefix is what lets signalsOnly tell a message from a signal.
                events << QStringLiteral("message:") + m;
            },
            Qt::DirectConnection);
        QObject::connect(
            &scheme, &DataReductionScheme::progress, &scheme,
            [this](double p) {
                QMutexLocker lock(&mutex);
                progress << p;
            },
            Qt::DirectConnection);
        QObject::connect(
            &scheme, &DataReductionScheme::finished, &scheme, [this] { add(QStringLiteral("finished")); },
            Qt::DirectConnection);
        QObject::connect(
            &scheme, &UPbGeochronology::stage1Complete, &scheme, [this] { add(QStringLiteral("stage1")); },
            Qt::DirectConnection);
        QObject::connect(
            &scheme, &UPbGeochronology::stage2Complete, &scheme, [this] { add(QStringLiteral("stage2")); },
            Qt::DirectConnection);
    }
    // Shared by the three signals without arguments. It takes the lock itself, so it must not be
    // called with the mutex already held: QMutex is not recursive by default.
    void add(const QString &e)
    {
        QMutexLocker lock(&mutex);
        events << e;
    }
    // Matches whole entries, so a message with the text "finished" is stored as "message:finished"
    // and does not count as the signal.
    int count(const QString &e) const { return events.count(e); }
    // Gives an empty string when nothing was reported, so a comparison fails normally instead of
    // calling last() on an empty list.
    QString lastMessage() const { return messages.isEmpty() ? QString() : messages.last(); }
    // Keeps order and repeats, so comparing the result with a list also catches a signal sent
    // twice, in the wrong order or unexpectedly.
    QStringList signalsOnly() const
    {
        QStringList out;
        for (const QString &e : events)
            if (!e.startsWith(QLatin1String("message:")))
                out << e;
        return out;
    }
};

// The run path of the program: a pool worker, the base's guarded run.
void runOnWorker(UPbGeochronology &scheme)
{
    // The lambda captures this plain pointer by value. The scheme stays owned by the caller and
    // outlives the task, because the function waits for the task before it returns.
    UPbGeochronology *s = &scheme;
    async::handOver(s);
    // Each handOver by the side giving the scheme up is matched by a takeOver on the side
    // receiving it, once towards the task and once back. The hold is a local of the lambda, so it
    // lasts through the run and the second handOver and is released when the lambda returns.
    QFuture<void> run = QtConcurrent::run([s] {
        async::takeOver(s);
        DataProcessor::RunHold hold(s);
        s->runDRSAsync();
        async::handOver(s);
    });
    // Blocks until the task is done. Only then may this thread take the scheme back, and the tests
    // can read the scheme, the session and the recorder without locking.
    run.waitForFinished();
    async::takeOver(s);
}

// Counts the session's channels of all types, to compare the number before and after a repeated
// run.
int channelCount()
{
    return Session().data()->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap()).size();
}

} // namespace

// Each private slot is a test, except init and the slots ending in _data, which supply the rows
// for the slot of the same name. The tests build their own session, so none relies on channels
// left by an earlier one.
class TestUPbRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so the setting is false at
    // the start of all of them, whatever an earlier one stored.
    void init() { QSettings().setValue(QStringLiteral("DRS/CheckSelectionsBeforeCrunch"), false); }

    // The complete successful run. With the PT action set, one call goes through both stages:
    // "finished" comes before "stage2", and "stage1" is not sent at all.
    void ptRunEndsFinishedThenStage2()
    {
        const upbt::Generated g = upbt::generate();
        upbt::buildSession(g);
        UPbGeochronology scheme;
        upbt::configure(scheme);
        scheme.setPTAction(true);
        Recorder rec(scheme);
        runOnWorker(scheme);
        // The joined messages are printed on failure, so the scheme's own error text shows up in
        // the test log.
        QVERIFY2(scheme.finishedSuccessfully(), qPrintable(rec.messages.join(QStringLiteral(" | "))));
        QCOMPARE(rec.lastMessage(), QStringLiteral("Finished!"));
        QCOMPARE(rec.signalsOnly(), (QStringList{"finished", "stage2"}));
        QCOMPARE(rec.progress.last(), 100.0);
        // Checks that each step was reported, not their order. Comparing doubles exactly is fine
        // here because these whole numbers are represented exactly.
        for (double p : {0.0, 5.0, 10.0, 15.0, 25.0, 35.0, 40.0, 45.0, 50.0, 55.0, 60.0, 65.0, 70.0, 80.0, 88.0, 90.0})
            QVERIFY2(rec.progress.contains(p), qPrintable(QString::number(p)));
        // No 208Pb/206Pb or 232Th/238U in the material: no steps for them.
        QVERIFY(!rec.progress.contains(75.0) && !rec.progress.contains(78.0));
        // One name at a time, with the name as failure text, so a failure tells which channel is
        // missing.
        for (const char *name : {"BeamSeconds",
                                 "Mask",
                                 "Pb206_CPS",
                                 "Pb206/U238",
                                 "Pb206/U238 age",
                                 "Pb207/U235",
                                 "Pb208/Th232",
                                 "DC Pb206/U238",
                                 "DC Pb207/U235 age",
                                 "DC Pb207/Pb206",
                                 "DC Pb207/Pb206 age",
                                 "Final Pb206/U238",
                                 "Final Pb206/U238 age",
                                 "Final Pb207/U235",
                                 "Final Pb208/Th232 age",
                                 "Final Pb207/Pb206",
                                 "Final Pb207/Pb206 age",
                                 "DC U238/Pb206",
                                 "Final U238/Pb206",
                                 "Raw U/Th",
                                 "Final U/Th",
                                 "Approx_U_PPM",
                                 "Approx_Th_PPM",
                                 "Approx_Pb_PPM"})
            QVERIFY2(upbt::exists(QString::fromLatin1(name)), name);
        QVERIFY(!upbt::exists(QStringLiteral("Pb208/Pb206")) && !upbt::exists(QStringLiteral("DC Th232/U238")));
        // The CPS channels are looked up as intermediate and the Final ones as output, so these
        // lines also check the type each was stored under.
        const auto cps = Session().data()->timeSeries(QStringLiteral("U238_CPS"), TimeSeriesData::tsIntermediate);
        QCOMPARE(cps->property("Units").toString(), QStringLiteral("CPS"));
        QCOMPARE(cps->property("DRSType").toString(), QStringLiteral("BaselineSubtracted"));
        QCOMPARE(cps->property("DRS").toString(), QStringLiteral("U-Pb Geochronology"));
        QCOMPARE(Session()
                     .data()
                     ->timeSeries(QStringLiteral("Final Pb206/U238"), TimeSeriesData::tsOutput)
                     ->property("DRS")
                     .toString(),
                 QStringLiteral("U-Pb Geochronology"));

        // Records: per-selection data, the extended profile and the fit.
        const auto map = scheme.downholeMap();
        for (auto r : {UPbGeochronology::Pb206_U238, UPbGeochronology::Pb207_U235, UPbGeochronology::Pb208_Th232}) {
            // The default generated data gives 12 per-selection entries for each of the three
            // ratios. A change to the default plan may have to be followed here and in the non-PT
            // test.
            QCOMPARE(map[r].selectionData.size(), 12);
            // QCOMPARE on doubles uses a relative tolerance, which shrinks to nothing against 0.0,
            // so the profile has to start at exactly zero.
            QCOMPARE(map[r].meanTime[0], 0.0);
            QVERIFY(!map[r].fitData.is_empty());
        }

        // DC = R ÷ F, F from the record's parameters at the beam seconds.
        const auto &record = map[UPbGeochronology::Pb206_U238];
        // The factor function takes the parameters as an array, so their order must stay param1 to
        // param5.
        const double p[5] = {record.param1, record.param2, record.param3, record.param4, record.param5};
        const arma::vec expected =
            upbt::dataOf(QStringLiteral("Pb206/U238")) /
            upb::analyticFactor(UPbGeochronology::Exponential, p, upbt::dataOf(QStringLiteral("BeamSeconds")));
        const arma::vec dc = upbt::dataOf(QStringLiteral("DC Pb206/U238"));
        // Compares only the samples where the expected quotient is finite, since a relative
        // difference means nothing for the others.
        const arma::uvec finite = arma::find_finite(expected);
        // Keeps the next check from passing on an empty or tiny set of samples.
        QVERIFY(finite.n_elem > 1000);
        QVERIFY(arma::approx_equal(arma::vec(dc.elem(finite)), arma::vec(expected.elem(finite)), "reldiff", 1e-12));

        // Settings hold the records, the session its settings and the citation.
        const QVariantMap settings = scheme.settings();
        // The stored settings must equal the live record field by field, so a fit read back from
        // the settings is the one this run used.
        QCOMPARE(settings.value(QStringLiteral("Pb206_U238")).toMap(), record.toVariantMap());
        QVERIFY(Session().thingsToCite().contains(SessionManager::references.value(SessionManager::Reference(2))));

        // Error correlations for every selection; NaN for baselines.
        ResultsManager *results = Session().results();
        QVERIFY(results->associatedResultNames().contains(QStringLiteral("rho 206Pb/238U v 207Pb/235U")));
        const auto unknown = Session().data()->selectionGroup(upbt::kUnknown)->selections().first();
        const Result rho = results->associatedResult(unknown, QStringLiteral("rho 206Pb/238U v 207Pb/235U"));
        // Noise-free Final ratios are flat within a spot up to rounding.
        QVERIFY(std::isnan(rho.value()) || std::fabs(rho.value()) <= 1.0 + 1e-12);
        // The uncertainty is expected to be this fixed figure, even when the correlation itself is
        // NaN.
        QCOMPARE(rho.uncertainty(), 0.001);
        const auto baseline = Session().data()->selectionGroup(QStringLiteral("Baseline"))->selections().first();
        QVERIFY(
            std::isnan(results->associatedResult(baseline, QStringLiteral("rho 207Pb/206Pb v 238U/206Pb")).value()));
    }

    // The error correlations of a run follow changed channel data and a moved selection; each result is the
    // correlation of the channels' values inside the selection as they are then.
    void errorCorrelationsFollowChangedData()
    {
        const upbt::Generated g = upbt::generate();
        upbt::buildSession(g);
        UPbGeochronology scheme;
        upbt::configure(scheme);
        scheme.setPTAction(true);
        runOnWorker(scheme);
        QVERIFY(scheme.finishedSuccessfully());

        DataManager *data = Session().data();
        ResultsManager *results = Session().results();
        const QString name = QStringLiteral("rho 206Pb/238U v 207Pb/235U");
        // These pointers refer to the session's own channels, so setData further down changes what
        // the results manager reads.
        const auto x = data->timeSeries(QStringLiteral("Final Pb206/U238"), TimeSeriesData::AllTimeSeriesTypes);
        const auto y = data->timeSeries(QStringLiteral("Final Pb207/U235"), TimeSeriesData::AllTimeSeriesTypes);
        const auto spot = data->selectionGroup(upbt::kUnknown)->selections().first();
        // Extracts the spot's values anew at each call, so it follows the channel data and the
        // selection bounds as they are at that moment.
        const auto direct = [&] { return upb::errorCorrelation(*x->extractData(spot), *y->extractData(spot)); };
        // Requests an update for this one spot before reading, so the value compared is the
        // manager's answer after the change and not the one from the run.
        const auto served = [&] {
            results->updateAssociatedResults(QStringList(), QList<QSharedPointer<Selection>>{spot});
            return results->associatedResult(spot, name).value();
        };
        // Two patterns along the run, so that each spot's values correlate to a known, nonzero degree.
        const arma::vec i = arma::regspace<arma::vec>(0.0, double(x->length()) - 1);
        // Two different frequencies, so neither pattern is a multiple of the other and the mix
        // below decides how strongly x and y are related.
        const arma::vec a = arma::sin(i * 0.7), b = arma::cos(i * 1.3);
        // Copies of the run's values. Each round starts again from them, so the patterns do not
        // pile up from one round to the next. The % operator is Armadillo's element-wise product.
        const arma::vec x0 = *x->data(), y0 = *y->data();
        x->setData(arma::vec(x0 % (1 + 0.01 * a)));

        // Starting at 0, the first comparison with before already follows from the 0.05 limit. The
        // real test of change is the second round, where the shared part of the pattern turns from
        // 0.3 to -0.6.
        double before = 0.0;
        for (const double mix : {0.3, -0.6}) {
            y->setData(arma::vec(y0 % (1 + 0.01 * (mix * a + b))));
            const double rho = served();
            QVERIFY(std::isfinite(rho) && std::fabs(rho) > 0.05);
            // Both sides use the same values, so only rounding may separate them.
            QVERIFY(std::fabs(rho - direct()) < 1e-12);
            QVERIFY(rho != before);
            before = rho;
        }
        // A shorter selection over unchanged channels.
        spot->setEndTimestamp((spot->startTimestamp() + spot->endTimestamp()) / 2);
        // The spot now ends at its midpoint: one from 10 to 30 would end at 20. The channels are
        // as in the last round, so a different value can come only from the new bounds.
        const double shorter = served();
        QVERIFY(std::fabs(shorter - direct()) < 1e-12);
        QVERIFY(shorter != before);
    }

    // The PT action is not set here, so the run ends after the first stage with mean profiles but
    // no fits, sends "stage1" instead of "finished", and still counts as successful.
    void nonPTRunStopsAfterTheProfiles()
    {
        const upbt::Generated g = upbt::generate();
        upbt::buildSession(g);
        UPbGeochronology scheme;
        upbt::configure(scheme);
        Recorder rec(scheme);
        runOnWorker(scheme);
        QCOMPARE(rec.lastMessage(), QStringLiteral("Verify downhole fits and continue"));
        QCOMPARE(rec.signalsOnly(), QStringList{"stage1"});
        QVERIFY(scheme.finishedSuccessfully());
        const auto map = scheme.downholeMap();
        QCOMPARE(map[UPbGeochronology::Pb206_U238].selectionData.size(), 12);
        QVERIFY(!map[UPbGeochronology::Pb206_U238].meanData.is_empty());
        // No fit may exist yet. The fits are made further down, one call for each ratio, before
        // the second stage needs them.
        QVERIFY(map[UPbGeochronology::Pb206_U238].fitData.is_empty());
        QVERIFY(upbt::exists(QStringLiteral("Pb206/U238")));
        QVERIFY(Session().data()->channelList(TimeSeriesData::AllTimeSeriesTypes, QStringLiteral("Final")).isEmpty());

        // The second stage on its own, after the user's fits.
        scheme.autoDownholeFit(UPbGeochronology::Pb206_U238);
        scheme.autoDownholeFit(UPbGeochronology::Pb207_U235);
        scheme.autoDownholeFit(UPbGeochronology::Pb208_Th232);
        // Called directly on the test's thread, which is possible because runOnWorker has already
        // taken the scheme back.
        scheme.continueAfterDownholeFit();
        QCOMPARE(rec.lastMessage(), QStringLiteral("Finished!"));
        // The recorder has been collecting since before the first run: "stage1" comes from that
        // run and "finished" from the second stage. Started on its own, the second stage sends no
        // "stage2".
        QCOMPARE(rec.signalsOnly(), (QStringList{"stage1", "finished"}));
        QVERIFY(upbt::exists(QStringLiteral("Final Pb206/U238 age")));
    }

    // Without Pb208: no 208 channels, an empty record, three settings entries, and a second run with
    // the same channel names replaces its channels.
    void without208AndASecondRun()
    {
        upbt::Plan plan;
        plan.pb208 = false;
        upbt::buildSession(upbt::generate(plan));
        UPbGeochronology scheme;
        upbt::configure(scheme);
        scheme.setPTAction(true);
        // The message count before the run marks the place in the log, so entries of earlier tests
        // cannot satisfy the check below.
        const unsigned long mark = MiLog().messageCount();
        runOnWorker(scheme);
        QVERIFY(scheme.finishedSuccessfully());
        QVERIFY(!scheme.calculate208());
        QVERIFY(upbt::entriesSince(mark, LogEntry::leInformation)
                    .contains(QStringLiteral(
                        "U-Pb Geochronology DRS could not find Pb208. 208Pb/232Th channels will not be calculated")));
        QVERIFY(!upbt::exists(QStringLiteral("Pb208/Th232")) && !upbt::exists(QStringLiteral("DC Pb208/Th232")));
        // The record stays in the map with an empty profile instead of being left out, so code
        // that goes through all three ratios still finds it.
        QVERIFY(scheme.downholeMap()[UPbGeochronology::Pb208_Th232].meanData.is_empty());
        const QVariantMap settings = scheme.settings();
        for (const char *key : {"Pb206_U238", "Pb207_U235", "Pb208_Th232"})
            QVERIFY2(settings.value(QString::fromLatin1(key)).toMap().contains(QStringLiteral("param1")), key);
        // Taken after the first run as the number the second one has to reproduce.
        const int count = channelCount();
        QSettings().setValue(QStringLiteral("DRS/ClearBeforeCrunch"), false);
        runOnWorker(scheme);
        // Removed before the checks that follow, because a failing QVERIFY returns from the slot
        // at once and would leave the setting behind for later tests.
        QSettings().remove(QStringLiteral("DRS/ClearBeforeCrunch"));
        QVERIFY(scheme.finishedSuccessfully());
        QCOMPARE(channelCount(), count);
        // An equal count alone could hide a duplicate that made up for a lost channel, so each
        // name must also occur exactly once.
        for (const auto &name : Session().data()->channelList(TimeSeriesData::AllTimeSeriesTypes, QString()))
            QCOMPARE(Session().data()->channelList(TimeSeriesData::AllTimeSeriesTypes, QString()).count(name), 1);
    }

    // The material's 208Pb/206Pb and 232Th/238U: absent or 0 make nothing, NaN or a value make the channels.
    void conditionsC86AndC02_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("present");
        // Whether the channels and their progress steps are expected. The value column is ignored
        // when present is false.
        QTest::addColumn<bool>("made");
        QTest::newRow("absent") << 0.0 << false << false;
        QTest::newRow("0") << 0.0 << true << false;
        // NaN is not equal to 0, so it counts as a value that is there and the channels are made.
        QTest::newRow("NaN") << double(NAN) << true << true;
        QTest::newRow("value") << 0.2 << true << true;
    }

    void conditionsC86AndC02()
    {
        QFETCH(double, value);
        QFETCH(bool, present);
        QFETCH(bool, made);
        upbt::buildSession(upbt::generate());
        // Added after the session is built and before the run, which has to find the values on the
        // material. Both ratios get the same value, so one expected outcome covers both.
        if (present) {
            ReferenceMaterial *rm = Session().RMs()->referenceMaterial(upbt::kReference);
            rm->addResult(QStringLiteral("208Pb/206Pb"), value, 0.0, Result::ratio, true);
            rm->addResult(QStringLiteral("232Th/238U"), value, 0.0, Result::ratio, true);
        }
        UPbGeochronology scheme;
        upbt::configure(scheme);
        scheme.setPTAction(true);
        Recorder rec(scheme);
        runOnWorker(scheme);
        QVERIFY(scheme.finishedSuccessfully());
        // Raw, DC and Final channels must be there together or not at all, so a half-made set
        // fails in either direction.
        for (const char *name :
             {"Pb208/Pb206", "Th232/U238", "DC Pb208/Pb206", "DC Th232/U238", "Final Pb208/Pb206", "Final Th232/U238"})
            QVERIFY2(upbt::exists(QString::fromLatin1(name)) == made, name);
        // The steps 75 and 78 are reported just when the channels are made. The plain run checks
        // the same link for a material without these values.
        QCOMPARE(rec.progress.contains(75.0), made);
        QCOMPARE(rec.progress.contains(78.0), made);
    }

    // Pb207 counts by mass when no channel is named "Pb207_CPS": within 0.1 of 207, or the mass search's failure.
    void pb207ByMass_data()
    {
        QTest::addColumn<double>("mass");
        QTest::addColumn<bool>("succeeds");
        // Distance 0.05 lies inside the 0.1 window and 0.15 outside it, so the two rows sit on
        // either side of the limit.
        QTest::newRow("0.05 from 207") << 207.05 << true;
        QTest::newRow("0.15 from 207") << 207.15 << false;
    }

    void pb207ByMass()
    {
        QFETCH(double, mass);
        QFETCH(bool, succeeds);
        upbt::buildSession(upbt::generate());
        // The input channel is renamed after the session is built, so the search by name finds
        // nothing and the mass property alone decides.
        auto pb207 = Session().data()->timeSeries(QStringLiteral("Pb207"), TimeSeriesData::tsInput);
        pb207->setName(QStringLiteral("Pb207x"));
        pb207->setProperty("Mass", mass);
        UPbGeochronology scheme;
        upbt::configure(scheme);
        scheme.setPTAction(true);
        Recorder rec(scheme);
        runOnWorker(scheme);
        QCOMPARE(scheme.finishedSuccessfully(), succeeds);
        QCOMPARE(upbt::exists(QStringLiteral("Final Pb207/Pb206")), succeeds);
        // Only the start of the message is compared: it shows that the mass search failed, without
        // fixing the rest of its wording.
        if (!succeeds)
            QVERIFY2(rec.lastMessage().startsWith(QStringLiteral("Error: [DataManager::timeSeriesByMass]")),
                     qPrintable(rec.lastMessage()));
    }

    // Every failure of the first stage: its text, "Error: ...", progress 100, the log entry, one finished.
    void firstStageFailures_data()
    {
        // Selects the branch of the test that causes the failure. The text column holds the bare
        // error, because the message and the log entry put different words in front of it.
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("text");
        QTest::newRow("no 206") << "no206"
                                << "A required channel (one or more of 206, 207, 238) is missing.";
        QTest::newRow("235 mode without U235")
            << "mode235"
            << "U isotope selection indicates mass 235, but a channel matching mass 235 was not found.";
        QTest::newRow("empty index channel") << "index"
                                             << "Index channel is empty?";
        QTest::newRow("unknown index channel") << "unknownIndex"
                                               << "[DataManager::timeSeries] no matches for Nope";
        QTest::newRow("empty mask channel") << "maskChannel"
                                            << "Mask channel is empty?";
        QTest::newRow("two baseline groups")
            << "twoBaselines"
            << "More than one baseline selection group was found. Please change your selection group types.";
        QTest::newRow("no baseline group") << "noBaseline"
                                           << "No baseline selections. Please select some baseline selections.";
        QTest::newRow("empty after masking") << "masked"
                                             << "Channel is empty after masking. Please change mask values.";
        QTest::newRow("unknown material")
            << "material"
            << "[ReferenceMaterialManager::referenceMaterial] Nope does not exist as a reference material";
        QTest::newRow("no group of the material")
            << "group"
            << "[DataManager::selectionGroup] requested group 'Z_Lonely' doesn't exist";
        QTest::newRow("nothing to compile")
            << "compile"
            << "There was a problem compiling your downhole data. Please check your settings and try again.";
    }

    void firstStageFailures()
    {
        QFETCH(QString, what);
        QFETCH(QString, text);
        // The groups are kept because one branch removes the baseline group. Each row starts from
        // a session and settings that would run through, then breaks one thing, so the error can
        // have just one cause.
        upbt::Groups groups = upbt::buildSession(upbt::generate());
        DataManager *data = Session().data();
        UPbGeochronology scheme;
        upbt::configure(scheme);
        scheme.setPTAction(true);
        if (what == QLatin1String("no206"))
            data->removeTimeSeries(data->timeSeries(QStringLiteral("Pb206"), TimeSeriesData::tsInput));
        else if (what == QLatin1String("mode235"))
            scheme.setSetting(QStringLiteral("UIsotopeMode"), QStringLiteral("235 only"));
        else if (what == QLatin1String("index"))
            scheme.setSetting(QStringLiteral("IndexChannel"), QString());
        else if (what == QLatin1String("unknownIndex"))
            scheme.setSetting(QStringLiteral("IndexChannel"), QStringLiteral("Nope"));
        else if (what == QLatin1String("maskChannel"))
            scheme.setSetting(QStringLiteral("MaskChannel"), QString());
        else if (what == QLatin1String("laserMask"))
            scheme.setSetting(QStringLiteral("MaskMethod"), QStringLiteral("Laser LOG"));
        else if (what == QLatin1String("twoBaselines"))
            data->createSelectionGroup(QStringLiteral("Baseline 2"), SelectionGroup::sgBaseline);
        else if (what == QLatin1String("noBaseline"))
            data->removeSelectionGroup(groups.baseline);
        else if (what == QLatin1String("masked"))
            scheme.setSetting(QStringLiteral("MaskCutoff"), 1e12);
        else if (what == QLatin1String("material"))
            scheme.setSetting(QStringLiteral("ReferenceMaterial"), QStringLiteral("Nope"));
        else if (what == QLatin1String("group")) {
            // Defines the material without creating a selection group of that name, so the
            // material is found and the look-up of its group fails.
            upbt::setReferenceMaterial(600.0, QString(), QStringLiteral("Z_Lonely"));
            scheme.setSetting(QStringLiteral("ReferenceMaterial"), QStringLiteral("Z_Lonely"));
        } else if (what == QLatin1String("compile")) {
            // Here the group does exist but holds no selections. The run gets past the look-up
            // that stops "Z_Lonely" and fails later, when there is nothing to compile.
            upbt::setReferenceMaterial(600.0, QString(), QStringLiteral("Z_Empty"));
            data->createSelectionGroup(QStringLiteral("Z_Empty"), SelectionGroup::sgReferenceMaterial);
            scheme.setSetting(QStringLiteral("ReferenceMaterial"), QStringLiteral("Z_Empty"));
        }
        // The recorder and the log mark come after the breaking step, so whatever that step
        // reports is not taken for output of the run.
        Recorder rec(scheme);
        const unsigned long mark = MiLog().messageCount();
        runOnWorker(scheme);
        QCOMPARE(rec.lastMessage(), QStringLiteral("Error: ") + text);
        QCOMPARE(rec.progress.last(), 100.0);
        // A failed first stage still sends "finished" exactly once but neither stage signal.
        // Listeners therefore cannot tell success from "finished" alone and must ask
        // finishedSuccessfully.
        QCOMPARE(rec.count(QStringLiteral("finished")), 1);
        QCOMPARE(rec.count(QStringLiteral("stage1")) + rec.count(QStringLiteral("stage2")), 0);
        QVERIFY(!scheme.finishedSuccessfully());
        QVERIFY(upbt::entriesSince(mark, LogEntry::leError)
                    .contains(QStringLiteral("The U-Pb Geochronology DRS ended with the following error message: ") +
                              text));
        // This row also leaves an information entry about the missing isotope, besides the error
        // itself.
        if (what == QLatin1String("mode235"))
            QVERIFY(upbt::entriesSince(mark, LogEntry::leInformation)
                        .contains(QStringLiteral("U-Pb Geochron DRS could not find U235.")));
    }

    // A failed second stage keeps "Error: ..." and reports failure; the next good run reports success.
    void failedSecondStageReportsFailure()
    {
        upbt::buildSession(upbt::generate());
        // The second argument names the accepted value that the material lacks. The first stage
        // does not miss it, so the error appears in the second.
        upbt::setReferenceMaterial(600.0, QStringLiteral("207Pb/206Pb"));
        UPbGeochronology scheme;
        upbt::configure(scheme);
        scheme.setPTAction(true);
        Recorder rec(scheme);
        runOnWorker(scheme);
        QVERIFY(!scheme.finishedSuccessfully());
        const QString text =
            QStringLiteral("There is no result named \"207Pb/206Pb\" for reference material Z_Test600.");
        QCOMPARE(rec.lastMessage(), QStringLiteral("Error: ") + text);
        QVERIFY(!rec.messages.contains(QStringLiteral("Finished!")));
        QCOMPARE(rec.progress.last(), 100.0);
        // Unlike a failure in the first stage, this one is still followed by "stage2", so that
        // signal does not mean success either.
        QCOMPARE(rec.signalsOnly(), (QStringList{"finished", "stage2"}));
        // Steps 3 to 8 went through; steps 17 and 18 still ran.
        QVERIFY(upbt::exists(QStringLiteral("Final Pb206/U238")) && upbt::exists(QStringLiteral("Final Pb207/U235")));
        QVERIFY(!upbt::exists(QStringLiteral("Final Pb207/Pb206")) &&
                !upbt::exists(QStringLiteral("Final U238/Pb206")));
        QVERIFY(scheme.settings().contains(QStringLiteral("Pb207_U235")));

        // The material is complete again while the scheme is the same object, so the next run has
        // to clear the failure left by the previous one.
        upbt::setReferenceMaterial(600.0);
        runOnWorker(scheme);
        QVERIFY(scheme.finishedSuccessfully());
        QCOMPARE(rec.lastMessage(), QStringLiteral("Finished!"));

        // A lone second stage too: false after a failure, true after a good one.
        upbt::setReferenceMaterial(600.0, QStringLiteral("207Pb/206Pb"));
        // Works on the fits left by the good run. The state was success just before, so false here
        // shows that the second stage sets the outcome itself; the repeat below shows the way back
        // to true.
        scheme.continueAfterDownholeFit();
        QVERIFY(!scheme.finishedSuccessfully());
        upbt::setReferenceMaterial(600.0);
        scheme.continueAfterDownholeFit();
        QVERIFY(scheme.finishedSuccessfully());
    }

    // A missing accepted value for one U-Pb ratio only skips its Final channels.
    void missingAcceptedValueSkipsItsRatio()
    {
        upbt::buildSession(upbt::generate());
        // The same kind of gap as in the test above, but for a ratio whose absence first gives
        // just a warning.
        upbt::setReferenceMaterial(600.0, QStringLiteral("207Pb/235U"));
        UPbGeochronology scheme;
        upbt::configure(scheme);
        scheme.setPTAction(true);
        Recorder rec(scheme);
        const unsigned long mark = MiLog().messageCount();
        runOnWorker(scheme);
        QVERIFY(upbt::entriesSince(mark, LogEntry::leWarning)
                    .contains(QStringLiteral("Could not get reference material value for Pb207/U235")));
        // 207Pb/206Pb has an accepted value of its own, so its Final channel is made although the
        // one for 207Pb/235U is not.
        QVERIFY(!upbt::exists(QStringLiteral("Final Pb207/U235")));
        QVERIFY(upbt::exists(QStringLiteral("Final Pb207/Pb206")));
        // The second propagation call then fails on its look-up and ends the stage.
        QCOMPARE(rec.lastMessage(), QStringLiteral("Error: [DataManager::timeSeries] no matches for Final Pb207/U235"));
        QVERIFY(!scheme.finishedSuccessfully());
    }

    // Unknowns with more 207Pb per 206Pb than common lead: their 207Pb correction line meets concordia
    // nowhere; their corrected figures are blank and the run names them, the references' are kept.
    void pb207LineMissingConcordia()
    {
        upbt::Generated g = upbt::generate();
        // Assumes that all spots have the same number of samples and lie one after another in the
        // order of g.spots. With 100 samples per spot, spot 3 covers samples 300 to 399; subvec
        // includes both ends, hence the -1.
        const int perSpot = int(g.time.n_elem) / g.spots.size();
        for (int s = 0; s < g.spots.size(); ++s)
            if (!g.spots.at(s).reference)
                g.counts[QStringLiteral("Pb207")].subvec(s * perSpot, (s + 1) * perSpot - 1) *= 16.0;
        // Built after the counts were raised, since the session takes its data from g.
        const upbt::Groups groups = upbt::buildSession(g);
        UPbGeochronology scheme;
        upbt::configure(scheme);
        scheme.setSetting(QStringLiteral("CommonLeadCorrection"), QStringLiteral("207Pb"));
        scheme.setPTAction(true);
        Recorder rec(scheme);
        const unsigned long mark = MiLog().messageCount();
        runOnWorker(scheme);
        QVERIFY(scheme.finishedSuccessfully());

        // The expected list follows the order of the group's selections and writes each as "name
        // (group)", so the order matters for the text compared below.
        QStringList missed;
        for (const auto &s : groups.unknown->selections())
            missed << QStringLiteral("%1 (%2)").arg(s->name(), upbt::kUnknown);
        // The text comes from the scheme's own function, so the line after it fixes the opening
        // words and the count of 10 separately. Otherwise a change in that function would pass
        // unnoticed.
        const QString text = UPbGeochronology::missedConcordiaText(missed);
        QVERIFY(text.startsWith(QStringLiteral("207Pb correction: the common-lead line of 10 selection(s) meets "
                                               "concordia nowhere between 0 and 4.6 Ga")));
        // The log entry carries the bare text, while the message shown to the user has "Warning: "
        // in front.
        QVERIFY(upbt::entriesSince(mark, LogEntry::leWarning).contains(text));
        QVERIFY(rec.messages.contains(QStringLiteral("Warning: ") + text));
        const auto result = [](const QSharedPointer<Selection> &s, const char *name) {
            return Session().results()->value(
                s, Session().data()->timeSeries(QLatin1String(name), TimeSeriesData::AllTimeSeriesTypes));
        };
        // The uncorrected ratio must stay finite while the corrected figures are NaN, which shows
        // that the blanks come from the correction and not from missing data.
        for (const auto &s : groups.unknown->selections()) {
            QVERIFY(std::isfinite(result(s, "Final Pb206/U238")));
            for (const char *name :
                 {"f206", "Final Pb206/U238 Pbc", "Final Pb207/U235 Pbc", "Final Pb206/U238 Pbc age"})
                QVERIFY2(std::isnan(result(s, name)), name);
        }
        // The counts of the reference spots were not raised, so their correction works. A NaN in
        // f206 would fail too, because NaN >= 0.0 is false.
        for (const auto &s : groups.reference->selections()) {
            QVERIFY(std::isfinite(result(s, "Final Pb206/U238 Pbc")));
            QVERIFY(result(s, "f206") >= 0.0);
        }
    }

    // Reference material without Th: the U/Th block stops after "Raw U/Th", the Pb block goes on.
    void concentrationBlocks()
    {
        upbt::buildSession(upbt::generate());
        // A material without its Th value affects just the U/Th block, which reports a warning, so
        // the run as a whole still succeeds.
        upbt::setReferenceMaterial(600.0, QStringLiteral("Th"));
        UPbGeochronology scheme;
        upbt::configure(scheme);
        scheme.setPTAction(true);
        const unsigned long mark = MiLog().messageCount();
        runOnWorker(scheme);
        QVERIFY(scheme.finishedSuccessfully());
        QVERIFY(upbt::entriesSince(mark, LogEntry::leWarning)
                    .contains(QStringLiteral(
                        "Couldn't calculate U/Th: There is no result named \"Th\" for reference material Z_Test600.")));
        QVERIFY(upbt::exists(QStringLiteral("Raw U/Th")));
        QVERIFY(!upbt::exists(QStringLiteral("Final U/Th")) && !upbt::exists(QStringLiteral("Approx_U_PPM")));
        QVERIFY(upbt::exists(QStringLiteral("Approx_Pb_PPM")));
        // The reference selections give the material's Pb (500 U and 50 Pb µg/g).
        const auto rmSel = Session().data()->selectionGroup(upbt::kReference)->selections().at(3);
        // The selection taken above is the fourth of the group, so the plan must keep at least
        // four reference spots.
        const auto pb = Session().data()->timeSeries(QStringLiteral("Approx_Pb_PPM"), TimeSeriesData::tsOutput);
        // A relative limit of 2 %: with 50 µg/g accepted, a value between 49 and 51 passes.
        QVERIFY(std::fabs(Session().results()->value(rmSel, pb) / 50.0 - 1.0) < 0.02);
    }

    // 20 runs while another thread keeps setting and reading settings.
    void settingsWhileRunning()
    {
        // Ten spots, 8 references and 2 unknowns, make up the data that all 20 runs process.
        upbt::Plan plan;
        plan.references = 8;
        plan.unknowns = 2;
        upbt::buildSession(upbt::generate(plan));
        UPbGeochronology scheme;
        upbt::configure(scheme);
        scheme.setPTAction(true);
        // Both flags are used by the two threads at once, so they must be atomic: stop goes from
        // the test to the writer and rounds comes back.
        std::atomic<bool> stop{false};
        std::atomic<int> rounds{0};
        // The thread uses locals by reference and must be joined before they go away. No QVERIFY
        // or QCOMPARE may stand between here and the join: a failing one returns from the slot,
        // and destroying a joinable std::thread ends the program.
        std::thread writer([&] {
            while (!stop) {
                // Alternates between 2000000 and 2000001, so each write really changes the stored
                // value while a run may be reading it.
                scheme.setSetting(QStringLiteral("UIsotopeCutoff"), 2000000.0 + (rounds % 2));
                scheme.setSetting(QStringLiteral("Hammer"), rounds.load());
                // Takes the whole map while runs are in progress. A map without the reference
                // material ends the loop early.
                const QVariantMap copy = scheme.settings();
                if (!copy.contains(QStringLiteral("ReferenceMaterial")))
                    break;
                ++rounds;
            }
        });
        // Successes are counted and compared after the join, for the reason given at the thread.
        int good = 0;
        for (int i = 0; i < 20; ++i) {
            runOnWorker(scheme);
            good += scheme.finishedSuccessfully() ? 1 : 0;
        }
        // The writer looks at stop once per round, so join waits for the current round to end.
        // After it, the counters no longer change.
        stop = true;
        writer.join();
        QCOMPARE(good, 20);
        // Shows that the writer completed at least one round; without that, the 20 good runs would
        // say nothing about concurrent access.
        QVERIFY(rounds > 0);
    }
};

// Q_OBJECT is used in a .cpp file, so the generated moc source has to be included at the end, once
// the class is fully defined.
MIRELO_TEST(TestUPbRun)
#include "tst_upbrun.moc"
