/*
 * Checks the masks that blank out results: columns on the index time holding 1 where a value is
 * kept and NaN where it is dropped. createMask() reads the settings and takes the mask from a
 * channel's cutoff or from the laser log, registering it as "Mask"; applyMask() then puts that
 * channel's data onto other channels, building it first if it has none. The two sources fail
 * differently: the cutoff method logs the problem and returns an empty column, the laser-log
 * method throws. The helpers set up one session for each source, and the expected masks belong to
 * those sessions.
 */
#include "datareductionscheme/datareductionscheme.h"
#include "records/laserlogsample.h"
#include "testregistry.h"
#include "toolkitfixture.h"

#include <QDir>
#include <QtTest>

using namespace toolkittest;

namespace {

// The same text is thrown by the laser-log method and logged, behind a prefix, by the cutoff
// method.
const QString kOutOfRange = QStringLiteral("Mask trim time is out of range.");

// Index time 0..7 s; "C" at 2..5 s holds (500, 1500, NaN, 2000).
ChannelPtr cutoffSession()
{
    freshSession();
    Session().data()->setIndexTime(axis(8));
    // The channel covers only part of the index time, so times 0, 1, 6 and 7 have no value to
    // compare with the cutoff.
    return channel(QStringLiteral("C"), axis(4, 2.0), column({500, 1500, NaN, 2000}));
}

void useCutoff(ToolScheme &scheme, double trim)
{
    // Without this switch the other settings have no effect and the mask is all ones.
    scheme.setSetting(QStringLiteral("MaskResults"), true);
    scheme.setSetting(QStringLiteral("MaskMethod"), QStringLiteral("Cutoff"));
    scheme.setSetting(QStringLiteral("MaskChannel"), QStringLiteral("C"));
    scheme.setSetting(QStringLiteral("MaskCutoff"), 1000.0);
    scheme.setSetting(QStringLiteral("MaskTrim"), trim);
}

// Index time 0..9 s; one laser-log sample spanning a single index time, one spanning 5..8 s.
void laserLogSession()
{
    freshSession();
    Session().data()->setIndexTime(axis(10));
    Session().data()->appendLogSampleToLogSampleList(
        QSharedPointer<LaserLogSample>::create(QStringLiteral("one"), 2.5, 3.5, QDir()));
    Session().data()->appendLogSampleToLogSampleList(
        QSharedPointer<LaserLogSample>::create(QStringLiteral("many"), 5.0, 8.0, QDir()));
}

// At a cutoff of 1000, time 2 (500) is dropped, 3 (1500) and 5 (2000) are kept. Time 4 holds NaN,
// and times outside the channel have no value; they are dropped too.
const Column kCutoffMask{NaN, NaN, NaN, 1, NaN, 1, NaN, NaN};
// Only 5, 6 and 7 s are kept: the end of a sample, 8 s, is excluded, and the sample around 3 s is
// passed over because it holds a single index time.
const Column kLaserLogMask{NaN, NaN, NaN, NaN, NaN, 1, 1, 1, NaN, NaN};

ChannelPtr maskChannel()
{
    return Session().data()->timeSeries(QStringLiteral("Mask"), TimeSeriesData::AllTimeSeriesTypes);
}

} // namespace

class TestMasks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noMaskGivesOnes()
    {
        cutoffSession();
        ToolScheme scheme;
        ColumnPtr mask = scheme.createMask();
        COMPARE_COLUMNS(*mask, Column(8, arma::fill::ones), 0.0);
        QVERIFY(scheme.settings().contains(QStringLiteral("MaskResults")));
        // createMask() enters the setting without a value, and a setting without a value means no
        // masking, just like false.
        QVERIFY(!scheme.settings().value(QStringLiteral("MaskResults")).isValid());
        scheme.setSetting(QStringLiteral("MaskResults"), false);
        mask = scheme.createMask();
        COMPARE_COLUMNS(*mask, Column(8, arma::fill::ones), 0.0);
        QVERIFY(!Session().data()->timeSeriesExists(QStringLiteral("Mask"), TimeSeriesData::AllTimeSeriesTypes));
    }

    void cutoffMask()
    {
        cutoffSession();
        ToolScheme scheme(QStringLiteral("Masker"));
        useCutoff(scheme, 0.0);
        const ColumnPtr mask = scheme.createMask();
        COMPARE_COLUMNS(*mask, kCutoffMask, 0.0);
        const ChannelPtr channel = maskChannel();
        QCOMPARE(channel->type(), TimeSeriesData::tsIntermediate);
        // The channel must hold the very column that was returned, so a later change to one shows
        // in the other.
        QCOMPARE(channel->data(), mask);
        QCOMPARE(channel->time(), Session().data()->indexTime());
        QCOMPARE(channel->property("DRS").toString(), QStringLiteral("Masker"));

        scheme.setSetting(QStringLiteral("MaskChannel"), QString());
        QCOMPARE(thrownText([&] { scheme.createMask(); }), QStringLiteral("Mask channel is empty?"));
        // A failed call leaves the mask registered before it in place.
        QCOMPARE(maskChannel()->data(), mask);
        scheme.setSetting(QStringLiteral("MaskChannel"), QStringLiteral("Nope"));
        QVERIFY(thrownText([&] { scheme.createMask(); }).endsWith(QStringLiteral("no matches for Nope")));
    }

    void laserLogMask()
    {
        // The method is recognised regardless of case, and the last spelling works without the
        // word "laser".
        for (const char *method : {"Laser log", "LASER LOG", "from the log"}) {
            laserLogSession();
            ToolScheme scheme;
            scheme.setSetting(QStringLiteral("MaskResults"), true);
            scheme.setSetting(QStringLiteral("MaskMethod"), QString::fromLatin1(method));
            COMPARE_COLUMNS(*scheme.createMask(), kLaserLogMask, 0.0);
        }
        // A trim of 1.5 s on steps of 1 s smooths over 2 points: the last kept point meets a NaN.
        ToolScheme scheme;
        // Uses the session left by the last pass of the loop. A window of 2 averages a point with
        // the one after it, so 7 s meets the NaN at 8 s and is lost, while 5 and 6 s still average
        // two ones.
        const ColumnPtr trimmed = scheme.createMaskFromLaserLog(1.5);
        COMPARE_COLUMNS(*trimmed, (Column{NaN, NaN, NaN, NaN, NaN, 1, 1, NaN, NaN, NaN}), 1e-15);
    }

    // A trim that is not finite means no smoothing; one whose window is beyond int fails cleanly.
    void trimsOutOfRange_data()
    {
        QTest::addColumn<double>("trim");
        QTest::addColumn<bool>("fails");
        QTest::newRow("NaN") << NaN << false;
        QTest::newRow("infinite") << Inf << false;
        QTest::newRow("minus infinite") << -Inf << false;
        QTest::newRow("1e300") << 1e300 << true;
        QTest::newRow("-1e300") << -1e300 << true;
    }

    void trimsOutOfRange()
    {
        QFETCH(double, trim);
        QFETCH(bool, fails);
        const ChannelPtr c = cutoffSession();
        ToolScheme scheme;
        // The log is shared by all tests, so only entries after this position are looked at.
        const auto from = MiLog().messageCount();
        const ColumnPtr cut = scheme.createMaskFromCutoff(c, 1000.0, trim);
        if (fails) {
            QVERIFY(cut->is_empty());
            QCOMPARE(entriesSince(from, LogEntry::leDebug), QStringList{"Problem creating mask: " + kOutOfRange});
        } else {
            COMPARE_COLUMNS(*cut, kCutoffMask, 0.0);
        }

        laserLogSession();
        QString error;
        ColumnPtr log;
        // The assignment is inside the lambda, so the pointer stays null when the call throws; it
        // is read only in rows that do not fail.
        error = thrownText([&] { log = scheme.createMaskFromLaserLog(trim); });
        QCOMPARE(error, fails ? kOutOfRange : QString());
        if (!fails)
            COMPARE_COLUMNS(*log, kLaserLogMask, 0.0);
    }

    void cutoffFailureIsLogged()
    {
        cutoffSession();
        // A single point is too little to interpolate from. The call has to fail alike with and
        // without a trim, and leave exactly one log entry each time.
        const ChannelPtr single = channel(QStringLiteral("One"), axis(1, 3.0), column({2000}));
        ToolScheme scheme;
        for (double trim : {0.0, 1.0}) {
            const auto from = MiLog().messageCount();
            QVERIFY(scheme.createMaskFromCutoff(single, 1000.0, trim)->is_empty());
            const auto entry = MiLog().entryAt(MiLog().messageCount() - 1);
            QCOMPARE(MiLog().messageCount(), from + 1);
            QCOMPARE(entry->type(), LogEntry::leDebug);
            QVERIFY2(entry->message().startsWith(QStringLiteral("Problem creating mask: ")),
                     qPrintable(entry->message()));
            QVERIFY2(entry->origin().contains(QStringLiteral("DataReductionScheme::createMaskFromCutoff")),
                     qPrintable(entry->origin()));
            QVERIFY(entry->origin().contains(QStringLiteral(".cpp:")));
        }
    }

    void applyMask()
    {
        cutoffSession();
        ToolScheme scheme;
        channel(QStringLiteral("Mask"), axis(3), column({1, NaN, 1}), TimeSeriesData::tsIntermediate);
        const ChannelPtr a = channel(QStringLiteral("A"), axis(3), column({2, 3, 4}));
        const ChannelPtr b = channel(QStringLiteral("B"), axis(2), column({5, 6}));
        const ChannelPtr c = channel(QStringLiteral("D"), axis(3), column({7, 8, 9}));
        // Channels are masked in list order and nothing is rolled back: A is already masked when
        // B, with 2 points against 3, throws, and D after it is not reached.
        QVERIFY(thrownText([&] { scheme.applyMask({a, b, c}); }).contains(QStringLiteral("incompatible")));
        COMPARE_COLUMNS(*a->data(), (Column{2, NaN, 4}), 0.0);
        COMPARE_COLUMNS(*b->data(), (Column{5, 6}), 0.0);
        COMPARE_COLUMNS(*c->data(), (Column{7, 8, 9}), 0.0);

        // A "Mask" channel without data: the mask is built as if it were absent.
        ChannelPtr c2 = cutoffSession();
        // This channel exists but has no data, so applyMask() has to build the mask from the
        // settings and register it with data; the checks below look at both the target channel and
        // the mask.
        channel(QStringLiteral("Mask"), {}, {}, TimeSeriesData::tsIntermediate);
        useCutoff(scheme, 0.0);
        const ChannelPtr d = channel(QStringLiteral("D"), axis(8), ColumnPtr::create(8, arma::fill::ones));
        scheme.applyMask({d});
        COMPARE_COLUMNS(*d->data(), kCutoffMask, 0.0);
        COMPARE_COLUMNS(*maskChannel()->data(), kCutoffMask, 0.0);
    }

    // Masked values reach the channel's bounds, its hash and what is cached on it.
    void maskedChannelsServeNoStaleCaches()
    {
        cutoffSession();
        ToolScheme scheme;
        channel(QStringLiteral("Mask"), axis(4), column({1, NaN, 1, 1}), TimeSeriesData::tsIntermediate);
        const ChannelPtr a = channel(QStringLiteral("A"), axis(4), column({2, 9, 4, 6}));
        const auto material = group(QStringLiteral("RM"), SelectionGroup::sgReferenceMaterial);
        // The selection covers all four points, so the spline starts as the mean of 2, 9, 4 and 6,
        // which is 21 / 4.
        select(material, -0.5, 3.5);
        SplineManager *splines = Session().splines();
        // Reading the spline before the mask is applied is what puts a cached value in place;
        // without it the last check could not find a stale one.
        QCOMPARE((*splines->spline(material, a)->data())[0], 21.0 / 4);
        const uint before = a->hash(0);

        scheme.applyMask({a});
        QCOMPARE(a->dataMax(), 6.0);
        QCOMPARE(a->dataMin(), 2.0);
        QVERIFY(a->hash(0) != before);
        // The scheme brings the selections' results up to date; the spline follows them.
        Session().results()->update(QList<QSharedPointer<Selection>>(), {a});
        // The mask turned the 9 into NaN, which leaves the mean of 2, 4 and 6.
        QCOMPARE((*splines->spline(material, a)->data())[0], 4.0);
    }
};

MIRELO_TEST(TestMasks)
#include "tst_masks.moc"
