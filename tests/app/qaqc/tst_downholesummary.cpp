/*
 * Builds the downhole summary plot from small hand-made curves and checks its panels, histogram,
 * figures of merit and legend behaviour. One helper turns a mean and a fit curve into the record
 * the plot is built from; the others dig bars and text items back out of the finished plot. The
 * curves are short enough that residuals can be worked out by hand, including fits of 0, whose
 * residual is infinite. The group with two selections is made anew before each test.
 */
#include "qaqcfixture.h"
#include "testregistry.h"

#include "qaqc/downholesummary.h"

#include <QtTest>

#include <qcustomplot.h>

#include <cmath>
#include <limits>

using namespace qaqctest;

namespace {

// In the order of the ratios on the plot. The thorium label comes last and goes unused when
// thorium is left out.
const QStringList kLabels{QStringLiteral("²⁰⁶Pb/²³⁸U"), QStringLiteral("²⁰⁷Pb/²³⁵U"), QStringLiteral("²⁰⁸Pb/²³²Th")};

// A record of two selections whose mean curve is `mean` and fit `fit` over beam seconds 1, 2, ...
UPbGeochronology::DownholeStruct record(const QSharedPointer<SelectionGroup> &group, const arma::vec &mean,
                                        const arma::vec &fit)
{
    UPbGeochronology::DownholeStruct d;
    // Four values give the beam seconds 1, 2, 3, 4. The length follows the mean, and the fit
    // shares this time axis even if it is shorter, which the failure test makes use of.
    const arma::vec t = arma::regspace(1.0, double(mean.n_elem));
    // The second selection runs 1 % above the mean curve. The group must hold at least two
    // selections. The explicit arma::vec evaluates the product, so the pair stores numbers and not
    // an unevaluated expression.
    for (int i = 0; i < 2; ++i)
        d.selectionData.insert(group->selection(i), qMakePair(t, arma::vec(mean * (1.0 + 0.01 * i))));
    d.meanData = mean;
    d.meanTime = t;
    d.fitData = fit;
    d.fitTime = t;
    return d;
}

// Histograms in the order they were added to the plot, which here is the order of the labels. The
// plot keeps ownership, so the pointers are good only while it lives.
QList<QCPBars *> barsOf(QCustomPlot &plot)
{
    QList<QCPBars *> bars;
    for (int i = 0; i < plot.plottableCount(); ++i)
        if (auto *b = qobject_cast<QCPBars *>(plot.plottable(i)))
            bars << b;
    return bars;
}

// The data are sorted by key, so bin 0 holds the lowest residuals. The index is not checked;
// callers keep it from 0 to 49.
double countAt(QCPBars *bars, int bin)
{
    return (bars->data()->constBegin() + bin)->value;
}

QStringList textsOf(QCustomPlot &plot)
{
    QStringList texts;
    for (int i = 0; i < plot.itemCount(); ++i)
        if (auto *t = qobject_cast<QCPItemText *>(plot.item(i)))
            texts << t->text();
    return texts;
}

} // namespace

class TestDownholeSummary : public QObject
{
    Q_OBJECT

    QSharedPointer<SelectionGroup> m_group;

private Q_SLOTS:
    void init()
    {
        clearSession();
        m_group = addGroup(QStringLiteral("Temora"), 2);
    }

    void withoutThorium()
    {
        UPbGeochronology::DownholeMap map;
        // 206/238: residuals (F - M) × 100 / F of 60 and -70 and a fit of 0.
        map[UPbGeochronology::Pb206_U238] = record(m_group, {0.4, 1.7, 1.0, 1.2}, {1.0, 1.0, 0.0, 1.2});
        map[UPbGeochronology::Pb207_U235] = record(m_group, {1.0, 1.2}, {1.0, 1.1});
        QCustomPlot plot;
        buildDownholeSummary(&plot, map, kLabels, false);

        QCOMPARE(plot.axisRectCount(), 3);
        auto *grid = plot.plotLayout();
        // Row first, then column: the two ratios share the top row and the residuals sit below the
        // second. The place at (1, 0), which thorium would take, must stay empty.
        QVERIFY(grid->element(0, 0) && grid->element(0, 1) && grid->element(1, 1));
        QVERIFY(!grid->element(1, 0));
        const QList<QCPBars *> bars = barsOf(plot);
        QCOMPARE(bars.size(), 2);
        QCOMPARE(bars.at(0)->name(), kLabels.at(0));
        QCOMPARE(bars.at(1)->name(), kLabels.at(1));
        // Fifty bars of width 2 cover 100 %. Residuals beyond either end are counted in the
        // outermost bar, so 60 and -70 are not lost.
        QCOMPARE(bars.at(0)->data()->size(), 50);
        QCOMPARE(bars.at(0)->width(), 2.0);
        auto *residuals = qobject_cast<QCPAxisRect *>(grid->element(1, 1));
        QCOMPARE(residuals->axis(QCPAxis::atBottom)->label(), QStringLiteral("Residual %"));
        QCPLegend *legend = nullptr;
        // Keeps the first legend found among the inset elements, as other items may be placed
        // there too.
        for (int i = 0; i < residuals->insetLayout()->elementCount(); ++i)
            legend = legend ? legend : qobject_cast<QCPLegend *>(residuals->insetLayout()->elementAt(i));
        QVERIFY(legend);
        QCOMPARE(legend->itemCount(), 2);

        // 60 in the last bin; -70 and the infinite residual of the fitted 0 in the first; 0 twice near the middle.
        QCOMPARE(countAt(bars.at(0), 49), 1.0);
        QCOMPARE(countAt(bars.at(0), 0), 2.0);
        double total = 0;
        for (int b = 0; b < 50; ++b)
            total += countAt(bars.at(0), b);
        // Four beam seconds give four counts, the infinite residual included.
        QCOMPARE(total, 4.0);

        // Figures of merit without the infinite residual; the mean curve sets the left range.
        const arma::vec s{(0.4 - 1.0) * 100.0, (1.7 - 1.0) * 100.0, 0.0};
        const double error = std::sqrt(arma::accu(arma::square(s)) / 2.0);
        const double bias = arma::accu(s) / 3.0;
        QVERIFY(textsOf(plot).contains(QStringLiteral("Error %: %1\nBias %: %2").arg(error).arg(bias)));
        auto *second = qobject_cast<QCPAxisRect *>(grid->element(0, 1));
        // The mean runs from 1.0 to 1.2 and the axis from 0.8 to 1.4, so the margin on either side
        // is 0.2, here the curve's own span.
        QVERIFY(qAbs(second->axis(QCPAxis::atLeft)->range().lower - 0.8) < 1e-12);
        QVERIFY(qAbs(second->axis(QCPAxis::atLeft)->range().upper - 1.4) < 1e-12);
        QCOMPARE(second->axis(QCPAxis::atLeft)->label(), kLabels.at(1));
        QCOMPARE(second->axis(QCPAxis::atBottom)->label(), QStringLiteral("Beam Seconds"));
        // Two selections, the mean and the fit on each ratio panel.
        QCOMPARE(second->graphs().size(), 4);

        // Choosing a legend item shows its histogram alone; none chosen shows all.
        legend->item(1)->setSelected(true);
        // Selecting in code does not send this signal, which QCustomPlot reserves for user
        // actions, so it is emitted by hand.
        emit plot.selectionChangedByUser();
        QVERIFY(!bars.at(0)->visible());
        QVERIFY(bars.at(1)->visible());
        legend->item(1)->setSelected(false);
        emit plot.selectionChangedByUser();
        QVERIFY(bars.at(0)->visible() && bars.at(1)->visible());
    }

    void withThorium()
    {
        UPbGeochronology::DownholeMap map;
        for (auto r : {UPbGeochronology::Pb206_U238, UPbGeochronology::Pb207_U235, UPbGeochronology::Pb208_Th232})
            map[r] = record(m_group, {1.0, 1.1, 1.2}, {1.0, 1.1, 1.15});
        QCustomPlot plot;
        buildDownholeSummary(&plot, map, kLabels, true);
        // Three ratio panels and the residuals; each ratio also brings one histogram and one text
        // with its figures of merit.
        QCOMPARE(plot.axisRectCount(), 4);
        QCOMPARE(barsOf(plot).size(), 3);
        QCOMPARE(textsOf(plot).size(), 3);
    }

    void figuresOfMerit()
    {
        const double inf = std::numeric_limits<double>::infinity();
        // The second point has a fit of 0 and is dropped. The one left, 1.1 against 1.0, gives a
        // bias of 10 %, while the error divides by n - 1 = 0 and becomes infinite.
        const auto one = downholeFiguresOfMerit({1.1, 2.0}, {1.0, 0.0});
        QCOMPARE(one.first, inf);
        QVERIFY(qAbs(one.second - 10.0) < 1e-9);
        // With no usable point the error is 0 and the bias, a mean of nothing, is NaN.
        const auto none = downholeFiguresOfMerit({1.0}, {0.0});
        QCOMPARE(none.first, 0.0);
        QVERIFY(std::isnan(none.second));
    }

    void failures()
    {
        UPbGeochronology::DownholeMap empty;
        QCustomPlot plot;
        QVERIFY_EXCEPTION_THROWN(buildDownholeSummary(&plot, empty, kLabels, true), std::exception);
        UPbGeochronology::DownholeMap uneven;
        // Two mean values against one fit value: curves of unequal length must throw, not be
        // compared in part. The second ratio is well formed, so the exception comes from this one.
        uneven[UPbGeochronology::Pb206_U238] = record(m_group, {1.0, 1.1}, {1.0});
        uneven[UPbGeochronology::Pb207_U235] = record(m_group, {1.0, 1.1}, {1.0, 1.1});
        QVERIFY_EXCEPTION_THROWN(buildDownholeSummary(&plot, uneven, kLabels, false), std::exception);
    }
};

MIRELO_TEST(TestDownholeSummary)
#include "tst_downholesummary.moc"
