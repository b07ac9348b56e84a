/*
 * Checks how a reduction scheme turns the standards named on input channels into two results: a
 * sensitivity per channel, stored on selections, and the RelativeYield channel. Each test builds a
 * small session by hand, with raw channels that name an element and a standard, computed channels
 * such as those ending in _CPS, groups and selections. It then runs one step of ToolScheme and
 * reads the session back. The signals are constants or straight lines, so the expected numbers can
 * be worked out on paper. The session is shared global state, and TotalBeam must be in it before
 * either step runs.
 */
#include "datareductionscheme/datareductionscheme.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "testregistry.h"
#include "toolkitfixture.h"

#include <QtTest>

using namespace toolkittest;

namespace {

// A reference material of the session with one value in ppm; removed again by the guard.
struct Material
{
    // Kept for the destructor, which finds the material by name and not by pointer.
    QString name;
    Material(const QString &n, const QString &element, double ppm) : name(n)
    {
        auto *rm = new ReferenceMaterial();
        rm->setProperties({{"Name", n}});
        rm->addResult(element, ppm, 0.0, Result::ppm);
        Session().RMs()->addReferenceMaterial(rm);
    }
    // A failing QCOMPARE or QVERIFY returns from the test at once; the destructor still runs then,
    // so the material does not stay registered for later tests.
    ~Material() { Session().RMs()->removeReferenceMaterial(name); }
};

// The data are ones, unlike the _CPS channels, so a result taken from the raw signal would show: 1
// / 450 in place of 900 / 450. The time column must not be null, as its length sets that of the
// data.
ChannelPtr input(const QString &name, const QString &element, const QString &standard, ColumnPtr time)
{
    const ChannelPtr c = channel(name, time, ColumnPtr::create(time->n_elem, arma::fill::ones));
    c->setProperty("Element", element);
    c->setProperty("External standard", standard);
    return c;
}

// Calls f with the time value, not the index, and stores the outcome as an intermediate channel of
// the same length.
ChannelPtr derived(const QString &name, ColumnPtr time, const std::function<double(double)> &f)
{
    auto data = ColumnPtr::create(time->n_elem);
    for (arma::uword i = 0; i < time->n_elem; ++i)
        (*data)[i] = f((*time)[i]);
    return channel(name, time, data, TimeSeriesData::tsIntermediate);
}

// Filters by prefix, so other properties of a selection do not matter. The caller compares the
// list in order, X before Y.
QStringList sensitivityKeys(const QSharedPointer<Selection> &s)
{
    QStringList keys;
    for (const QString &key : s->properties().keys())
        if (key.startsWith(QStringLiteral("External Sensitivity")))
            keys << key;
    return keys;
}

} // namespace

class TestStandards : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function, so channels and groups of one test do not
    // reach the next.
    void init() { freshSession(); }

    void externalSensitivities()
    {
        const ColumnPtr time = axis(100);
        Session().data()->setIndexTime(time);
        // Held in a variable because the second half of the test removes this channel again.
        const ChannelPtr total = derived(QStringLiteral("TotalBeam"), time, [](double) { return 1.0; });
        // X has counts and a standard of known content: 900 / 450 ppm = 2.0 per ppm.
        input(QStringLiteral("X"), QStringLiteral("Cu"), QStringLiteral("StdS"), time);
        derived(QStringLiteral("X_CPS"), time, [](double) { return 900.0; });
        // Y names two standards, but has no Y_CPS and no material is made for either name; its
        // sensitivity is the value of Y_slope, 7.0, as it stands.
        input(QStringLiteral("Y"), QStringLiteral("Zn"), QStringLiteral("StdA,StdB"), time);
        derived(QStringLiteral("Y_slope"), time, [](double) { return 7.0; });
        // W has counts but names no standard, so no key for W may appear.
        input(QStringLiteral("W"), QStringLiteral("Pb"), QString(), time);
        derived(QStringLiteral("W_CPS"), time, [](double) { return 5.0; });
        const Material s(QStringLiteral("StdS"), QStringLiteral("Cu"), 450.0);

        auto standard = group(QStringLiteral("StdS"), SelectionGroup::sgReferenceMaterial);
        auto sample = group(QStringLiteral("Zircon"), SelectionGroup::sgSample);
        auto gas = group(QStringLiteral("Gas"), SelectionGroup::sgBaseline);
        // Reference materials and samples both receive the values; the gas selection is kept apart
        // because it must stay without them.
        const QList<QSharedPointer<Selection>> measured{select(standard, 10, 20), select(standard, 60, 70),
                                                        select(sample, 30, 40)};
        const auto baseline = select(gas, 1, 5);

        ToolScheme scheme;
        scheme.storeExternalSensitivities();
        for (const auto &sel : measured) {
            QCOMPARE(sensitivityKeys(sel), (QStringList{"External Sensitivity X", "External Sensitivity Y"}));
            QCOMPARE(sel->property(QStringLiteral("External Sensitivity X")).toDouble(), 2.0);
            QCOMPARE(sel->property(QStringLiteral("External Sensitivity Y")).toDouble(), 7.0);
        }
        QVERIFY(sensitivityKeys(baseline).isEmpty());

        // Emptied first, so that a key found after the failed call must have been written by it.
        // The error has to come before the first selection is touched.
        for (const auto &sel : measured)
            sel->setProperties({});
        Session().data()->removeTimeSeries(total);
        QVERIFY(thrownText([&] { scheme.storeExternalSensitivities(); }).contains(QStringLiteral("TotalBeam")));
        for (const auto &sel : measured)
            QVERIFY(sensitivityKeys(sel).isEmpty());
    }

    void relativeYield()
    {
        // Counts drift as 1000 + 10 t on both calcium isotopes; the master "StdA" (4 % Ca) is measured
        // at three moments and fitted by a line, so its curve follows the drift exactly.
        const ColumnPtr time = axis(200);
        Session().data()->setIndexTime(time);
        derived(QStringLiteral("TotalBeam"), time, [](double) { return 1.0; });
        const auto drift = [](double t) { return 1000.0 + 10.0 * t; };
        // The first sample counts twice as much per ppm as the drift says.
        derived(QStringLiteral("Ca43_CPS"), time,
                [&](double t) { return t >= 45 && t <= 65 ? 2.0 * drift(t) : drift(t); });
        derived(QStringLiteral("Ca44_CPS"), time, drift);
        input(QStringLiteral("Ca43"), QStringLiteral("Ca"), QStringLiteral("StdA"), time);
        input(QStringLiteral("Ca44"), QStringLiteral("Ca"), QStringLiteral("StdA"), time);
        // StdB is named by one channel and StdA by two, so StdA becomes the master.
        input(QStringLiteral("Mg24"), QStringLiteral("Mg"), QStringLiteral("StdB"), time);
        input(QStringLiteral("Na23"), QStringLiteral("Na"), QString(), time);
        const Material a(QStringLiteral("StdA"), QStringLiteral("Ca"), 40000.0);

        auto master = group(QStringLiteral("StdA"), SelectionGroup::sgReferenceMaterial, Interpolator::LinearFit);
        // Half a step beyond the points at each end, so the median's time is the middle's.
        for (double start : {10.0, 100.0, 180.0})
            select(master, start - 0.5, start + 10.5);
        auto samples = group(QStringLiteral("Samples"), SelectionGroup::sgSample);
        // The value is 10 in each case, so the four selections differ in place, channel list and
        // unit alone.
        const auto internal = [&](double start, const QString &element, const QString &units) {
            auto s = select(samples, start, start + 10);
            s->setProperty(QStringLiteral("Internal element"), element);
            s->setProperty(QStringLiteral("Internal value"), 10.0);
            s->setProperty(QStringLiteral("Internal units"), units);
        };
        internal(50, QStringLiteral("Ca43"), QStringLiteral("wtpc"));       // 100000 ppm
        internal(120, QStringLiteral("Ca43,Ca44"), QStringLiteral("wtpc")); // both channels, F twice
        internal(140, QStringLiteral("Ca43,"), QStringLiteral("wtpc"));     // no channel "_CPS"
        internal(160, QStringLiteral("Ca43"), QStringLiteral("furlongs"));  // not a unit

        ToolScheme scheme;
        scheme.calculateYield();
        // The master is picked during the call and must not remain in the settings.
        QVERIFY(!scheme.settings().contains(QStringLiteral("MasterExternal")));
        const ChannelPtr out =
            Session().data()->timeSeries(QStringLiteral("RelativeYield"), TimeSeriesData::tsIntermediate);
        QCOMPARE(out->time(), time);
        // At t = 55 the drift is 1550, so Ca43 counts 3100 and 3100 / 100000 = 0.031 per ppm; the
        // master gives 1550 / 40000 = 0.03875, and 0.031 / 0.03875 = 0.8. At t = 125 each isotope
        // counts 2250: 4500 / 100000 = 0.045 against 4500 / 80000 = 0.05625, again 0.8. Counting
        // the standard's content once for the pair would give 0.4.
        const Column &y = *out->data();
        // (t / x) (F / C): (2 C / 1e5) (4e4 / C) = 0.8; for the pair (2 C / 1e5) (8e4 / 2 C) = 0.8.
        for (arma::uword i : {52, 55, 58, 122, 125, 128})
            QVERIFY2(std::abs(y[i] - 0.8) < 1e-9, qPrintable(QStringLiteral("%1: %2").arg(i).arg(y[i])));
        // Elsewhere the yield is exactly 1: inside the master's own selections (15, 110), in gaps,
        // at both ends, and where the channel list or unit cannot be used (145, 165). Index 45 has
        // doubled counts but lies outside the sample selections.
        for (arma::uword i : {0, 15, 45, 70, 110, 135, 145, 165, 199})
            QVERIFY2(y[i] == 1.0, qPrintable(QStringLiteral("%1: %2").arg(i).arg(y[i])));

        // No standard named anywhere: nothing thrown and all ones.
        for (const auto &c : Session().data()->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()))
            c->setProperty("External standard", QString());
        scheme.calculateYield();
        QVERIFY(Session()
                    .data()
                    ->timeSeries(QStringLiteral("RelativeYield"), TimeSeriesData::tsIntermediate)
                    ->data()
                    ->is_finite());
        // 200 points summing to 200 also means that the 0.8 stretches of the first run have been
        // replaced.
        QCOMPARE(
            arma::accu(
                *Session().data()->timeSeries(QStringLiteral("RelativeYield"), TimeSeriesData::tsIntermediate)->data()),
            200.0);
    }

    void yieldWithoutInternalStandardsOrTotalBeam()
    {
        ToolScheme scheme;
        // The session is still empty here, and the call must fail before it creates RelativeYield.
        QVERIFY(thrownText([&] { scheme.calculateYield(); }).contains(QStringLiteral("TotalBeam")));
        QVERIFY(
            !Session().data()->timeSeriesExists(QStringLiteral("RelativeYield"), TimeSeriesData::AllTimeSeriesTypes));

        const ColumnPtr time = axis(20);
        derived(QStringLiteral("TotalBeam"), time, [](double) { return 1.0; });
        select(group(QStringLiteral("S"), SelectionGroup::sgSample), 5, 10);
        scheme.calculateYield();
        COMPARE_COLUMNS(
            *Session().data()->timeSeries(QStringLiteral("RelativeYield"), TimeSeriesData::tsIntermediate)->data(),
            Column(20, arma::fill::ones), 0.0);
        // Equally named standards: the first in channel order is the master.
        for (const char *standard : {"B", "A", "A", "B", ""})
            input(QStringLiteral("In%1").arg(Session().data()->timeSeriesCount(TimeSeriesData::tsInput)),
                  QStringLiteral("Ca"), QString::fromLatin1(standard), time);
        // B and A are each named twice and the empty name once; B comes first, so it wins. The
        // message must be announced before the call, and Qt Test fails the test if it never
        // arrives.
        QTest::ignoreMessage(QtDebugMsg, "DataReductionScheme::calculateYield master external standard: B");
        scheme.calculateYield();
        QVERIFY(!scheme.settings().contains(QStringLiteral("MasterExternal")));
    }
};

MIRELO_TEST(TestStandards)
#include "tst_standards.moc"
