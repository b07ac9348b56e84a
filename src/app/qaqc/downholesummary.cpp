/*
 * Draws a grid of panels into a given plot, one per fitted ratio and one for residuals, from
 * curves that arrive already computed. The plot is emptied first, then the ratio panels are
 * filled, then their residuals are binned into overlaid histograms, and last the error and bias
 * are written over each ratio panel. Selecting legend entries filters the histograms.
 */
#include "qaqc/downholesummary.h"

#include <QApplication>
#include <QPalette>

#include <qcustomplot.h>

#include <cmath>
#include <limits>

namespace {

QVector<double> toVector(const arma::vec &v)
{
    return QVector<double>(v.begin(), v.end());
}

QPen curvePen(const QColor &colour, double width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

// The squares are summed about zero, not about the mean, so a constant offset raises the error as
// well as the bias. Mean {102, 99} against fit {100, 100} gives residuals 2 and -1, hence an error
// of sqrt(5 / 1) = 2.24 and a bias of 0.5. Points with a non-finite residual, such as those where
// the fit is 0, are dropped; if none remain the result is 0 and NaN.
QPair<double, double> downholeFiguresOfMerit(const arma::vec &mean, const arma::vec &fit)
{
    const arma::vec all = (mean - fit) * 100.0 / fit;
    const arma::vec s = all.elem(arma::find_finite(all));
    const double m = double(s.n_elem);
    if (s.is_empty())
        return qMakePair(0.0, std::numeric_limits<double>::quiet_NaN());
    return qMakePair(std::sqrt(arma::accu(arma::square(s)) / (m - 1.0)), arma::accu(s) / m);
}

void buildDownholeSummary(QCustomPlot *plot, const UPbGeochronology::DownholeMap &downhole, const QStringList &labels,
                          bool calculate208)
{
    // A copy, because operator[] needs a map it may change: it adds an empty record for a ratio
    // that is absent, and the caller's map must not gain one.
    UPbGeochronology::DownholeMap records = downhole;
    plot->plotLayout()->clear();
    plot->clearPlottables();
    plot->clearGraphs();
    plot->clearItems();
    const QPalette palette = QApplication::palette();
    plot->setBackground(QBrush(palette.color(QPalette::Window)));
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);

    // Ratios are addressed by number, FitRatio 0, 1 and, with the third, 2; panels and labels
    // follow the same order.
    const int ratios = calculate208 ? 3 : 2;
    auto *margins = new QCPMarginGroup(plot);
    auto makePanel = [&](int row, int column) {
        auto *rect = new QCPAxisRect(plot);
        rect->setBackground(QBrush(Qt::white));
        for (QCPAxis *axis : rect->axes()) {
            axis->setLabelColor(text);
            axis->setTickLabelColor(text);
        }
        plot->plotLayout()->addElement(row, column, rect);
        // One margin group for all panels keeps their axes aligned although their tick labels
        // differ in width.
        rect->setMarginGroup(QCP::msAll, margins);
        return rect;
    };
    QList<QCPAxisRect *> panels;
    panels << makePanel(0, 0) << makePanel(0, 1);
    if (calculate208)
        panels << makePanel(1, 0);
    // The residuals keep the lower right cell; with two ratios the lower left one stays empty.
    QCPAxisRect *residuals = makePanel(1, 1);
    plot->setInteractions(QCP::iRangeDrag | QCP::iSelectLegend);
    plot->setAutoAddPlottableToLegend(false);

    QCPColorGradient jet(QCPColorGradient::gpJet);
    for (int k = 0; k < ratios; ++k) {
        const UPbGeochronology::DownholeStruct &d = records[UPbGeochronology::FitRatio(k)];
        QCPAxisRect *panel = panels.at(k);
        QCPAxis *bottom = panel->axis(QCPAxis::atBottom);
        QCPAxis *left = panel->axis(QCPAxis::atLeft);
        const int n = d.selectionData.size();
        int i = 0;
        for (auto it = d.selectionData.cbegin(); it != d.selectionData.cend(); ++it, ++i) {
            QCPGraph *graph = plot->addGraph(bottom, left);
            graph->setData(toVector(it.value().first), toVector(it.value().second));
            // Colours spread over the gradient by position: four selections sit at 0, 1, 2 and 3
            // on a scale of 0 to 4. The low alpha lets overlapping lines show through.
            QColor colour = jet.color(i, QCPRange(0, n));
            colour.setAlpha(75);
            graph->setPen(QPen(colour));
        }
        // Mean and fit are added after the selections so that they are drawn on top of them.
        QCPGraph *mean = plot->addGraph(bottom, left);
        mean->setData(toVector(d.meanTime), toVector(d.meanData));
        mean->setPen(curvePen(Qt::red, 2));
        QCPGraph *fit = plot->addGraph(bottom, left);
        fit->setData(toVector(d.fitTime), toVector(d.fitData));
        fit->setPen(curvePen(Qt::black, 4));
        left->setLabel(labels.value(k));
        bottom->setLabel(QStringLiteral("Beam Seconds"));
        const double low = d.meanData.min();
        const double high = d.meanData.max();
        // The height follows the mean curve alone, with one spread added on either side, so
        // scattered selections cannot flatten it: a mean from 0.10 to 0.12 gives an axis from 0.08
        // to 0.14.
        left->setRange(low - (high - low), high + (high - low));
        bottom->rescale();
    }

    // These are bin centres, 100 / 49 = 2.04 apart, so bars 2.0 wide nearly touch. Residuals
    // beyond -50 or 50 are counted in the end bins.
    const arma::vec bins = arma::linspace(-50.0, 50.0, 50);
    auto *legend = new QCPLegend;
    residuals->insetLayout()->addElement(legend, Qt::AlignRight | Qt::AlignTop);
    // The legend can join a layer only once the inset layout has made it part of the plot.
    legend->setLayer(QStringLiteral("legend"));
    legend->setSelectableParts(QCPLegend::spItems);
    QCPAxis *residualBottom = residuals->axis(QCPAxis::atBottom);
    QCPAxis *residualLeft = residuals->axis(QCPAxis::atLeft);
    residualBottom->setLabel(QStringLiteral("Residual %"));

    QList<QCPBars *> histograms;
    for (int k = 0; k < ratios; ++k) {
        const UPbGeochronology::DownholeStruct &d = records[UPbGeochronology::FitRatio(k)];
        const arma::vec r = (d.fitData - d.meanData) * 100.0 / d.fitData;
        const arma::uvec counts = arma::hist(r, bins);
        auto *bars = new QCPBars(residualBottom, residualLeft);
        bars->setData(toVector(bins), toVector(arma::conv_to<arma::vec>::from(counts)));
        bars->setWidth(2.0);
        QColor colour = jet.color(k, QCPRange(0, 2));
        colour.setAlpha(80);
        bars->setBrush(QBrush(colour, Qt::SolidPattern));
        bars->setPen(Qt::NoPen);
        bars->setName(labels.value(k));
        bars->addToLegend(legend);
        histograms << bars;
    }
    residualLeft->rescale();
    residualBottom->rescale();

    QObject::connect(plot, &QCustomPlot::selectionChangedByUser, plot, [plot, legend, histograms, residualLeft] {
        bool any = false;
        for (QCPBars *bars : histograms)
            if (QCPAbstractLegendItem *item = legend->itemWithPlottable(bars))
                any = any || item->selected();
        for (QCPBars *bars : histograms) {
            QCPAbstractLegendItem *item = legend->itemWithPlottable(bars);
            // With no entry selected all histograms show; otherwise just the selected ones do.
            bars->setVisible(!any || (item && item->selected()));
        }
        // The argument limits the rescale to visible histograms, so the axis fits what is left on
        // show.
        residualLeft->rescale(true);
        plot->replot();
    });

    // A straight line item runs on without end through its two points, so the heights 0 and 10
    // only make it vertical at residual 0; the clip rectangle keeps it out of the other panels.
    auto *zero = new QCPItemStraightLine(plot);
    for (QCPItemPosition *p : {zero->point1, zero->point2})
        p->setAxes(residualBottom, residualLeft);
    zero->point1->setCoords(0, 0);
    zero->point2->setCoords(0, 10);
    zero->setClipAxisRect(residuals);
    zero->setPen(curvePen(Qt::black, 10));

    for (int k = 0; k < ratios; ++k) {
        const UPbGeochronology::DownholeStruct &d = records[UPbGeochronology::FitRatio(k)];
        const QPair<double, double> merit = downholeFiguresOfMerit(d.meanData, d.fitData);
        auto *label = new QCPItemText(plot);
        label->setText(QStringLiteral("Error %: %1\nBias %: %2").arg(merit.first).arg(merit.second));
        // Placed by fractions of the panel, the text stays in its corner while the axes are
        // dragged.
        label->position->setType(QCPItemPosition::ptAxisRectRatio);
        label->position->setAxisRect(panels.at(k));
        label->position->setCoords(0.02, 0.02);
        label->setPositionAlignment(Qt::AlignTop | Qt::AlignLeft);
        label->setTextAlignment(Qt::AlignTop | Qt::AlignLeft);
        label->setClipAxisRect(panels.at(k));
    }
    plot->replot();
}
