/*
 * Checks the group statistics on hand-made rows, without a session. A row holds a value, its 2SE,
 * its number of finite points and a propagated uncertainty, where NaN means there is none. Most
 * tests pass rows through run to GroupStatistics::compute and inspect the returned statistics,
 * while the text tests call formatTexts directly on a filled-in record. Expected numbers can be
 * worked out by hand from the few values given.
 */
#include "relativeclose.h"
#include "results/groupstatistics.h"
#include "helpers/notanumber.h"
#include "testregistry.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

using Rows = std::vector<GroupStatistics::Row>;

// Rows of values with one 2SE figure and four finite points each.
Rows rowsOf(std::initializer_list<double> values, double twoSE = 0.1)
{
    Rows rows;
    for (double v : values)
        rows.push_back({v, twoSE, 4.0, kNaN});
    return rows;
}

// The defaults are no rejection, a plain mean, an absolute 2SD and each row's own uncertainty, so
// a test names just the options it is about.
GroupStatistics::Outcome run(const Rows &rows, ResultsManager::OutlierRejectionType rejection = ResultsManager::None,
                             ResultsManager::AverageType average = ResultsManager::Mean,
                             ResultsManager::UncertaintyType form = ResultsManager::TwoSDabsolute,
                             bool usePropagated = false)
{
    return GroupStatistics::compute(rows, rejection, average, form, usePropagated);
}

} // namespace

class TestGroupStatistics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void singleSelection()
    {
        // One value has no spread: the uncertainty is 0 rather than NaN, whereas the MSWD, which
        // needs at least two values, is NaN.
        const auto out = run({{5.0, 0.2, 4.0, kNaN}});
        const GroupStatsStruct &g = out.stats;
        QVERIFY(out.cacheable);
        QCOMPARE(g.average, 5.0);
        QCOMPARE(g.median, 5.0);
        QCOMPARE(g.uncertainty, 0.0);
        QCOMPARE(g.averageText, QStringLiteral("5.00E+00"));
        QCOMPARE(g.uncertaintyText, QStringLiteral("0"));
        QCOMPARE(g.numSelections, 1);
        QCOMPARE(g.numRejected, 0);
        QCOMPARE(g.minimum, 5.0);
        QCOMPARE(g.maximum, 5.0);
        QVERIFY(std::isnan(g.mswd));
    }

    void outlierRejection()
    {
        // The six values average 10.667 with a sample deviation of 1.634. The value 14 lies 3.333
        // from that mean, beyond 2 SD (3.269) but within 3 SD (4.903), so the two rejection modes
        // must differ.
        const Rows rows = rowsOf({10, 10.1, 9.9, 10.05, 9.95, 14});
        const GroupStatsStruct two = run(rows, ResultsManager::TwoSDRejection).stats;
        // The number of selections still includes the rejected one, while average, maximum and
        // uncertainty describe the five that remain.
        QCOMPARE(two.numSelections, 6);
        QCOMPARE(two.numRejected, 1);
        QCOMPARE(two.rejectedValues.n_elem, arma::uword(1));
        QCOMPARE(two.rejectedValues[0], 14.0);
        QVERIFY(close(two.average, 10.0));
        QCOMPARE(two.maximum, 10.1);
        // 2 SD of 10, 10.1, 9.9, 10.05, 9.95 = 2 * sqrt(0.025 / 4).
        QVERIFY(close(two.uncertainty, 0.158113883));

        const GroupStatsStruct three = run(rows, ResultsManager::ThreeSDRejection).stats;
        QCOMPARE(three.numRejected, 0);
        QVERIFY(three.rejectedValues.is_empty());
        QVERIFY(close(three.average, 64.0 / 6.0));

        // No spread: nothing is rejected and no value lies strictly below or above the median.
        const GroupStatsStruct equal = run(rowsOf({3, 3, 3, 3}), ResultsManager::TwoSDRejection).stats;
        QCOMPARE(equal.numRejected, 0);
        QVERIFY(std::isnan(equal.lowerQuartile));
        QVERIFY(std::isnan(equal.upperQuartile));
        QVERIFY(equal.boxOutliers.is_empty());
    }

    void weightedMean()
    {
        const Rows rows = {{10.0, 0.2, 4.0, kNaN}, {12.0, 0.4, 4.0, kNaN}};
        const auto sd = run(rows, ResultsManager::None, ResultsManager::WeightedMean).stats;
        // Weights are the inverse squares of the uncertainties, 25 and 6.25, so the mean is (250 +
        // 75) / 31.25 = 10.4.
        QVERIFY(close(sd.average, 10.4));
        QVERIFY(close(sd.uncertainty, 2.262742));
        // The 2SE figures are halved first: 0.4 / 0.1 squared is 16, 1.6 / 0.2 squared is 64, and
        // their sum over n - 1 = 1 is 80.
        QVERIFY(close(sd.mswd, 80.0));
        const auto se =
            run(rows, ResultsManager::None, ResultsManager::WeightedMean, ResultsManager::TwoSEabsolute).stats;
        // The standard error form is the 2SD figure divided by the root of the number of values:
        // 2.262742 / sqrt(2) = 1.6.
        QVERIFY(close(se.uncertainty, 1.6));
        QVERIFY(close(run(rows, ResultsManager::None, ResultsManager::Median).stats.average, 11.0));
    }

    // A NaN value in the middle takes its own uncertainty and count with it.
    void nonFiniteValueDropsItsWholeRow()
    {
        // If the value alone were dropped, 12 would be paired with the tiny 0.001 and pull the
        // weighted mean almost to 12.
        const Rows rows = {{10.0, 0.2, 4.0, kNaN}, {kNaN, 0.001, 100.0, kNaN}, {12.0, 0.4, 4.0, kNaN}};
        const auto g = run(rows, ResultsManager::None, ResultsManager::WeightedMean).stats;
        QCOMPARE(g.numSelections, 2);
        QVERIFY(close(g.average, 10.4));
        QVERIFY(close(g.mswd, 80.0));
    }

    void propagatedUncertaintyReplacesOnlyNormalFigures()
    {
        // The first row's propagated 0.4 replaces its 0.2; the second's 0 falls back to its own 0.4.
        const Rows rows = {{10.0, 0.2, 4.0, 0.4}, {12.0, 0.4, 4.0, 0.0}};
        const auto used =
            run(rows, ResultsManager::None, ResultsManager::WeightedMean, ResultsManager::TwoSDabsolute, true);
        // Both rows now carry 0.4, so the weights are equal and the mean is the midpoint.
        QVERIFY(close(used.stats.average, 11.0));
        const auto unused = run(rows, ResultsManager::None, ResultsManager::WeightedMean);
        QVERIFY(close(unused.stats.average, 10.4));
        const Rows nanPropagated = {{10.0, 0.2, 4.0, kNaN}, {12.0, 0.4, 4.0, kNaN}};
        QVERIFY(close(
            run(nanPropagated, ResultsManager::None, ResultsManager::WeightedMean, ResultsManager::TwoSDabsolute, true)
                .stats.average,
            10.4));
    }

    void quartilesAndBoxOutliers()
    {
        // The median 5.5 splits the values into halves of five, whose own medians are 3 and 8.
        // With the conventional limit of 1.5 interquartile ranges, the upper bound is 8 + 7.5 =
        // 15.5, which only 100 exceeds.
        const auto g = run(rowsOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 100})).stats;
        QCOMPARE(g.median, 5.5);
        QCOMPARE(g.lowerQuartile, 3.0);
        QCOMPARE(g.upperQuartile, 8.0);
        QCOMPARE(g.interquartileRange, 5.0);
        QCOMPARE(g.boxOutliers.n_elem, arma::uword(1));
        QCOMPARE(g.boxOutliers[0], 100.0);
    }

    void recordsThatAreNotKept()
    {
        // Three ways to end up without a usable result: no rows at all, finite values without any
        // finite points behind them, and no finite value. Each still returns an outcome, but one
        // marked as not cacheable.
        QVERIFY(!run({}).cacheable);
        const auto noPoints = run({{5.0, 0.1, 0.0, kNaN}, {6.0, 0.1, 0.0, kNaN}});
        QVERIFY(!noPoints.cacheable);
        QVERIFY(std::isnan(noPoints.stats.average));
        const auto noFinite = run({{kNaN, 0.1, 4.0, kNaN}});
        QVERIFY(!noFinite.cacheable);
        QCOMPARE(noFinite.stats.numSelections, 0);
    }

    void texts_data()
    {
        QTest::addColumn<double>("average");
        QTest::addColumn<double>("uncertainty");
        QTest::addColumn<double>("absolute");
        QTest::addColumn<QString>("averageText");
        QTest::addColumn<QString>("uncertaintyText");
        // The absolute figure sets how far the average is rounded, down to its second significant
        // digit: 40 gives whole units, so 12345.6 becomes 12346.
        QTest::newRow("exponent form") << 12345.6 << 40.0 << 40.0 << "1.2346E+04"
                                       << "4.0E+01";
        // Here the uncertainty shown is a percentage, but the average is rounded by the absolute
        // 3.0, to tenths.
        QTest::newRow("percent") << 200.0 << 1.5 << 3.0 << "200.0"
                                 << "1.5";
        QTest::newRow("rounded to the absolute figure") << 3.14159 << 0.0123 << 0.0123 << "3.142"
                                                        << "0.012";
        QTest::newRow("average near zero") << 1e-12 << 0.5 << 0.5 << "0"
                                           << "5.0E-01";
        // Without a usable absolute figure the average gets three significant digits, as in the
        // last two rows too.
        QTest::newRow("no uncertainty") << 42.0 << 0.0 << 0.0 << "4.20E+01"
                                        << "0";
        // An average that is not finite blanks both texts, even though the uncertainty itself is
        // finite.
        QTest::newRow("average not finite") << kNaN << 1.0 << 1.0 << "-"
                                            << "-";
        QTest::newRow("uncertainty not finite") << 2.5 << kNaN << kNaN << "2.50"
                                                << "-";
        // An infinite absolute figure blanks the uncertainty text although the uncertainty passed
        // in is an ordinary 1.0.
        QTest::newRow("absolute infinite") << 2.5 << 1.0 << std::numeric_limits<double>::infinity() << "2.50"
                                           << "-";
    }

    void texts()
    {
        QFETCH(double, average);
        QFETCH(double, uncertainty);
        QFETCH(double, absolute);
        QFETCH(QString, averageText);
        QFETCH(QString, uncertaintyText);
        GroupStatsStruct g;
        g.average = average;
        g.uncertainty = uncertainty;
        GroupStatistics::formatTexts(g, absolute);
        QCOMPARE(g.averageText, averageText);
        QCOMPARE(g.uncertaintyText, uncertaintyText);
    }

    // The same texts through a whole computation: 200 +- 1.06066 has a 2SD of 3.
    void percentFormThroughComputation()
    {
        // Two values at distance a from their mean have a sample deviation of a * sqrt(2) = 1.5.
        // Twice that is 3, which is 1.5 percent of 200.
        const double a = 3.0 / (2.0 * std::sqrt(2.0));
        const auto g = run(rowsOf({200.0 - a, 200.0 + a}), ResultsManager::None, ResultsManager::Mean,
                           ResultsManager::TwoSDpercent)
                           .stats;
        QVERIFY(close(g.uncertainty, 1.5));
        QCOMPARE(g.averageText, QStringLiteral("200.0"));
        QCOMPARE(g.uncertaintyText, QStringLiteral("1.5"));
    }
};

MIRELO_TEST(TestGroupStatistics)
#include "tst_groupstatistics.moc"
