/*
 * Feeds made-up laser signals to a finder of ablations and checks the edges, selections and
 * baselines that come back, along with the naming of ablation files. signalOf builds a trace over
 * the time axis from timeOf, so the right edges are known in advance and tolerances can be set
 * from the sampling step. A successful search leaves the message empty; a refused one explains
 * itself there and returns no lists. The checks on names at the end work on plain text and share
 * nothing with the signals.
 */
#include "selections/ablationnames.h"
#include "selections/signalablationfinder.h"
#include "testregistry.h"

#include <QtTest>

#include <cmath>
#include <functional>

namespace {

const double s_blank = 1000.0;

// Gas blank with a fixed ripple of +-10 %, and ablations that jump to level at their start and
// fall with a 0.8 s washout at their end.
arma::vec signalOf(const arma::vec &t, const QList<QPair<double, double>> &ablations, double level = 1e6)
{
    // Contributions add up over the ablations, so a later one rides on the tail of the earlier
    // one. The level sinks by 20 % while the laser is on, and the washout starts from the
    // remaining 0.8 of it, which keeps the trace continuous at the end.
    arma::vec y(t.n_elem);
    for (arma::uword i = 0; i < t.n_elem; ++i) {
        // The ripple depends on the sample index alone, so each run sees the same numbers.
        double v = s_blank * (1.0 + 0.1 * std::sin(7.3 * double(i)));
        for (const auto &a : ablations) {
            if (t(i) >= a.first && t(i) < a.second)
                v += level * (1.0 - 0.2 * (t(i) - a.first) / (a.second - a.first));
            else if (t(i) >= a.second)
                v += 0.8 * level * std::exp(-(t(i) - a.second) / 0.8);
        }
        y(i) = v;
    }
    return y;
}

// The last time may fall short of end: timeOf(100.0) runs 0.1, 0.35, ... and stops at 99.85,
// because the next step would pass 100.
arma::vec timeOf(double end, double step = 0.25)
{
    return arma::regspace(0.1, step, end);
}

} // namespace

// Needed for addColumn and QFETCH to carry vectors. It specialises a Qt template, so it must stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(arma::vec)

class TestSignalAblationFinder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsEdgesSelectionsAndBaselines()
    {
        const arma::vec t = timeOf(100.0);
        const arma::vec y = signalOf(t, {{20.0, 45.0}, {60.0, 80.0}});
        SignalAblationFinder::Parameters p;
        p.startTrim = 2.0;
        p.endTrim = 3.0;
        const auto found = SignalAblationFinder(p).find(t, y);
        QVERIFY2(found.message.isEmpty(), qPrintable(found.message));
        // Default threshold: ten times the gas blank's median (the ripple averages out).
        QVERIFY(std::abs(found.threshold - 10.0 * s_blank) < 0.1 * 10.0 * s_blank);
        QCOMPARE(found.ablations.size(), 2);
        const double edges[2][2] = {{20.0, 45.0}, {60.0, 80.0}};
        for (int k = 0; k < 2; ++k) {
            // One sampling step (0.25 s) is the resolution the signal gives; the laser-off edge
            // lies where the washout has fallen to 70 % (0.27 s after the laser stopped).
            QVERIFY2(std::abs(found.ablations.at(k).start - edges[k][0]) <= 0.25,
                     qPrintable(QString::number(found.ablations.at(k).start)));
            QVERIFY2(found.ablations.at(k).end >= edges[k][1] && found.ablations.at(k).end - edges[k][1] <= 0.35,
                     qPrintable(QString::number(found.ablations.at(k).end)));
            // The trims act inwards on a selection: the start moves 2 s later and the end 3 s
            // earlier, measured from the edges found and not from the ideal ones.
            QCOMPARE(found.selections.at(k).start, found.ablations.at(k).start + 2.0);
            QCOMPARE(found.selections.at(k).end, found.ablations.at(k).end - 3.0);
        }
        // Gas blank from the file's start to the first jump, and from where the washout of the
        // first ablation fell under the threshold (45 + 0.8 ln 80 = 48.5 s) to the second, trimmed.
        QCOMPARE(found.baselines.size(), 2);
        // The file's start is no laser edge, so it is not trimmed. The other end is: 20 - 2 = 18
        // s.
        QCOMPARE(found.baselines.at(0).start, 0.1);
        QVERIFY(std::abs(found.baselines.at(0).end - 18.0) <= 0.25);
        // For a baseline the trims swap sides: it begins endTrim after the washout, near 48.5 + 3
        // = 51.5 s, and ends startTrim before the next jump, 60 - 2 = 58 s.
        QVERIFY2(std::abs(found.baselines.at(1).start - (45.0 + 0.8 * std::log(80.0) + 3.0)) <= 0.4,
                 qPrintable(QString::number(found.baselines.at(1).start)));
        QVERIFY(std::abs(found.baselines.at(1).end - 58.0) <= 0.25);
    }

    void shortDipsDoNotSplitAnAblation()
    {
        const arma::vec t = timeOf(60.0, 0.2);
        arma::vec y = signalOf(t, {{10.0, 40.0}});
        // 0.4 s at the gas blank in the middle of the ablation.
        y.elem(arma::find(t > 25.0 && t < 25.5)).fill(s_blank);
        const auto found = SignalAblationFinder().find(t, y);
        QCOMPARE(found.ablations.size(), 1);
        // An end near 40 s shows that the search went on past the dip at 25 s.
        QVERIFY(std::abs(found.ablations.first().end - 40.0) <= 0.35);
    }

    void nothingMadeForBadSignals_data()
    {
        QTest::addColumn<arma::vec>("time");
        QTest::addColumn<arma::vec>("signal");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<QString>("message");
        const arma::vec t = timeOf(60.0);
        const arma::vec blank = signalOf(t, {});
        // NaN asks for the default threshold. The "too short" row depends on that as well, since
        // no sample compares greater than NaN.
        QTest::newRow("no ablation") << t << blank << std::nan("") << "never rises above the threshold";
        // The threshold is given because ten times any level in this trace would lie above its
        // highest value. The cast to arma::vec turns the lazy sum into the column's type.
        QTest::newRow("all signal") << t << arma::vec(blank + 1e6) << 1e4 << "over the whole file";
        QTest::newRow("threshold above everything")
            << t << signalOf(t, {{20.0, 40.0}}) << 1e9 << "never rises above the threshold 1e+09 (its highest";
        QTest::newRow("cut by the file's start")
            << t << signalOf(t, {{-10.0, 30.0}}) << 1e4 << "cut by the file's start";
        // The signal stays above the threshold for about 4.5 s because of the washout, yet the
        // length counts from edge to edge, which is little more than 1 s.
        QTest::newRow("too short") << t << signalOf(t, {{20.0, 21.0}}) << std::nan("") << "lasted less than 3 s";
        QTest::newRow("lengths differ") << t << arma::vec(blank.head(10)) << 1e4 << "too few to find ablations";
    }

    void nothingMadeForBadSignals()
    {
        QFETCH(arma::vec, time);
        QFETCH(arma::vec, signal);
        QFETCH(double, threshold);
        QFETCH(QString, message);
        SignalAblationFinder::Parameters p;
        p.threshold = threshold;
        const auto found = SignalAblationFinder(p).find(time, signal);
        QVERIFY2(found.message.contains(message), qPrintable(found.message));
        QVERIFY(found.ablations.isEmpty());
        QVERIFY(found.selections.isEmpty());
        QVERIFY(found.baselines.isEmpty());
    }

    void blankAndThresholdOfZeroBlank()
    {
        // A channel that reads zero in the gas blank: a hundredth of its highest value.
        const arma::vec t = timeOf(60.0);
        arma::vec y(t.n_elem, arma::fill::zeros);
        y.elem(arma::find(t > 20.0 && t < 40.0)).fill(5000.0);
        // A fuzzy comparison with 0.0 accepts nothing but an exact zero.
        QCOMPARE(SignalAblationFinder::blankLevel(y), 0.0);
        // Ten times a blank of zero would be zero, so the maximum is used instead: 5000 / 100 =
        // 50.
        QCOMPARE(SignalAblationFinder::defaultThreshold(y), 50.0);
        const auto found = SignalAblationFinder().find(t, y);
        QCOMPARE(found.ablations.size(), 1);
        QVERIFY(std::abs(found.ablations.first().start - 20.0) <= 0.25);
        QVERIFY(std::abs(found.ablations.first().end - 40.0) <= 0.25);
    }

    void names_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("stem");
        QTest::addColumn<bool>("standard");
        QTest::newRow("STD-1") << "STD-1"
                               << "STD" << true;
        QTest::newRow("Sample-3") << "Sample-3"
                                  << "Sample" << false;
        QTest::newRow("91500-01") << "91500-01"
                                  << "91500" << false;
        // Only a number behind a separator is cut off; the 1 of GJ1 belongs to the stem.
        QTest::newRow("GJ1-02") << "GJ1-02"
                                << "GJ1" << false;
        QTest::newRow("NIST610_2") << "NIST610_2"
                                   << "NIST610" << true;
        QTest::newRow("only a number") << "12"
                                       << "12" << false;
        QTest::newRow("no number") << "Standard glass"
                                   << "Standard glass" << true;
    }

    void names()
    {
        QFETCH(QString, file);
        QFETCH(QString, stem);
        QFETCH(bool, standard);
        QCOMPARE(AblationNames::groupStem(file), stem);
        QCOMPARE(AblationNames::looksLikeStandard(AblationNames::groupStem(file)), standard);
        QCOMPARE(AblationNames::ablationName(file, 0, 1), file);
        // The index counts from zero and the suffix from one. A file with a single ablation keeps
        // its bare name.
        QCOMPARE(AblationNames::ablationName(file, 1, 3), file + QStringLiteral(" #2"));
    }
};

MIRELO_TEST(TestSignalAblationFinder)
#include "tst_signalablationfinder.moc"
