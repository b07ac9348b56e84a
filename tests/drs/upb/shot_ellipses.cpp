#include "chisquaredquantile.h"
#include "errorellipse.h"
#include "screenshots.h"
#include "testregistry.h"

#include <qcustomplot.h>

// The ellipses of the ellipse tests on one plot: sx = 2, sy = 1, rho = 0 and sx = sy = 1, rho = 0.8, both
// at 95 %, with the semi-axes they must reach.
class ShotEllipses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ellipses()
    {
        QCustomPlot plot;
        plot.resize(700, 600);
        plot.xAxis->setLabel(QStringLiteral("x"));
        plot.yAxis->setLabel(QStringLiteral("y"));
        QVERIFY(plotErrorEllipse(&plot, 0.0, 2.0, 0.0, 1.0, 0.0, QBrush(QColor(40, 110, 200, 60)),
                                 QPen(QColor(40, 110, 200), 2), nullptr, nullptr, nullptr, 0.95));
        QVERIFY(plotErrorEllipse(&plot, QVector<double>{0.0, 0.0, 1.0, 1.0, 0.0, 0.8}, QBrush(QColor(220, 90, 40, 60)),
                                 QPen(QColor(220, 90, 40), 2), nullptr, nullptr, nullptr, 0.95));
        // Where the first must reach (±2√q, ±√q) and the diagonal of the second.
        const double q = chiSquaredQuantile(0.95, 2);
        auto *marks = plot.addGraph();
        marks->setLineStyle(QCPGraph::lsNone);
        marks->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, Qt::black, 10));
        marks->setData({2 * std::sqrt(q), -2 * std::sqrt(q), 0, 0}, {0, 0, std::sqrt(q), -std::sqrt(q)}, true);
        auto *diagonal = plot.addGraph();
        diagonal->setPen(QPen(Qt::gray, 1, Qt::DashLine));
        diagonal->setData({-4, 4}, {-4, 4}, true);
        plot.xAxis->setRange(-5.5, 5.5);
        plot.yAxis->setRange(-4.5, 4.5);
        plot.replot();
        MIRELO_SCREENSHOT(&plot, QStringLiteral("ellipses.png"));
    }
};

MIRELO_TEST(ShotEllipses)
#include "shot_ellipses.moc"
