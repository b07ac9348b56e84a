/*
 * Tests the plot that draws a point with an error bar for each selection of a group, marks the
 * chosen selection and frames the values with a band and a mean line. Every test starts from a
 * fresh store with one channel of five stepped levels and a selection on each. The expected
 * numbers come from the session's results and are compared with the graphs, error bars and items
 * the plot holds. Input with nothing to draw must leave just a note and still let the next group
 * be drawn.
 */
#include "plotkit.h"
#include "testregistry.h"

#include "browser/statsplot.h"
#include "results/result.h"

#include <QtTest>

#include <cmath>

using namespace plotkit;

namespace {

template <typename T> QList<T *> itemsOf(QCustomPlot &plot)
{
    QList<T *> found;
    for (int i = 0; i < plot.itemCount(); ++i)
        if (auto *item = qobject_cast<T *>(plot.item(i)))
            found << item;
    return found;
}

QCPErrorBars *errorBarsOf(QCustomPlot &plot)
{
    for (int i = 0; i < plot.plottableCount(); ++i)
        if (auto *bars = qobject_cast<QCPErrorBars *>(plot.plottable(i)))
            return bars;
    return nullptr;
}

// The tolerance is relative to b, the expected value, with a floor for small ones: at 12 it is
// 1.2e-8, at 0.5 it is 1e-9.
bool near(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

} // namespace

class TestStatsPlot : public QObject
{
    Q_OBJECT

    ChannelPtr m_channel;
    GroupPtr m_group;
    QList<SelectionPtr> m_selections;

private Q_SLOTS:
    // Five selections of ten points each, at levels that differ and with a spread of their own.
    void init()
    {
        resetStoreAndResults();
        const arma::vec t = arma::regspace(0, 0.5, 100);
        arma::vec v(t.n_elem);
        const double levels[] = {10, 12, 9, 15, 11};
        for (arma::uword i = 0; i < t.n_elem; ++i) {
            // A block is 20 s long; the last point, at 100 s, would open a sixth one and is held
            // in block 4.
            const int block = std::min(4, int(t(i) / 20));
            // The points alternate about the level by 0.3 in the first block and by 1.5 in the
            // last, so the five uncertainties differ and a swapped error bar shows.
            v(i) = levels[block] + ((i % 2) ? 0.3 : -0.3) * (1 + block);
        }
        m_channel = addChannel(QStringLiteral("Sr88"), t, v);
        m_group = Session().data()->createSelectionGroup(QStringLiteral("Samples"), SelectionGroup::sgSample);
        m_selections.clear();
        // Each selection covers the middle 10 s of its level, clear of the steps on either side.
        for (int i = 0; i < 5; ++i)
            m_selections << addSelection(m_group, 20 * i + 5, 20 * i + 15);
    }
    void cleanup() { resetStoreAndResults(); }

    void fiveSelectionsWithTheThirdHighlighted()
    {
        StatsPlot plot;
        plot.plotStats(m_channel, m_group, m_selections.at(2));

        arma::vec values(5), errors(5);
        for (int i = 0; i < 5; ++i) {
            const Result r = Session().results()->result(m_selections.at(i), m_channel);
            values(i) = r.value();
            errors(i) = r.uncertaintyAs2SE();
        }
        QVERIFY(arma::all(errors > 0));
        QVERIFY(arma::var(errors) > 0); // each bar is the selection's own

        QCOMPARE(plot.graphCount(), 2);
        QCPGraph *points = plot.graph(0);
        QCOMPARE(points->dataCount(), 5);
        QCOMPARE(points->lineStyle(), QCPGraph::lsNone);
        QCOMPARE(points->scatterStyle().shape(), QCPScatterStyle::ssDisc);
        QCOMPARE(points->scatterStyle().size(), 6.0);
        QCOMPARE(points->scatterStyle().brush().color(), QColor(Qt::black));
        for (int i = 0; i < 5; ++i) {
            // The key is the selection's place in the group, 0 to 4, and not a time.
            QCOMPARE(points->data()->at(i)->key, double(i));
            QCOMPARE(points->data()->at(i)->value, values(i));
        }

        QCPErrorBars *bars = errorBarsOf(plot);
        QVERIFY(bars);
        // Error bars hold no positions of their own; they take them from the graph they are
        // attached to.
        QCOMPARE(bars->dataPlottable(), points);
        QCOMPARE(bars->errorType(), QCPErrorBars::etValueError);
        QCOMPARE(bars->dataCount(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(bars->data()->at(i).errorMinus, errors(i));
            QCOMPARE(bars->data()->at(i).errorPlus, errors(i));
        }

        QCPGraph *highlight = plot.graph(1);
        QCOMPARE(highlight->dataCount(), 1);
        QCOMPARE(highlight->data()->at(0)->key, 2.0);
        QCOMPARE(highlight->data()->at(0)->value, values(2));
        QCOMPARE(highlight->scatterStyle().brush().color(), QColor(Qt::red));
        QCOMPARE(highlight->scatterStyle().size(), 8.0);
        QCOMPARE(highlight->lineStyle(), QCPGraph::lsNone);
        // Drawn last of its layer: over the points and their bars.
        QCOMPARE(highlight->layer(), points->layer());
        QCOMPARE(highlight->layer()->children().last(), highlight);

        // The band: the plain mean of the values plus and minus twice their sample standard deviation.
        const double a = arma::mean(values);
        const double u = 2 * arma::stddev(values);
        const auto rects = itemsOf<QCPItemRect>(plot);
        QCOMPARE(rects.size(), 1);
        QCOMPARE(rects.first()->pen().color(), QColor(Qt::blue));
        QCOMPARE(rects.first()->brush().style(), Qt::NoBrush);
        // Axis values grow upwards while QRectF takes the smaller y as its top, so after
        // normalizing, top is the lower limit of the band.
        const QRectF band = QRectF(rects.first()->topLeft->coords(), rects.first()->bottomRight->coords()).normalized();
        // Half a step beyond the first and last keys, 0 and 4.
        QCOMPARE(band.left(), -0.5);
        QCOMPARE(band.right(), 4.5);
        QVERIFY(near(band.top(), a - u));
        QVERIFY(near(band.bottom(), a + u));
        const auto lines = itemsOf<QCPItemStraightLine>(plot);
        QCOMPARE(lines.size(), 1);
        QVERIFY(near(lines.first()->point1->coords().y(), a));
        QVERIFY(near(lines.first()->point2->coords().y(), a));
        // A straight line is endless and takes its direction from two points; with equal x and
        // equal y it would have none.
        QVERIFY(lines.first()->point1->coords().x() != lines.first()->point2->coords().x());

        QCOMPARE(plot.xAxis->range(), QCPRange(-1, 5));
        QVERIFY(!plot.xAxis->tickLabels());
        QCOMPARE(plot.yAxis->label(), QStringLiteral("Sr88"));
        // The value range follows the error bars, not the band, and adds an eighth of their span
        // at both ends: bars from 8 to 16 give 7 to 17.
        const double lo = arma::min(values - errors);
        const double hi = arma::max(values + errors);
        QVERIFY(near(plot.yAxis->range().center(), (lo + hi) / 2));
        QVERIFY(near(plot.yAxis->range().size(), 1.25 * (hi - lo)));
    }

    // Nothing to draw: nothing chosen, an empty group, a group whose selections hold no point of the
    // channel. The plot shows only its hint, no axis labels, and logs nothing; the next group draws again.
    void nothingToDrawShowsTheEmptyState_data()
    {
        QTest::addColumn<int>("situation");
        QTest::newRow("no channel") << 0;
        QTest::newRow("no group") << 1;
        QTest::newRow("no selection") << 2;
        QTest::newRow("empty group") << 3;
        QTest::newRow("selections past the data") << 4;
    }

    void nothingToDrawShowsTheEmptyState()
    {
        QFETCH(int, situation);
        StatsPlot plot;
        // A full plot comes first, so the empty state has graphs and items to clear away.
        plot.plotStats(m_channel, m_group, m_selections.first());
        QVERIFY(plot.plottableCount() > 0 && plot.itemCount() > 0);
        QVERIFY(!plot.showsEmptyState());
        const unsigned long mark = MiLog().messageCount();
        GroupPtr group = m_group;
        SelectionPtr selection = m_selections.first();
        if (situation == 3) {
            group = Session().data()->createSelectionGroup(QStringLiteral("Empty"), SelectionGroup::sgSample);
        } else if (situation == 4) {
            group = Session().data()->createSelectionGroup(QStringLiteral("Late"), SelectionGroup::sgSample);
            // The channel ends at 100 s, so both selections exist but hold no points.
            selection = addSelection(group, 500, 510);
            addSelection(group, 600, 610);
        }
        // In the first three cases one argument is null and the others stay valid, so each guard
        // is met on its own.
        plot.plotStats(situation == 0 ? ChannelPtr() : m_channel, situation == 1 ? GroupPtr() : group,
                       situation == 2 ? SelectionPtr() : selection);
        QVERIFY(plot.showsEmptyState());
        QCOMPARE(plot.plottableCount(), 0);
        QCOMPARE(plot.itemCount(), 1);
        auto *hint = qobject_cast<QCPItemText *>(plot.item(0));
        QVERIFY(hint && !hint->text().isEmpty());
        QVERIFY(!plot.xAxis->tickLabels() && !plot.yAxis->tickLabels());
        QCOMPARE(MiLog().messageCount(), mark);

        plot.plotStats(m_channel, m_group, m_selections.first());
        QVERIFY(!plot.showsEmptyState());
        QVERIFY(plot.yAxis->tickLabels());
        QCOMPARE(plot.graph(0)->dataCount(), 5);
    }

    // A selection outside the group is drawn with the group but not highlighted.
    void aSelectionOutsideTheGroupIsNotHighlighted()
    {
        StatsPlot plot;
        // Made without being added to the group, and with the same times as its first selection,
        // so the highlight has to go by identity, not by span.
        const auto stranger = QSharedPointer<Selection>::create(m_group, 5, 15, false);
        plot.plotStats(m_channel, m_group, stranger);
        QCOMPARE(plot.graphCount(), 1);
        QCOMPARE(plot.graph(0)->dataCount(), 5);
    }

    // A narrow plot breaks its empty note into lines that fit the axis rect.
    void narrowEmptyPlotBreaksItsNote()
    {
        StatsPlot plot;
        plot.resize(240, 150);
        plot.show();
        // The lines are measured against the axis rect, whose width is settled once the window is
        // laid out on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        plot.plotStats(ChannelPtr(), GroupPtr(), SelectionPtr());
        plot.replot();
        auto *hint = qobject_cast<QCPItemText *>(plot.item(0));
        QVERIFY(hint);
        const QStringList lines = hint->text().split(QLatin1Char('\n'));
        // Without this the loop would also pass for a note left on one short line.
        QVERIFY(lines.size() > 1);
        for (const QString &line : lines)
            QVERIFY2(QFontMetrics(hint->font()).horizontalAdvance(line) <= plot.axisRect()->width(), qPrintable(line));
    }
};

MIRELO_TEST(TestStatsPlot)
#include "tst_statsplot.moc"
