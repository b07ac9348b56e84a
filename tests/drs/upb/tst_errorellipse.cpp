/*
 * Checks a chi-squared quantile against known values, then ellipse points against semi-axes of s
 * times the square root of that quantile, and last the plotted curve against its inputs. The
 * quantile sets the scale of both point tests, so a fault there shows up in them too. Each test
 * builds its own plot or points and shares no state with the others.
 */
#include "chisquaredquantile.h"
#include "errorellipse.h"
#include "messagecapture.h"
#include "testregistry.h"

#include <qcustomplot.h>

#include <QtTest>

#include <cmath>
#include <limits>

// The chi-squared quantile and the confidence ellipse.
class TestErrorEllipse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quantile_data()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::addColumn<double>("p");
        QTest::addColumn<double>("k");
        QTest::addColumn<double>("expected");
        // With two degrees of freedom the quantile has the closed form q = -2 ln(1 - p), so p =
        // 0.95 gives 5.9915 here and in the next row.
        QTest::newRow("95 % of 2") << 0.95 << 2.0 << 5.991464547107979;
        QTest::newRow("-2 ln(0.05)") << 0.95 << 2.0 << -2.0 * std::log(0.05);
        // One degree of freedom is the square of a standard normal, and 68.27 % of that lies
        // within one sigma, so q = 1.
        QTest::newRow("68.27 % of 1") << 0.6826894921370859 << 1.0 << 1.0;
        QTest::newRow("p = 0") << 0.0 << 2.0 << 0.0;
        QTest::newRow("p = 1") << 1.0 << 2.0 << inf;
        QTest::newRow("p < 0") << -0.1 << 2.0 << nan;
        QTest::newRow("p > 1") << 1.1 << 2.0 << nan;
        QTest::newRow("p NaN") << nan << 2.0 << nan;
        QTest::newRow("k NaN") << 0.5 << nan << nan;
        QTest::newRow("k < 0") << 0.5 << -1.0 << nan;
    }

    void quantile()
    {
        QFETCH(double, p);
        QFETCH(double, k);
        QFETCH(double, expected);
        const double q = chiSquaredQuantile(p, k);
        // NaN and infinity need branches of their own, because a difference with either never
        // passes a tolerance.
        if (std::isnan(expected))
            QVERIFY(std::isnan(q));
        else if (std::isinf(expected))
            QVERIFY(std::isinf(q) && q > 0);
        else
            QVERIFY2(std::fabs(q - expected) <= 1e-9 * std::max(1.0, expected),
                     qPrintable(QString::number(q, 'g', 12)));
    }

    void axisAlignedEllipseReachesItsSemiAxes()
    {
        // The arguments run x, sx, y, sy, rho, p. With sqrt(5.9915) = 2.44775 the semi-axes are 2
        // * 2.44775 = 4.8955 and 1 * 2.44775.
        const auto points = errorEllipsePoints(10.0, 2.0, 20.0, 1.0, 0.0, 0.95);
        const arma::vec &x = points.first;
        const arma::vec &y = points.second;
        QCOMPARE(x.n_elem, arma::uword(100));
        // The points only sample the curve, so an extreme may fall between two of them; the
        // tolerance is wider than for the ellipse equation below.
        QVERIFY(std::fabs(x.max() - 10.0 - 4.8954937) < 2e-3);
        QVERIFY(std::fabs(10.0 - x.min() - 4.8954937) < 2e-3);
        QVERIFY(std::fabs(y.max() - 20.0 - 2.4477468) < 2e-3);
        QVERIFY(std::fabs(20.0 - y.min() - 2.4477468) < 2e-3);
        // Every point lies on the ellipse, the last on the first.
        const arma::vec r = arma::square((x - 10.0) / 4.8954937) + arma::square((y - 20.0) / 2.4477468);
        QVERIFY(arma::approx_equal(r, arma::vec(100, arma::fill::ones), "absdiff", 1e-6));
        QVERIFY(std::fabs(x[0] - x[99]) < 1e-12 && std::fabs(y[0] - y[99]) < 1e-12);
    }

    void correlatedEllipseLiesAlongTheDiagonal()
    {
        // For unit sigmas and rho = 0.8 the covariance has eigenvalues 1.8 and 0.2 along the two
        // diagonals, giving semi-axes sqrt(1.8 q) = 3.284 and sqrt(0.2 q) = 1.095.
        const double q = chiSquaredQuantile(0.95, 2);
        const auto points = errorEllipsePoints(0.0, 1.0, 0.0, 1.0, 0.8, 0.95);
        const arma::vec along = (points.first + points.second) / std::sqrt(2.0);
        const arma::vec across = (points.second - points.first) / std::sqrt(2.0);
        QVERIFY(std::fabs(arma::abs(along).max() - std::sqrt(1.8 * q)) < 1e-3 * std::sqrt(1.8 * q));
        QVERIFY(std::fabs(arma::abs(across).max() - std::sqrt(0.2 * q)) < 1e-3 * std::sqrt(0.2 * q));
        const arma::vec r = arma::square(along) / (1.8 * q) + arma::square(across) / (0.2 * q);
        QVERIFY(arma::approx_equal(r, arma::vec(100, arma::fill::ones), "absdiff", 1e-9));
    }

    void curveOnThePlot()
    {
        QCustomPlot plot;
        QCPCurve *curve = plotErrorEllipse(&plot, 1.0, 2.0, 3.0, 1.0, 0.0, QBrush(Qt::red), QPen(Qt::blue), nullptr,
                                           nullptr, nullptr, 0.95);
        QVERIFY(curve);
        // With the three pointers null, the curve goes to the plot's own axes and current layer.
        QCOMPARE(curve->keyAxis(), plot.xAxis);
        QCOMPARE(curve->valueAxis(), plot.yAxis);
        QCOMPARE(curve->layer(), plot.currentLayer());
        QCOMPARE(curve->data()->size(), 100);
        QCOMPARE(curve->pen().color(), QColor(Qt::blue));
        QCOMPARE(curve->brush().color(), QColor(Qt::red));
        QCOMPARE(curve->lineStyle(), QCPCurve::lsLine);
        QCOMPARE(plot.plottableCount(), 1);

        // The record form reads x, y, sx, sy, (one value), rho.
        QCPCurve *fromRecord = plotErrorEllipse(&plot, QVector<double>{1.0, 3.0, 2.0, 1.0, 99.0, 0.0}, QBrush(), QPen(),
                                                nullptr, nullptr, nullptr, 0.95);
        QCOMPARE(fromRecord->data()->size(), 100);
        // Both calls describe one ellipse in different argument orders. Reading the 99 as rho, or
        // swapping y and sx, would move the points.
        for (int i = 0; i < 100; ++i) {
            QCOMPARE(fromRecord->data()->at(i)->key, curve->data()->at(i)->key);
            QCOMPARE(fromRecord->data()->at(i)->value, curve->data()->at(i)->value);
        }
    }

    void failuresGiveAnEmptyCurve()
    {
        QCustomPlot plot;
        MessageCapture capture;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The NaN is sx. The capture has to exist before this call to see its message.
        QCPCurve *curve =
            plotErrorEllipse(&plot, 0.0, nan, 0.0, 1.0, 0.0, QBrush(), QPen(), nullptr, nullptr, nullptr, 0.95);
        QVERIFY(curve);
        QCOMPARE(curve->data()->size(), 0);
        QVERIFY(capture.containsText(QStringLiteral("The was a problem plotting an ellipse.")));
        // Five values leave no sixth for rho. Failure still returns a curve, empty but added to
        // the plot, so the count below is 2.
        QCPCurve *shortRecord =
            plotErrorEllipse(&plot, QVector<double>{1, 2, 3, 4, 5}, QBrush(), QPen(), nullptr, nullptr, nullptr, 0.95);
        QCOMPARE(shortRecord->data()->size(), 0);
        QCOMPARE(plot.plottableCount(), 2);
    }
};

MIRELO_TEST(TestErrorEllipse)
#include "tst_errorellipse.moc"
