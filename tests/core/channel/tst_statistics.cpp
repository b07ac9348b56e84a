/*
 * Checks the statistics a TimeSeriesData channel gives for index lists, selections, segments and
 * selection groups. A selection's times become inclusive index ranges in a TimeSeriesSegment, and
 * stats() works on the points in them; mean() takes a path of its own, with a different outlier
 * band. The default method comes from session-wide settings, so tests that depend on a particular
 * one hold a Methods object while they run. Groups and selections refer to each other, so group()
 * records each group and cleanup() takes them apart after every test.
 */
#include "channels/timeseriesdata.h"
#include "helpers/notanumber.h"
#include "channels/timeseriessegment.h"
#include "channels/timeseriesstats.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Column = TimeSeriesData::Column;
using ColumnPtr = TimeSeriesData::ColumnPtr;
using ChannelPtr = QSharedPointer<TimeSeriesData>;
using GroupPtr = QSharedPointer<SelectionGroup>;
using SelectionPtr = QSharedPointer<Selection>;


// Points at times 0, 1, 2, ... with the given values.
ChannelPtr channel(const std::vector<double> &values, const QString &name = QStringLiteral("U238"))
{
    // `values` needs at least one element: for none, regspace would count down from 0 to -1 and
    // give two times.
    const Column time = arma::regspace<Column>(0, double(values.size()) - 1);
    return ChannelPtr::create(name, TimeSeriesData::tsInput, ColumnPtr::create(time), ColumnPtr::create(values));
}

// Groups made here are in no store, which would break their group-selection cycles: cleanup() does.
QList<GroupPtr> &madeGroups()
{
    static QList<GroupPtr> groups;
    return groups;
}

// The group is recorded before it is handed out, so cleanup() reaches it even when a failed check
// ends the test early.
GroupPtr group(SelectionGroup::SelectionGroupType type)
{
    madeGroups().append(GroupPtr::create(Session().data(), QStringLiteral("G"), type));
    return madeGroups().last();
}

// The owner may be null, which gives a selection without a group. Tests of group statistics also
// pass the result to addSelection().
SelectionPtr selection(const GroupPtr &owner, double start, double end)
{
    return SelectionPtr::create(owner, start, end, false);
}

// Indices 0 to n - 1. n must be at least 1, since n - 1 would wrap to the largest quint64 for 0.
arma::Col<quint64> all(int n)
{
    return arma::regspace<arma::Col<quint64>>(0, quint64(n - 1));
}

// Sets the session's methods for one test and puts the defaults back afterwards.
struct Methods
{
    // The methods belong to the session, not to a channel, so they reach every channel the test
    // asks.
    Methods(TimeSeriesData::StatsMethod normal, TimeSeriesData::StatsMethod baseline)
    {
        Session().data()->setNormalStatsMethod(normal);
        Session().data()->setBaselineStatsMethod(baseline);
    }
    // Runs on an early return from a failed check too. It sets fixed defaults, not the methods
    // found at construction, so an inner object would also undo the settings of an outer one.
    ~Methods()
    {
        Session().data()->setNormalStatsMethod(TimeSeriesData::smMean3SDOutlierRejection);
        Session().data()->setBaselineStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
    }
};

} // namespace

class TestStatistics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row. The selections must go before
    // the list is cleared, because the list is the way to reach the groups.
    void cleanup()
    {
        for (const GroupPtr &g : qAsConst(madeGroups()))
            g->clearSelections();
        madeGroups().clear();
    }

    void methods_data()
    {
        QTest::addColumn<std::vector<double>>("values");
        QTest::addColumn<int>("method");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("uncertainty");
        QTest::addColumn<int>("outliers");
        QTest::addColumn<double>("sum");
        const std::vector<double> spike{1, 2, 3, 4, 100};
        // The mean is 22 and the deviations are -21, -20, -19, -18 and 78. Twice the result is
        // about 87, so 100 lies inside even a band of two standard deviations.
        const double sd5 = std::sqrt((441.0 + 400 + 361 + 324 + 6084) / 4.0); // about 43.6
        QTest::newRow("mean, band keeps all") << spike << 1 << 22.0 << 2 * sd5 << 0 << 110.0;
        QTest::newRow("plain mean") << spike << 0 << 22.0 << 2 * sd5 << 0 << 110.0;
        QTest::newRow("median, MAD") << spike << 3 << 3.0 << 2.0 << 0 << 110.0;
        // The distances from the median 3 are 2, 1, 0, 1 and 97, so the MAD is 1 and the band runs
        // from 1 to 5. Being strict, it drops the 1 on its edge as well as the 100, leaving 2, 3
        // and 4 with the sum 9.
        QTest::newRow("median, strict 2 MAD band") << spike << 4 << 3.0 << 2.0 << 2 << 9.0;
        // The value is the cube root of 1000, but the uncertainty is still twice the standard
        // deviation about the arithmetic mean 37.
        QTest::newRow("geometric mean") << std::vector<double>{1, 10, 100} << 6 << 10.0
                                        << 2 * std::sqrt(((36.0 * 36 + 27 * 27 + 63 * 63)) / 2.0) << 0 << 111.0;
        const std::vector<double> same{5, 5, 5, 5};
        // Equal values give a band of zero width. A strict comparison alone would reject every
        // point; the rows expect none rejected.
        for (int method : {1, 2, 4, 5, 7, 8})
            QTest::newRow(qPrintable(QStringLiteral("all equal, method %1").arg(method)))
                << same << method << 5.0 << 0.0 << 0 << 20.0;
        // Only the value turns NaN; the uncertainty and the sum are still those of the plain
        // numbers.
        QTest::newRow("geometric, negative value")
            << std::vector<double>{4, -1, 2} << 6 << kNaN << 2 * 2.5166114784235836 << 0 << 5.0;
        // Any zero gives 0 and any negative value NaN, wherever they stand.
        const auto orderRow = [](const std::vector<double> &v) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("geometric, %1 %2 %3").arg(v[0]).arg(v[1]).arg(v[2])));
        };
        for (const std::vector<double> &order : {std::vector<double>{4, 2, 0}, {4, 0, 2}, {0, 4, 2}, {0, 2, 4}})
            orderRow(order) << order << 6 << 0.0 << 4.0 << 0 << 6.0;
        orderRow({0, 3, 0}) << std::vector<double>{0, 3, 0} << 6 << 0.0 << 2 * std::sqrt(3.0) << 0 << 3.0;
        // A negative value outweighs a zero, whichever comes first.
        for (const std::vector<double> &order : {std::vector<double>{0, -1, 4}, {-1, 0, 4}, {4, 0, -1}, {4, -1, 0}})
            orderRow(order) << order << 6 << kNaN << 2 * std::sqrt(7.0) << 0 << 3.0;
    }

    void methods()
    {
        QFETCH(std::vector<double>, values);
        QFETCH(int, method);
        QFETCH(double, value);
        QFETCH(double, uncertainty);
        QFETCH(int, outliers);
        QFETCH(double, sum);
        ChannelPtr ch = channel(values);
        const TimeSeriesStats s = ch->stats(all(int(values.size())), TimeSeriesData::StatsMethod(method));
        // The tolerance is absolute up to 1 and relative above it, and two NaN count as equal.
        const auto near = [](double a, double b) {
            return (std::isnan(a) && std::isnan(b)) || std::abs(a - b) <= 1e-12 * std::max(1.0, std::abs(b));
        };
        QVERIFY2(near(s.value, value), qPrintable(QString::number(s.value, 'g', 17)));
        QVERIFY2(near(s.uncertainty, uncertainty), qPrintable(QString::number(s.uncertainty, 'g', 17)));
        QCOMPARE(s.noOfOutliers, outliers);
        QVERIFY2(near(s.sum, sum), qPrintable(QString::number(s.sum, 'g', 17)));
        // Both counts are taken before outliers are rejected: the strict band row expects 5 points
        // and 2 outliers.
        QCOMPARE(s.noOfPoints, int(values.size()));
        QCOMPARE(s.numFinitePoints, int(values.size()));
        QVERIFY(std::isnan(s.spareValue));
    }

    void selectionMeanUsesInclusiveBand()
    {
        Methods methods(TimeSeriesData::smMedianMAD2SDOutlierRejection, TimeSeriesData::smMeanNoOutlierRejection);
        ChannelPtr ch = channel({1, 2, 3, 4, 100});
        SelectionPtr sel = selection(group(SelectionGroup::sgSample), -1, 5);
        // mean() keeps values on the edge of the band from 1 to 5, so 1, 2, 3 and 4 remain and
        // give 2.5. stats() drops the 1 and gives 3.
        QCOMPARE(ch->mean(sel), 2.5);
        QCOMPARE(ch->stats(sel, TimeSeriesData::Default).value, 3.0);
    }

    void nanSelection()
    {
        Methods methods(TimeSeriesData::smMeanNoOutlierRejection, TimeSeriesData::smMeanNoOutlierRejection);
        ChannelPtr ch = channel({kNaN, kNaN, kNaN});
        SelectionPtr sel = selection(group(SelectionGroup::sgSample), -1, 5);
        const TimeSeriesStats s = ch->stats(sel, TimeSeriesData::smMean2SDOutlierRejection);
        // NaN points count as points but not as finite ones.
        QCOMPARE(s.noOfPoints, 3);
        QCOMPARE(s.numFinitePoints, 0);
        QVERIFY(std::isnan(s.value) && std::isnan(s.sum) && std::isnan(s.uncertainty));
        // mean() has nothing left to average, logs Armadillo's exception and returns NaN. The
        // expected message has to be announced before the call that logs it.
        QTest::ignoreMessage(
            QtDebugMsg, QRegularExpression(QStringLiteral("^Error exception: .*mean\\(\\): object has no elements")));
        QVERIFY(std::isnan(ch->mean(sel)));
    }

    void emptyRanges()
    {
        ChannelPtr ch = channel({1, 2, 3, 4});
        const GroupPtr sample = group(SelectionGroup::sgSample);
        // Both ends fall between the points at 1 and 2, so no point is inside.
        SelectionPtr between = selection(sample, 1.2, 1.8);
        QCOMPARE(ch->numberOfPoints(between), 0);
        TimeSeriesStats s = ch->stats(between, TimeSeriesData::Default);
        QCOMPARE(s.noOfPoints, 0);
        QVERIFY(std::isnan(s.value));
        QVERIFY(std::isnan(ch->sd(between)));

        // Ending exactly at the first time wraps the end index; it is an empty range, quickly.
        SelectionPtr atFirst = selection(sample, -5, 0);
        const TimeSeriesSegment seg = ch->segment(atFirst);
        QCOMPARE(seg.ranges.size(), 1);
        // The end index is one before the first point, and 0 - 1 wraps in quint64. Code that walks
        // ranges must recognise this value as empty.
        QCOMPARE(seg.ranges.first().second, std::numeric_limits<quint64>::max());
        QCOMPARE(seg.points(), 0);
        QCOMPARE(seg.asuvec().n_elem, arma::uword(0));
        QCOMPARE(ch->numberOfPoints(atFirst), 0);
        // A loop from 0 up to the wrapped end would not finish in any useful time, so the limit of
        // one second tells it from a proper check.
        QElapsedTimer timer;
        timer.start();
        s = ch->stats(atFirst, TimeSeriesData::Default);
        QVERIFY(timer.elapsed() < 1000);
        QCOMPARE(s.noOfPoints, 0);
        QVERIFY(std::isnan(s.value));

        // A range past the last point counts as none.
        TimeSeriesSegment past;
        past.ranges = {qMakePair(quint64(2), quint64(9))};
        past.statsMethod = TimeSeriesData::smMeanNoOutlierRejection;
        // points() knows nothing of the channel and counts 9 - 2 + 1 = 8. stats() drops the range
        // as a whole, including points 2 and 3, which do exist.
        QCOMPARE(past.points(), 8);
        QCOMPARE(ch->stats(past).noOfPoints, 0);
        // A null selection stands for the whole channel here.
        QCOMPARE(ch->numberOfPoints(SelectionPtr()), 4);
    }

    void linkedSelectionSegment()
    {
        ChannelPtr ch = channel({1, 2, 3, 4, 5, 6});
        const GroupPtr g = group(SelectionGroup::sgSample);
        SelectionPtr a = selection(g, -0.5, 1.5); // points 0 and 1
        SelectionPtr b = selection(g, 2.5, 4.5);  // points 3 and 4
        auto linked = SelectionPtr::create(g, true);
        linked->addLinkedSelections({a, b});
        const TimeSeriesSegment seg = ch->segment(linked);
        QCOMPARE(seg.ranges.size(), 2);
        QCOMPARE(seg.ranges.at(0), qMakePair(quint64(0), quint64(1)));
        QCOMPARE(seg.ranges.at(1), qMakePair(quint64(3), quint64(4)));
        QCOMPARE(ch->numberOfPoints(linked), 4);
        QCOMPARE(ch->stats(linked, TimeSeriesData::smMeanNoOutlierRejection).value, (1.0 + 2 + 4 + 5) / 4);
        // The plain statistics use the span from the first start to the last end.
        QCOMPARE(ch->median(linked), 3.0);
    }

    void segmentValueType()
    {
        TimeSeriesSegment seg;
        // Ranges include both ends: 2 to 4 holds three points and 9 to 9 one. An end just below
        // its start, as in 7 to 6, is an empty range and adds nothing to the count or the indices.
        seg.ranges = {qMakePair(quint64(2), quint64(4)), qMakePair(quint64(7), quint64(6)),
                      qMakePair(quint64(9), quint64(9))};
        seg.selection = selection(GroupPtr(), 0, 1);
        QCOMPARE(seg.points(), 4);
        const arma::Col<quint64> indices = seg.asuvec();
        QCOMPARE(std::vector<quint64>(indices.begin(), indices.end()), (std::vector<quint64>{2, 3, 4, 9}));
        // Moving must leave the source empty, with no ranges and no hold on the selection; the
        // last check reads it after the move for that reason.
        TimeSeriesSegment moved(std::move(seg));
        QCOMPARE(moved.points(), 4);
        QVERIFY(seg.ranges.isEmpty() && seg.selection.isNull());
    }

    void methodComesFromTheGroup()
    {
        Methods methods(TimeSeriesData::smMedianMAD2SDOutlierRejection, TimeSeriesData::smMeanNoOutlierRejection);
        ChannelPtr ch = channel({1, 2, 3, 4, 100});
        SelectionPtr base = selection(group(SelectionGroup::sgBaseline), -1, 5);
        SelectionPtr sample = selection(group(SelectionGroup::sgSample), -1, 5);
        SelectionPtr loose = selection(GroupPtr(), -1, 5);
        QCOMPARE(ch->stats(base, TimeSeriesData::Default).value, 22.0);
        QCOMPARE(ch->stats(sample, TimeSeriesData::Default).value, 3.0);
        // An index list carries no group, so Default falls to the normal method, as for a sample.
        QCOMPARE(ch->stats(all(5), TimeSeriesData::Default).value, 3.0);
        QCOMPARE(ch->stats(base, TimeSeriesData::smMeanNoOutlierRejection).value, 22.0);
        QCOMPARE(ch->segment(base).statsMethod, TimeSeriesData::smMeanNoOutlierRejection);
        // Without a group: the normal method, never the baseline rules.
        QCOMPARE(ch->stats(loose, TimeSeriesData::Default).value, ch->stats(sample, TimeSeriesData::Default).value);
        QCOMPARE(ch->mean(loose), ch->mean(sample));
        QCOMPARE(ch->mean(base), 22.0);
    }

    void ppmBaseline()
    {
        const GroupPtr base = group(SelectionGroup::sgBaseline);
        base->addSelection(selection(base, -1, 5));
        // A baseline mean is NaN on a channel whose name ends in _ppm. The case of the letters
        // matters: the same values under _PPM give the usual 2.
        ChannelPtr lower = channel({1, 2, 3}, QStringLiteral("U238_ppm"));
        ChannelPtr upper = channel({1, 2, 3}, QStringLiteral("U238_PPM"));
        QVERIFY(std::isnan(lower->mean(base->selections().first())));
        QVERIFY(std::isnan(lower->groupMean_raw(base)));
        QCOMPARE(upper->mean(base->selections().first()), 2.0);
        QCOMPARE(upper->groupMean_raw(base), 2.0);
        // A sample group on the same channel is not affected.
        const GroupPtr sample = group(SelectionGroup::sgSample);
        sample->addSelection(selection(sample, -1, 5));
        QCOMPARE(lower->groupMean_raw(sample), 2.0);
    }

    void geometricMeanThroughSelectionMean()
    {
        Methods methods(TimeSeriesData::smGeoMeanNoOutlierRejection, TimeSeriesData::smMeanNoOutlierRejection);
        ChannelPtr ch = channel({1, 10, 100});
        SelectionPtr sel = selection(group(SelectionGroup::sgSample), -1, 5);
        QVERIFY(std::abs(ch->mean(sel) - 10.0) < 1e-12);
        // Default normally resolves to the session's normal method. With Default stored there too,
        // no method is left to run, and both paths answer NaN. The Methods object puts the setting
        // right at the end.
        Session().data()->setNormalStatsMethod(TimeSeriesData::Default);
        QVERIFY(std::isnan(ch->mean(sel)));
        QVERIFY(std::isnan(ch->stats(all(3), TimeSeriesData::Default).value));
    }

    void plainStatistics()
    {
        ChannelPtr ch = channel({2, 4, kNaN, 6});
        SelectionPtr sel = selection(GroupPtr(), -1, 1.5); // points 0 and 1
        QCOMPARE(ch->raw_mean(sel), 3.0);
        QCOMPARE(ch->median(sel), 3.0);
        QCOMPARE(ch->sd(sel), std::sqrt(2.0));
        QCOMPARE(ch->twosd(sel), 2 * std::sqrt(2.0));
        // The standard error is the deviation over the root of the number of points: sqrt(2) /
        // sqrt(2) = 1.
        QCOMPARE(ch->se(sel), 1.0);
        QCOMPARE(ch->twose(sel), 2.0);
        QCOMPARE(ch->sum(sel), 6.0);
        QCOMPARE(ch->min(sel), 2.0);
        QCOMPARE(ch->max(sel), 4.0);

        SelectionPtr withNaN = selection(GroupPtr(), -1, 5);
        // The mean passes over the NaN, (2 + 4 + 6) / 3 = 4, and so does the maximum, while the
        // sum and the median become NaN.
        QCOMPARE(ch->raw_mean(withNaN), 4.0);
        QVERIFY(std::isnan(ch->sum(withNaN)));
        QCOMPARE(ch->max(withNaN), 6.0);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("median.*detected NaN")));
        QVERIFY(std::isnan(ch->median(withNaN)));

        // Null selections.
        QCOMPARE(ch->min(SelectionPtr()), 2.0);
        QCOMPARE(ch->max(SelectionPtr()), 6.0);
        QVERIFY(std::isnan(ch->sum(SelectionPtr())));
        // Without a selection, min() and max() search the whole channel, median() and sd() log a
        // message and return NaN, and raw_mean() throws.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("median.*Invalid selection")));
        QVERIFY(std::isnan(ch->median(SelectionPtr())));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("sd.*Invalid selection")));
        QVERIFY(std::isnan(ch->sd(SelectionPtr())));
        QVERIFY(std::isnan(ch->mean(SelectionPtr())));
        bool raised = false;
        try {
            ch->raw_mean(SelectionPtr());
        } catch (const std::runtime_error &) {
            raised = true;
        }
        QVERIFY(raised);
    }

    void groupStatistics()
    {
        Methods methods(TimeSeriesData::smMeanNoOutlierRejection, TimeSeriesData::smMeanNoOutlierRejection);
        ChannelPtr ch = channel({1, 3, 10, 20, 5, 7});
        const GroupPtr g = group(SelectionGroup::sgSample);
        // The ends at 1.5 and 3.5 fall between points, so each selection holds exactly two. Group
        // statistics work on the selection means 2, 15 and 6, not on the six points.
        g->addSelection(selection(g, -1, 1.5)); // mean 2
        // A single mean has no scatter, and both functions answer 0 instead of NaN.
        QCOMPARE(ch->groupUncertainty(g), 0.0);
        QCOMPARE(ch->sd(g), 0.0);
        g->addSelection(selection(g, 1.5, 3.5)); // mean 15
        g->addSelection(selection(g, 3.5, 9));   // mean 6
        const arma::vec m = ch->means(g);
        QCOMPARE(std::vector<double>(m.begin(), m.end()), (std::vector<double>{2, 15, 6}));
        QCOMPARE(ch->groupMean_raw(g), 23.0 / 3.0);
        QCOMPARE(ch->median(g), 6.0);
        QCOMPARE(ch->min(g), 2.0);
        QCOMPARE(ch->max(g), 15.0);
        // The sum of squares is divided by 2, one less than the number of selections.
        const double sd = std::sqrt(
            ((2 - 23.0 / 3) * (2 - 23.0 / 3) + (15 - 23.0 / 3) * (15 - 23.0 / 3) + (6 - 23.0 / 3) * (6 - 23.0 / 3)) /
            2.0);
        QVERIFY(std::abs(ch->groupUncertainty(g) - sd) < 1e-12);
        QVERIFY(std::abs(ch->sd(g) - sd) < 1e-12);

        const GroupPtr empty = group(SelectionGroup::sgSample);
        QVERIFY(ch->means(empty).is_empty());
        QVERIFY(std::isnan(ch->groupUncertainty(empty)));
        QVERIFY(std::isnan(ch->groupMean_raw(empty)));
        // An empty group is answered differently by each function: 0 here, NaN from
        // groupUncertainty() and groupMean_raw(), an exception from median().
        QCOMPARE(ch->sd(empty), 0.0);
        bool raised = false;
        try {
            ch->median(empty);
        } catch (const std::logic_error &) {
            raised = true;
        }
        QVERIFY(raised);
        // groupMSWD() and groupProbOfFit() log that they are not implemented and return 0, which
        // is no measured result.
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("groupMSWD.*this function is not implemented!")));
        QCOMPARE(ch->groupMSWD(g), 0.0);
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("groupProbOfFit.*this function is not implemented!")));
        QCOMPARE(ch->groupProbOfFit(g), 0.0);
    }

    void indexOutsideTheChannel()
    {
        ChannelPtr ch = channel({1, 2});
        bool raised = false;
        try {
            // Index 5 lies beyond the two points; the error must reach the caller as a
            // std::logic_error.
            ch->stats(arma::Col<quint64>{0, 5}, TimeSeriesData::smMeanNoOutlierRejection);
        } catch (const std::logic_error &) {
            raised = true;
        }
        QVERIFY(raised);
        // The lock was released: the channel still answers.
        QCOMPARE(ch->length(), 2);
    }
};

MIRELO_TEST(TestStatistics)
#include "tst_statistics.moc"
