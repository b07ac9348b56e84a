/*
 * Exercises ResultsManager as the cache between selections, channels and their results. A look-up
 * computes on a miss and otherwise serves the stored Result, so many tests change channel data or
 * a stored Result directly and then watch which calls make the change visible. Further tests cover
 * what computation and the follow-up steps add to a result: units, detection limits, excess error,
 * reference-material uncertainty, associated results and group statistics with a cache of their
 * own. The last ones compare parallel with sequential updates and run several operations at once.
 * Each test has its own SessionFixture, whose manager holds the state shared by the calls.
 */
#include "helpers/notanumber.h"
#include "relativeclose.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "resultsfixture.h"
#include "testregistry.h"
#include "thrownmessage.h"

#include <QJsonDocument>
#include <QUuid>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>

namespace {

using SelectionList = QList<QSharedPointer<Selection>>;
using ChannelList = QList<QSharedPointer<TimeSeriesData>>;

// setProperty is not virtual in QObject, so the cast selects QObject's own version with a plain
// char name regardless of what the channel class declares under that name.
void setProp(const ChannelPtr &channel, const char *name, const QVariant &value)
{
    static_cast<QObject *>(channel.data())->setProperty(name, value);
}

} // namespace

class TestResultsManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pins the full signatures, not just the names, since callers that go through the meta-object
    // pick an overload by its text.
    void metaObjectOrder()
    {
        const QMetaObject &mo = ResultsManager::staticMetaObject;
        QStringList signatures;
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
            signatures << QString::fromLatin1(mo.method(i).methodSignature());
        // Spelled with the space between closing brackets because the strings must equal the form
        // moc records, character for character.
        const QString sels = QStringLiteral("QList<QSharedPointer<Selection> >");
        const QString groups = QStringLiteral("QList<QSharedPointer<SelectionGroup> >");
        const QString chans = QStringLiteral("QList<QSharedPointer<TimeSeriesData> >");
        const QString pair = QStringLiteral("QSharedPointer<Selection>,QSharedPointer<TimeSeriesData>");
        const QStringList expected = {"updateStart()",
                                      "updateFinished()",
                                      "setEnabled(bool)",
                                      "clear()",
                                      "update(" + sels + "," + chans + ")",
                                      "update(" + sels + ")",
                                      "update()",
                                      "update(" + groups + "," + chans + ")",
                                      "update(" + groups + ")",
                                      "propagateErrors(" + groups + "," + chans +
                                          ",QSharedPointer<TimeSeriesData>,QString)",
                                      "addRefMatUncertsInQuad(" + groups + "," + chans + ")",
                                      "addRefMatUncertsInQuad(" + groups + ")",
                                      "addRefMatUncertsInQuad()",
                                      "addRefMatUncertsInQuad(" + sels + "," + chans + ")",
                                      "computeResult(" + pair + ")",
                                      "read(QJsonObject)",
                                      "write(QJsonObject&)",
                                      "result(" + pair + ")",
                                      "value(" + pair + ")",
                                      "uncertainty(" + pair + ")",
                                      "groupMean(QSharedPointer<SelectionGroup>,QSharedPointer<TimeSeriesData>)",
                                      "isEnabled()"};
        QCOMPARE(signatures, expected);
        // The method is listed for the meta-object but must stay private to C++ callers.
        QCOMPARE(mo.method(mo.indexOfMethod(("computeResult(" + pair + ")").toLatin1())).access(),
                 QMetaMethod::Private);
    }

    // Each step changes the first point, shows that the old figure is still served, and then shows
    // one way of refreshing it: update, pruneChannel or clear.
    void cachedUntilUpdateClearOrPrune()
    {
        SessionFixture f;
        ResultsManager *results = f.results();
        const GroupPtr g = f.group(QStringLiteral("G"), SelectionGroup::sgSample);
        // Covers the first four points, so the initial mean is (1 + 2 + 3 + 4) / 4 = 2.5.
        const SelectionPtr s = f.selection(g, -0.5, 3.5);
        const ChannelPtr t = f.channel(QStringLiteral("Sr88"), {1, 2, 3, 4, 5, 6});
        Result first = results->result(s, t);
        QCOMPARE(first.value(), 2.5);
        QCOMPARE(first.numFinitePoints(), 4);
        QVERIFY(first.name().isEmpty());

        // Data changed behind the cache's back: the cached figure is served until something refreshes it.
        const auto poke = [&t](double x) { (*t->data())[0] = x; };
        // Writing through the data pointer bypasses setData, so the manager has no sign of the
        // change.
        poke(101);
        QCOMPARE(results->result(s, t).value(), 2.5);
        QCOMPARE(results->value(s, t), 2.5);
        results->update(SelectionList{s}, ChannelList{t});
        // (101 + 2 + 3 + 4) / 4 = 27.5.
        QCOMPARE(results->result(s, t).value(), 27.5);

        poke(201);
        QCOMPARE(results->result(s, t).value(), 27.5);
        // Pruning drops the channel's entries without computing anything; the look-up that follows
        // is a miss and gives 210 / 4 = 52.5.
        results->pruneChannel(QStringLiteral("Sr88"));
        QCOMPARE(results->result(s, t).value(), 52.5);

        poke(301);
        // result_ptr reads the same cache as result, and after clear it computes on a miss in the
        // same way, giving 310 / 4 = 77.5.
        QCOMPARE(results->result_ptr(s, t)->value(), 52.5);
        results->clear();
        QCOMPARE(results->result_ptr(s, t)->value(), 77.5);
    }

    void nullArguments()
    {
        SessionFixture f;
        ResultsManager *results = f.results();
        const ChannelPtr t = f.channel(QStringLiteral("Sr88"), {1, 2});
        // The two look-ups have separate texts, and each is compared in full.
        QCOMPARE(thrownMessage([&] { results->result(SelectionPtr(), t); }),
                 QStringLiteral("[ResultsManager] Attempted to get a result with a null selection or time series "
                                "object."));
        QCOMPARE(thrownMessage([&] { results->result_ptr(SelectionPtr(), t); }),
                 QStringLiteral("[ResultsManager] Attempted to get a result with a null selection or time serires "
                                "object."));
    }

    void unitsFromTheChannel_data()
    {
        QTest::addColumn<QVariant>("units");
        QTest::addColumn<int>("expected");
        // The micro sign is written as an escape so that the test does not depend on the encoding
        // of the source file.
        QTest::newRow("micrograms per gram") << QVariant(QStringLiteral("\u00b5g.g-1")) << int(Result::ppm);
        QTest::newRow("ppm") << QVariant(QStringLiteral("ppm")) << int(Result::ppm);
        QTest::newRow("other text") << QVariant(QStringLiteral("mg/kg")) << int(Result::unknown);
        // An invalid QVariant stands for a channel on which the property is not set at all; the
        // test skips setProp for it.
        QTest::newRow("absent") << QVariant() << int(Result::unknown);
    }

    void unitsFromTheChannel()
    {
        QFETCH(QVariant, units);
        QFETCH(int, expected);
        SessionFixture f;
        const GroupPtr g = f.group(QStringLiteral("G"), SelectionGroup::sgSample);
        const SelectionPtr s = f.selection(g, -0.5, 1.5);
        const ChannelPtr t = f.channel(QStringLiteral("Sr88"), {1, 2});
        if (units.isValid())
            setProp(t, "Units", units);
        QCOMPARE(int(f.results()->result(s, t).units()), expected);
    }

    // A missing input channel is a failure of the whole computation, stored as NaN with zero counts.
    void failedComputationIsStoredAsNaN()
    {
        // The element, mass, baseline and sensitivity are all in place, so computation goes as far
        // as the detection limits, which need an input channel for Pb206. The session has none.
        SessionFixture f;
        const GroupPtr g = f.group(QStringLiteral("G"), SelectionGroup::sgSample);
        const SelectionPtr s = f.selection(g, -0.5, 1.5);
        const ChannelPtr t = f.channel(QStringLiteral("Pb206_ppm"), {1, 2});
        setProp(t, "Element", QStringLiteral("Pb"));
        setProp(t, "Mass", 206);
        f.group(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
        f.selection(f.data()->selectionGroup(QStringLiteral("Baseline")), -0.5, 1.5);
        s->setProperty(QStringLiteral("External Sensitivity Pb206"), 10.0);
        const Result r = f.results()->result(s, t);
        // The selection has two good points with a mean of 1.5, yet the failure voids the value as
        // well and not just the limits.
        QVERIFY(std::isnan(r.value()));
        QVERIFY(std::isnan(r.uncertainty()));
        QCOMPARE(r.noOfPoints(), 0);
        QCOMPARE(r.numFinitePoints(), 0);
    }

    // A look-up while disabled stores a default result, and that entry outlives the disabled
    // period.
    void disabledManagerCachesADefault()
    {
        SessionFixture f;
        ResultsManager *results = f.results();
        const GroupPtr g = f.group(QStringLiteral("G"), SelectionGroup::sgSample);
        const SelectionPtr s = f.selection(g, -0.5, 1.5);
        const ChannelPtr t = f.channel(QStringLiteral("Out"), {4, 6}, TimeSeriesData::tsOutput);
        // With a reference-material uncertainty the miss would otherwise come back to itself.
        setProp(t, "Reference Material uncertainty", 0.01);
        results->setEnabled(false);
        QVERIFY(!results->isEnabled());
        // Zero, not the mean of 5, because nothing is computed.
        QCOMPARE(results->result(s, t).value(), 0.0);
        QCOMPARE(results->result_ptr(s, t)->noOfPoints(), 0);
        results->setEnabled(true);
        // Enabling does not drop the stored default; it takes an explicit update to replace it.
        QCOMPARE(results->result(s, t).value(), 0.0);
        results->update(SelectionList{s}, ChannelList{t});
        QCOMPARE(results->result(s, t).value(), 5.0);
    }

    // Two rules of update: concentration channels are passed over for baseline selections, and
    // refreshing a component also refreshes the selection it is linked to.
    void updateSkipsBaselineConcentrationsAndFollowsLinks()
    {
        SessionFixture f;
        ResultsManager *results = f.results();
        const GroupPtr baseline = f.group(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
        const SelectionPtr b = f.selection(baseline, -0.5, 1.5);
        const ChannelPtr ppm = f.channel(QStringLiteral("Sr88_ppm"), {1, 2});
        const ChannelPtr plain = f.channel(QStringLiteral("Sr88"), {1, 2});
        QSignalSpy start(results, &ResultsManager::updateStart);
        QSignalSpy finish(results, &ResultsManager::updateFinished);
        results->update(SelectionList{b}, ChannelList{ppm, plain});
        // One pair of signals for the whole call, however many channels it covers or skips.
        QCOMPARE(start.count(), 1);
        QCOMPARE(finish.count(), 1);
        // The skipped channel's poked value shows through the look-up's own computation.
        (*ppm->data())[0] = 11;
        (*plain->data())[0] = 11;
        // Nothing was stored for this pair, so the look-up computes with the changed point: (11 +
        // 2) / 2 = 6.5. The plain channel was stored by update and still shows (1 + 2) / 2 = 1.5.
        QCOMPARE(results->result(b, ppm).value(), 6.5);
        QCOMPARE(results->result(b, plain).value(), 1.5);

        const GroupPtr g = f.group(QStringLiteral("G"), SelectionGroup::sgSample);
        const SelectionPtr part = f.selection(g, -0.5, 0.5);
        const SelectionPtr whole = f.selection(g, -0.5, 1.5);
        part->setLinkedSelection(whole);
        // Stores the figure for the whole, 6.5, so that the check below can tell a refreshed entry
        // from a first computation.
        results->result(whole, plain);
        (*plain->data())[1] = 13;
        results->update(SelectionList{part}, ChannelList{plain});
        // Only the component was passed to update, yet the whole now gives (11 + 13) / 2 = 12.
        QCOMPARE(results->result(whole, plain).value(), 12.0);
    }

    // The scale behind these limits is sensitivity times relative yield, 1000 * 0.5 = 500. The
    // baseline used is the next one after the selection, or the last one when none follows.
    void limitsOfDetection()
    {
        SessionFixture f;
        ResultsManager *results = f.results();
        // Input channel: constant baseline at 100..199 s, alternating 90/110 at 300..399 s.
        arma::vec sr(400, arma::fill::value(100.0));
        // Alternating 90 and 110 keeps the mean at 100 and gives a standard deviation of 10 *
        // sqrt(100 / 99) = 10.05038 over the 100 points.
        for (int i = 300; i < 400; ++i)
            sr[i] = i % 2 ? 110.0 : 90.0;
        const ChannelPtr input = f.channel(QStringLiteral("Sr88"), sr);
        // The Pettke limit works in counts, so it needs the dwell time: at 100 counts per second
        // and 0.01 s each point holds one count.
        input->setDwellTimeInMSecs(10.0);
        const ChannelPtr ppm =
            f.channel(QStringLiteral("Sr88_ppm"), arma::vec(600, arma::fill::value(5.0)), TimeSeriesData::tsOutput);
        // Element and mass together lead to the input channel Sr88 and to the sensitivity property
        // named after it.
        setProp(ppm, "Element", QStringLiteral("Sr"));
        setProp(ppm, "Mass", 88);
        const ChannelPtr yield = f.channel(QStringLiteral("RelativeYield"), arma::vec(600, arma::fill::value(0.5)),
                                           TimeSeriesData::tsIntermediate);

        const GroupPtr baseline = f.group(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
        f.selection(baseline, 99.5, 199.5);
        f.selection(baseline, 299.5, 399.5);
        const GroupPtr sample = f.group(QStringLiteral("Sample"), SelectionGroup::sgSample);
        const SelectionPtr before = f.selection(sample, -0.5, 49.5);
        // The constant baseline is nearer, but the alternating one comes next in time and is the
        // one used, as the non-zero deviation in its limits shows.
        const SelectionPtr between = f.selection(sample, 199.5, 249.5);
        const SelectionPtr after = f.selection(sample, 499.5, 549.5);
        // Left without a sensitivity on purpose; the loop below covers only the other three.
        const SelectionPtr none = f.selection(sample, 549.5, 599.5);
        for (const auto &s : {before, between, after})
            s->setProperty(QStringLiteral("External Sensitivity Sr88"), 1000.0);

        const Result r = results->result(between, ppm);
        QCOMPARE(r.numFinitePoints(), 50);
        // 3 * 10.05038 / 500 * sqrt(1/50 + 1/100) = 0.01044466, with 50 points in the selection
        // and 100 in the baseline. Howell's limit is the same while the deviation is not zero.
        QVERIFY(close(r.LOD_Longerich(), 0.01044466));
        QVERIFY(close(r.LOD_Howell(), 0.01044466));
        // The selection would hold 100 * 0.01 * 50 = 50 background counts. (3.29 * sqrt(50 * (1 +
        // 50/100)) + 2.71) / (50 * 0.01 * 500) = 31.20224 / 250 = 0.1248089.
        QVERIFY(close(r.LOD_Pettke(), 0.1248089));
        // After every baseline selection: the last one.
        QVERIFY(close(results->result(after, ppm).LOD_Longerich(), 0.01044466));
        // Before the alternating one: the constant baseline, where Howell puts 7 for the deviation.
        const Result constant = results->result(before, ppm);
        QCOMPARE(constant.LOD_Longerich(), 0.0);
        // 3 * 7 / 500 * sqrt(0.03) = 0.007274613, where Longerich gives 0 because the deviation is
        // 0.
        QVERIFY(close(constant.LOD_Howell(), 0.007274613));
        // No sensitivity: infinite limits.
        const Result unset = results->result(none, ppm);
        // Infinity, not NaN or 0, so that no measured value can count as above the limit.
        QCOMPARE(unset.LOD_Longerich(), kInf);
        QCOMPARE(unset.LOD_Howell(), kInf);
        QCOMPARE(unset.LOD_Pettke(), kInf);
        // A channel without "ppm" in its name gets no computed limits, even with a sensitivity: infinite
        // ones, whether its result was made before the sensitivity was stored or after (a reopened session).
        const ChannelPtr counts = f.channel(QStringLiteral("Sr88_cps"), arma::vec(600, arma::fill::ones));
        setProp(counts, "Element", QStringLiteral("Sr"));
        setProp(counts, "Mass", 88);
        QCOMPARE(results->result(between, counts).LOD_Longerich(), kInf);
        QCOMPARE(results->result(between, counts).LOD_Pettke(), kInf);
        QCOMPARE(results->result(between, yield).LOD_Longerich(), kInf);

        // Without a relative yield the scale is the sensitivity alone.
        f.data()->removeTimeSeries(yield);
        // The stored result still carries the limits made with the yield, so it has to be
        // refreshed after the channel is removed.
        results->update(SelectionList{between}, ChannelList{ppm});
        const Result plain = results->result(between, ppm);
        // The scale doubles from 500 to 1000, so both limits are half of what they were.
        QVERIFY(close(plain.LOD_Longerich(), 0.005222330));
        QVERIFY(close(plain.LOD_Pettke(), 0.06240447));
    }

    // Looking up the output channel also works on its associated channel: the excess is applied
    // there first, and the growth of that uncertainty is then carried over to the output.
    void excessErrorOfAnAssociatedChannel()
    {
        SessionFixture f;
        ResultsManager *results = f.results();
        const GroupPtr g = f.group(QStringLiteral("G"), SelectionGroup::sgSample);
        const SelectionPtr s = f.selection(g, -0.5, 3.5);
        const ChannelPtr index = f.channel(QStringLiteral("Index"), {1, 1, 1, 1});
        *results->result_ptr(s, index) = Result(0.5, 0.02, 4, 0, 4, kNaN); // 2SE 0.01
        const ChannelPtr out = f.channel(QStringLiteral("Out"), pointsWith(3.0, 0.08, 4), TimeSeriesData::tsOutput);
        setProp(out, "Excess error associated channel", QStringLiteral("Index"));
        setProp(out, "Excess error %1s", 0.02);

        // Must come before the look-up of the index channel below, because computing the output is
        // what writes the propagated figure into the index channel's stored result.
        const Result r = results->result(s, out);
        QVERIFY(close(r.uncertaintyAs2SE(), 0.04));
        // The index 2SE grows from 0.01 to 2 * sqrt((0.5 * 0.02)^2 + 0.005^2) = 0.02236068, a
        // factor of 2.236068, and 0.04 times that factor is 0.08944272.
        QVERIFY(close(r.propagatedUncertainty(), 0.08944272));
        QVERIFY(close(results->result(s, index).propagatedUncertainty(), 0.02236068));

        // A channel that names itself carries the excess on its own figures (and does not recurse).
        const ChannelPtr self = f.channel(QStringLiteral("Self"), pointsWith(0.5, 0.02, 4));
        setProp(self, "Excess error associated channel", QStringLiteral("Self"));
        setProp(self, "Excess error %1s", 0.02);
        // The same arithmetic as for the index channel, applied to the channel's own value of 0.5
        // and 2SE of 0.01.
        QVERIFY(close(results->result(s, self).propagatedUncertainty(), 0.02236068));

        // A missing associated channel leaves no propagated uncertainty.
        setProp(out, "Excess error associated channel", QStringLiteral("Gone"));
        // The associated name is read during computation, so the stored result has to be refreshed
        // before the change counts.
        results->update(SelectionList{s}, ChannelList{out});
        QVERIFY(!results->result(s, out).hasPropagatedUncertainty());
    }

    // Adds the reference material's relative uncertainty to the results in quadrature. The stored
    // results are overwritten with known figures first, so the expected totals do not depend on
    // the channel data.
    void referenceMaterialUncertainties()
    {
        SessionFixture f;
        ResultsManager *results = f.results();
        const GroupPtr a = f.group(QStringLiteral("A"), SelectionGroup::sgReferenceMaterial);
        const GroupPtr b = f.group(QStringLiteral("B"), SelectionGroup::sgSample);
        // Belongs to the reference material that the channels name, and so must not receive that
        // material's uncertainty.
        const SelectionPtr own = f.selection(a, -0.5, 1.5);
        const SelectionPtr plain = f.selection(b, -0.5, 1.5);
        const SelectionPtr propagated = f.selection(b, 1.5, 3.5);
        const SelectionPtr zero = f.selection(b, 3.5, 5.5);
        const SelectionPtr nan = f.selection(b, 5.5, 7.5);
        const ChannelPtr out =
            f.channel(QStringLiteral("Out"), arma::vec(8, arma::fill::ones), TimeSeriesData::tsOutput);
        const ChannelPtr mid =
            f.channel(QStringLiteral("Mid"), arma::vec(8, arma::fill::ones), TimeSeriesData::tsIntermediate);
        for (const auto &c : {out, mid}) {
            // A relative figure: 0.01 of a value of 10 is 0.1.
            setProp(c, "Reference Material uncertainty", 0.01);
            setProp(c, "Reference Material", QStringLiteral("A"));
            *results->result_ptr(own, c) = Result(10, 0.2, 4, 0, 4, kNaN);
            *results->result_ptr(plain, c) = Result(10, 0.2, 4, 0, 4, kNaN);
            Result *p = results->result_ptr(propagated, c);
            *p = Result(10, 0.2, 4, 0, 4, kNaN);
            // The propagated figure is at 2SE level, unlike the 0.2 set above; with four points it
            // corresponds to 0.05 * 2 = 0.1.
            p->setPropagatedUncertainty(0.05);
            *results->result_ptr(zero, c) = Result(0, 0.2, 4, 0, 4, kNaN);
            *results->result_ptr(nan, c) = Result(kNaN, 0.2, 4, 0, 4, kNaN);
        }

        results->addRefMatUncertsInQuad();
        // sqrt(0.2^2 + (0.01 * 10)^2) = 0.2236068, at the level of the plain uncertainty before
        // division by the root of n.
        QVERIFY(close(results->result(plain, out).totalUncertainty(), 0.2236068));
        // A propagated uncertainty takes the place of the plain one: sqrt(0.1^2 + 0.1^2) =
        // 0.1414214.
        QVERIFY(close(results->result(propagated, out).totalUncertainty(), 0.1414214));
        QVERIFY(!results->result(own, out).hasTotalUncertainty());
        // A relative uncertainty has no meaning for a value of 0 or NaN, so these results are left
        // without a total.
        QVERIFY(!results->result(zero, out).hasTotalUncertainty());
        QVERIFY(!results->result(nan, out).hasTotalUncertainty());
        // Repeating gives the same figure.
        results->addRefMatUncertsInQuad();
        // The sum starts from the plain uncertainty each time. Starting from the earlier total
        // would give sqrt(0.05 + 0.01) = 0.245.
        QVERIFY(close(results->result(plain, out).totalUncertainty(), 0.2236068));

        // An intermediate channel only when it is passed.
        QVERIFY(!results->result(plain, mid).hasTotalUncertainty());
        results->addRefMatUncertsInQuad(SelectionList{plain}, ChannelList{mid});
        QVERIFY(close(results->result(plain, mid).totalUncertainty(), 0.2236068));
        // The explicit call touches only the selections it is given.
        QVERIFY(!results->result(propagated, mid).hasTotalUncertainty());
    }

    // Associated results come from registered functions that take a selection, and are stored by
    // name beside the channel results.
    void associatedResults()
    {
        SessionFixture f;
        ResultsManager *results = f.results();
        const GroupPtr g = f.group(QStringLiteral("G"), SelectionGroup::sgSample);
        // The midpoint of 0 to 1 is 0.5, the value expected from the second function registered as
        // mid.
        const SelectionPtr s1 = f.selection(g, 0, 1);
        f.selection(g, 2, 3);
        f.selection(g, 4, 5);
        results->registerAssociatedResult(
            QStringLiteral("fails"), [](QSharedPointer<Selection>) -> Result { throw std::runtime_error("boom"); });
        results->registerAssociatedResult(QStringLiteral("mid"),
                                          [](QSharedPointer<Selection>) { return Result(1, 0); });
        // Registering under a name already in use replaces the function: the first would have
        // given 1, not 0.5.
        results->registerAssociatedResult(QStringLiteral("mid"),
                                          [](QSharedPointer<Selection> s) { return Result(s->midTimestamp(), 0.1); });

        // Empty lists stand for all registered names and all selections.
        results->updateAssociatedResults(QStringList(), SelectionList());
        const QStringList warnings = logMessages(LogEntry::leWarning);
        // One warning for each of the three selections; the failing function does not stop the
        // others from being worked out.
        QCOMPARE(warnings.size(), 3);
        QCOMPARE(warnings.first(), QStringLiteral("There was a problem calculating associated result 'fails': boom."));
        // Only the first warning quotes the thrown text, while the later ones keep the prefix that
        // names the result.
        for (const QString &later : warnings.mid(1))
            QVERIFY2(later.startsWith(QStringLiteral("There was a problem calculating associated result 'fails': ")) &&
                         !later.contains(QStringLiteral("boom")),
                     qPrintable(later));
        QVERIFY(logOrigins(LogEntry::leWarning)
                    .first()
                    .endsWith(QStringLiteral("ResultsManager::updateAssociatedResults")));
        // A name whose function failed is not listed.
        QCOMPARE(results->associatedResultNames(), QStringList{QStringLiteral("mid")});
        QCOMPARE(results->associatedResult(s1, QStringLiteral("mid")).value(), 0.5);

        // Removes the three warnings above so that the next count is about the unknown name alone.
        MiLog().clear();
        const Result unknown = results->associatedResult(s1, QStringLiteral("never"));
        QCOMPARE(logMessages(LogEntry::leWarning).size(), 1);
        // An unknown name gives a warning and a default result rather than an exception.
        QCOMPARE(unknown.value(), 0.0);
        QCOMPARE(unknown.noOfPoints(), 0);

        results->clear();
        QVERIFY(results->associatedResultNames().isEmpty());
    }

    // With several channels the results are made side by side; each selection's associated results come after
    // all of them, so a function that reads a result of its selection reads the fresh one.
    void updateMakesAssociatedResultsAfterTheChannelResults()
    {
        SessionFixture f;
        ResultsManager *results = f.results();
        const GroupPtr g = f.group(QStringLiteral("G"), SelectionGroup::sgSample);
        // Two points each, so channel A has means 1.5, 3.5 and 5.5 and channel B has 15, 35 and
        // 55.
        const SelectionList selections{f.selection(g, -0.5, 1.5), f.selection(g, 1.5, 3.5), f.selection(g, 3.5, 5.5)};
        const ChannelPtr a = f.channel(QStringLiteral("A"), {1, 2, 3, 4, 5, 6});
        const ChannelPtr b = f.channel(QStringLiteral("B"), {10, 20, 30, 40, 50, 60});
        // The function asks the manager for results while update is still running, so update has
        // to be able to answer look-ups at the moment it calls such functions.
        results->registerAssociatedResult(QStringLiteral("A plus B"), [a, b](QSharedPointer<Selection> s) {
            ResultsManager *manager = Session().results();
            return Result(manager->value(s, a) + manager->value(s, b), 0.0);
        });
        results->update(selections, ChannelList{a, b});
        // 3.5 + 35 for the middle selection.
        QCOMPARE(results->associatedResult(selections.at(1), QStringLiteral("A plus B")).value(), 38.5);

        // B becomes zero, so a sum that used its old result would be far off, such as 2.5 + 15 =
        // 17.5 for the first selection.
        a->setData(arma::vec{2, 3, 4, 5, 6, 7});
        b->setData(arma::vec{0, 0, 0, 0, 0, 0});
        results->update(selections, ChannelList{a, b});
        const double expected[] = {2.5, 4.5, 6.5};
        for (int i = 0; i < selections.size(); ++i)
            QCOMPARE(results->associatedResult(selections.at(i), QStringLiteral("A plus B")).value(), expected[i]);
    }

    // Covers the Results member of the session's JSON. Writing computes each figure anew and
    // leaves the cache alone; reading that member back does not alter the cache.
    void resultsMember()
    {
        SessionFixture f;
        ResultsManager *results = f.results();
        // The unrelated member shows that write adds to the object it is given and does not
        // replace it.
        QJsonObject empty{{QStringLiteral("Other"), 1}};
        results->write(empty);
        QCOMPARE(empty.value(QStringLiteral("Results")).toObject(), QJsonObject());
        QCOMPARE(empty.value(QStringLiteral("Other")).toInt(), 1);

        const GroupPtr g = f.group(QStringLiteral("G"), SelectionGroup::sgSample);
        const SelectionPtr s1 = f.selection(g, -0.5, 1.5);
        const SelectionPtr s2 = f.selection(g, 1.5, 3.5);
        const SelectionPtr bare1 = f.selection(g, 3.5, 5.5);
        const SelectionPtr bare2 = f.selection(g, 5.5, 7.5);
        // One selection without an identifier and one whose identifier cannot be parsed both fall
        // back to the null UUID.
        bare1->removeProperty(QStringLiteral("UUID"));
        bare2->setProperty(QStringLiteral("UUID"), QStringLiteral("not a uuid"));
        f.channel(QStringLiteral("A"), {1, 2, 3, 4, 5, 6, 7, 8});
        // The first selection sees only NaN here and must be written as null, a different outcome
        // from a computation that fails.
        f.channel(QStringLiteral("B"), {kNaN, kNaN, 1, 1, 1, 1, 1, 1});
        // Covers only the first two seconds: the other selections fail on it.
        f.channel(QStringLiteral("Short"), {1, 2});

        *results->result_ptr(s1, f.data()->timeSeries(QStringLiteral("A"), TimeSeriesData::AllTimeSeriesTypes)) =
            Result(99, 1);
        QJsonObject json;
        results->write(json);
        const QJsonObject top = json.value(QStringLiteral("Results")).toObject();
        QCOMPARE(top.keys(), QStringList{QStringLiteral("G")});
        const QJsonObject group = top.value(QStringLiteral("G")).toObject();
        const QString nullUuid = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
        // Four selections but three keys, because both fallbacks share the null UUID.
        QCOMPARE(group.size(), 3);
        QVERIFY(group.contains(nullUuid));
        const QString first = s1->property(QStringLiteral("UUID")).toString();
        const QJsonObject sel = group.value(first).toObject();
        // QJsonObject returns its keys sorted, so this order does not depend on the order in which
        // the channels were made.
        QCOMPARE(sel.keys(), (QStringList{"A", "B", "Short"}));
        // Computed afresh, not taken from the cache.
        QCOMPARE(sel.value("A").toObject().value("Average").toDouble(), 1.5);
        // The points 1 and 2 have a standard deviation of sqrt(0.5), and the figure written is
        // twice that, not divided by the root of n.
        QVERIFY(close(sel.value("A").toObject().value("Uncertainty").toDouble(), 2 * std::sqrt(0.5)));
        const QByteArray text = QJsonDocument(sel.value("B").toObject()).toJson(QJsonDocument::Compact);
        QVERIFY2(text.contains("\"Average\":null") && text.contains("\"Uncertainty\":null"), text.constData());
        const QJsonObject failing = group.value(s2->property(QStringLiteral("UUID")).toString()).toObject();
        // Channel Short ends before this selection begins. The failure is written as the text err,
        // and the selection's other channels are still written, as the 3.5 below shows.
        QCOMPARE(failing.value("Short").toObject().value("Average").toString(), QStringLiteral("err"));
        QCOMPARE(failing.value("Short").toObject().value("Uncertainty").toString(), QStringLiteral("err"));
        QCOMPARE(failing.value("A").toObject().value("Average").toDouble(), 3.5);

        // The value of 99 put into the cache earlier has to survive the write above as well as
        // both reads, the second of which has no Results member.
        results->read(json);
        results->read(QJsonObject());
        QCOMPARE(
            results->result(s1, f.data()->timeSeries(QStringLiteral("A"), TimeSeriesData::AllTimeSeriesTypes)).value(),
            99.0);
    }

    // The statistics have an entry separate from the results beneath them. Changing a stored
    // result directly does not invalidate it, so each step shows which requests do.
    void groupStatisticsCache()
    {
        SessionFixture f;
        ResultsManager *results = f.results();
        const GroupPtr g = f.group(QStringLiteral("G"), SelectionGroup::sgSample);
        // The first three selections average 1, 2 and 3. The 1000s belong to the linked component,
        // and the last pair waits for a selection added later.
        const ChannelPtr t = f.channel(QStringLiteral("Sr88"), {1, 1, 2, 2, 3, 3, 1000, 1000, 5, 5});
        const SelectionPtr s1 = f.selection(g, -0.5, 1.5);
        f.selection(g, 1.5, 3.5);
        f.selection(g, 3.5, 5.5);
        const SelectionPtr part = f.selection(g, 5.5, 7.5);
        part->setLinkedSelection(s1);

        const auto mean = [&] {
            return results->groupStats(g, t, ResultsManager::None, ResultsManager::Mean, ResultsManager::TwoSDabsolute,
                                       false);
        };
        // The linked component (1000) does not count.
        QCOMPARE(results->groupMean(g, t), 2.0);
        QCOMPARE(mean().average, 2.0);
        // Three, not four, since the component linked to the first selection is excluded.
        QCOMPARE(mean().numSelections, 3);

        // Changed behind the cache's back: the entry is still served for the same request...
        results->result_ptr(s1, t)->setValue(4.0);
        QCOMPARE(mean().average, 2.0);
        // ...but not for other options, which also drop it.
        QCOMPARE(
            results
                ->groupStats(g, t, ResultsManager::None, ResultsManager::Median, ResultsManager::TwoSDabsolute, false)
                .average,
            3.0);
        // The request for the median replaced the entry, so the mean is computed again: (4 + 2 +
        // 3) / 3 = 3. The median of the same figures was 3 as well.
        QVERIFY(close(mean().average, 3.0));
        results->result_ptr(s1, t)->setValue(7.0);
        QVERIFY(close(mean().average, 3.0));
        // A group change misses.
        f.selection(g, 7.5, 9.5);
        QVERIFY(close(mean().average, (7.0 + 2.0 + 3.0 + 5.0) / 4.0));

        // Results recomputed after clear are never hidden by the old entry, though both hashes stay.
        results->clear();
        QVERIFY(close(mean().average, (1.0 + 2.0 + 3.0 + 5.0) / 4.0));

        // A null group gives empty statistics instead of an exception.
        QCOMPARE(results
                     ->groupStats(GroupPtr(), t, ResultsManager::None, ResultsManager::Mean,
                                  ResultsManager::TwoSDabsolute, false)
                     .numSelections,
                 0);
    }

    // Repeated hits are served from a thread's copy; each change that would make the shared cache miss must
    // make that copy miss too: the channel's data, another thread's request that drops the entry, the group
    // losing its selections.
    void groupStatisticsHitsFollowChanges()
    {
        SessionFixture f;
        ResultsManager *results = f.results();
        const GroupPtr g = f.group(QStringLiteral("G"), SelectionGroup::sgSample);
        const ChannelPtr t = f.channel(QStringLiteral("Sr88"), {1, 1, 2, 2, 3, 3});
        const SelectionPtr s1 = f.selection(g, -0.5, 1.5);
        f.selection(g, 1.5, 3.5);
        f.selection(g, 3.5, 5.5);
        // The average type is a parameter so that another thread can ask for different options,
        // which drops the shared entry.
        const auto stats = [&](ResultsManager::AverageType average) {
            return results->groupStats(g, t, ResultsManager::None, average, ResultsManager::TwoSDabsolute, false);
        };
        const auto mean = [&] { return stats(ResultsManager::Mean).average; };
        QVERIFY(close(mean(), 2.0));
        // Repeated so that the figure is served from this thread's own copy before anything
        // changes.
        QVERIFY(close(mean(), 2.0));
        // A result changed behind the cache's back shows only once the channel changes.
        results->result_ptr(s1, t)->setValue(8.0);
        QVERIFY(close(mean(), 2.0));
        // setData, unlike a write through the data pointer, marks the channel as changed.
        t->setData(arma::vec{2, 2, 4, 4, 6, 6});
        // Only the statistics are computed again: the stored results 8, 2 and 3 remain. Had they
        // been recomputed from the new data, the mean would be 4 and not 4.33.
        QVERIFY(close(mean(), (8.0 + 2.0 + 3.0) / 3.0));

        // ...or once another thread drops the entry with a request of other options.
        double seen = 0;
        // A new thread starts without a copy of its own and so has to get the figure through the
        // shared cache.
        std::thread([&] { seen = mean(); }).join();
        QVERIFY(close(seen, (8.0 + 2.0 + 3.0) / 3.0));
        results->result_ptr(s1, t)->setValue(9.0);
        QVERIFY(close(mean(), (8.0 + 2.0 + 3.0) / 3.0));
        // This thread is not told of the request; its copy has to notice by itself that the shared
        // entry has gone.
        std::thread([&] { stats(ResultsManager::Median); }).join();
        // (9 + 2 + 3) / 3 = 4.67, which includes the change that the copy was hiding one step
        // earlier.
        QVERIFY(close(mean(), (9.0 + 2.0 + 3.0) / 3.0));

        g->clearSelections();
        // The count goes to 0 and the average to NaN, so an empty group cannot be taken for one
        // with a mean of 0.
        const GroupStatsStruct empty = stats(ResultsManager::Mean);
        QCOMPARE(empty.numSelections, 0);
        QVERIFY(std::isnan(empty.average));
    }

    // Many channels at once are worked out side by side: every figure as one channel at a time gives it.
    void updateOfManyChannelsEqualsOneAtATime()
    {
        SessionFixture f;
        ResultsManager *results = f.results();
        // Outlier rejection makes the figures depend on which points are kept, so a difference in
        // handling the data would show.
        f.data()->setNormalStatsMethod(TimeSeriesData::smMean2SDOutlierRejection);
        // A fixed seed makes a failure repeatable.
        arma::arma_rng::set_seed(7);
        arma::vec counts = 100.0 + 20.0 * arma::randn<arma::vec>(600);
        // Lies inside both the first baseline and the selection starting at 120.5, so statistics
        // and detection limits alike meet a NaN.
        counts[130] = kNaN;
        const ChannelPtr input = f.channel(QStringLiteral("Sr88"), counts);
        input->setDwellTimeInMSecs(10.0);
        arma::vec ppm = 5.0 + arma::randu<arma::vec>(600);
        // Falls within the selection starting at 410.5.
        ppm[420] = kInf;
        const ChannelPtr concentration = f.channel(QStringLiteral("Sr88_ppm"), ppm, TimeSeriesData::tsOutput);
        setProp(concentration, "Element", QStringLiteral("Sr"));
        setProp(concentration, "Mass", 88);
        const ChannelPtr yield = f.channel(QStringLiteral("RelativeYield"), 0.5 + arma::randu<arma::vec>(600),
                                           TimeSeriesData::tsIntermediate);
        const ChannelPtr other = f.channel(QStringLiteral("Ba137"), arma::randu<arma::vec>(600));

        const GroupPtr baseline = f.group(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
        f.selection(baseline, 99.5, 199.5);
        f.selection(baseline, 299.5, 399.5);
        const GroupPtr sample = f.group(QStringLiteral("Sample"), SelectionGroup::sgSample);
        // The two baselines come first, so the samples begin at index 2; the fixed indices used
        // below rely on this.
        SelectionList all = baseline->selections();
        for (double start : {-0.5, 120.5, 199.5, 410.5, 499.5})
            all << f.selection(sample, start, start + 40.0);
        // Links the sample starting at 120.5 to the one starting at 199.5, so both modes also have
        // to follow a link during the update.
        all.at(3)->setLinkedSelection(all.at(4));
        for (const auto &s : sample->selections())
            s->setProperty(QStringLiteral("External Sensitivity Sr88"), 1000.0);
        const ChannelList channels{input, concentration, yield, other};

        for (const auto &t : channels)
            results->update(all, ChannelList{t});
        // Holds copies of the results, which stay valid after the cache is cleared.
        QHash<QPair<Selection *, QString>, Result> single;
        for (const auto &s : all)
            for (const auto &t : channels)
                single.insert(qMakePair(s.data(), t->name()), results->result(s, t));

        // Without this the comparison could read entries left by the sequential pass.
        results->clear();
        results->update(all, channels);
        // Compares the bits and not the values: a NaN must match a NaN, which == would reject, and
        // a difference in the last digit must count.
        const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        for (const auto &s : all)
            for (const auto &t : channels) {
                const Result a = single.value(qMakePair(s.data(), t->name()));
                const Result b = results->result(s, t);
                QVERIFY2(same(a.value(), b.value()) && same(a.uncertainty(), b.uncertainty()) &&
                             same(a.LOD_Longerich(), b.LOD_Longerich()) && same(a.LOD_Howell(), b.LOD_Howell()) &&
                             same(a.LOD_Pettke(), b.LOD_Pettke()) && a.numFinitePoints() == b.numFinitePoints(),
                         qPrintable(s->name() + QLatin1Char(' ') + t->name()));
            }
        // Makes sure that real limits were compared, since infinite ones would agree even if the
        // limits had never been worked out.
        QVERIFY(std::isfinite(results->result(all.at(2), concentration).LOD_Longerich()));
    }

    // Four threads run look-ups, updates, group statistics, and pruning with uncertainty sums
    // against the same manager. The outcome of most calls is ignored; what counts is that none
    // throws and that values stay finite.
    void concurrentUse()
    {
        SessionFixture f;
        ResultsManager *results = f.results();
        const GroupPtr g = f.group(QStringLiteral("G"), SelectionGroup::sgSample);
        SelectionList selections;
        // Twenty selections of five points cover the 100 points of each channel without overlap.
        for (int i = 0; i < 20; ++i)
            selections << f.selection(g, i * 5 - 0.5, i * 5 + 4.5);
        ChannelList channels;
        for (int c = 0; c < 4; ++c)
            channels << f.channel(QStringLiteral("C%1").arg(c), arma::randu<arma::vec>(100) + 1.0);
        // Makes computed results also take the reference-material step, which works on the
        // manager's stored results.
        for (const auto &c : channels)
            setProp(c, "Reference Material uncertainty", 0.01);
        // Atomic because several threads may set it. The workers do not use QVERIFY, which would
        // only return from the lambda.
        std::atomic<bool> failed{false};
        const auto worker = [&](int kind) {
            try {
                for (int i = 0; i < 200; ++i) {
                    // A step of 7 has no common factor with 20, so each worker passes through all
                    // the selections while meeting the others at changing pairs.
                    const SelectionPtr s = selections[(i * 7 + kind) % selections.size()];
                    const ChannelPtr t = channels[(i + kind) % channels.size()];
                    switch (kind) {
                    case 0:
                        if (!std::isfinite(results->result(s, t).value()))
                            failed = true;
                        break;
                    case 1:
                        results->update(SelectionList{s}, ChannelList{t});
                        break;
                    case 2:
                        results->groupStats(g, t, ResultsManager::TwoSDRejection, ResultsManager::WeightedMean,
                                            ResultsManager::TwoSEabsolute, true);
                        break;
                    default:
                        // Removes entries that the other threads may be reading or refreshing at
                        // that moment.
                        results->pruneChannel(t->name());
                        results->addRefMatUncertsInQuad(SelectionList{s}, ChannelList{t});
                        break;
                    }
                }
            } catch (...) {
                // An exception leaving a thread function would end the whole program, so it is
                // turned into a failed test.
                failed = true;
            }
        };
        std::vector<std::thread> threads;
        for (int kind = 0; kind < 4; ++kind)
            threads.emplace_back(worker, kind);
        // All threads are joined before the first check, because a failing QVERIFY returns at once
        // and destroying a joinable thread terminates the program.
        for (auto &thread : threads)
            thread.join();
        QVERIFY(!failed);
        // The cache still gives a complete result after the contest: the first selection runs from
        // -0.5 to 4.5 and holds five points.
        QCOMPARE(results->result(selections.first(), channels.first()).numFinitePoints(), 5);
    }
};

MIRELO_TEST(TestResultsManager)
#include "tst_resultsmanager.moc"
