/*
 * Builds a two-panel plot and fills it from one down-hole record: the profile above, the mean
 * minus the fit below. The constructor creates the axis rects and four graphs once, in the order
 * that kPoints, kMean, kFit and kResiduals index; showRecord then replaces their data, label and
 * ranges and replots. The time axes are coupled from the profile down to the residuals, so setting
 * the upper range moves both.
 */
#include "downholeview.h"

#include <cmath>

DownholeView::DownholeView(QWidget *parent) : QCustomPlot(parent)
{
    setMinimumSize(360, 300);
    // The default axis rect (with xAxis, yAxis and the legend) holds the profile; the residuals go below.
    QCPAxisRect *profile = axisRect();
    m_residuals = new QCPAxisRect(this);
    // The default rect keeps row 0; the 3 to 1 stretch leaves the residuals about a quarter of the
    // height.
    plotLayout()->addElement(1, 0, m_residuals);
    plotLayout()->setRowStretchFactor(0, 3);
    plotLayout()->setRowStretchFactor(1, 1);
    // One margin group on both rects lines up their left and right edges even when tick labels
    // differ in width, so a given time stands at the same place in both.
    auto *margins = new QCPMarginGroup(this);
    profile->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    m_residuals->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    m_residuals->axis(QCPAxis::atBottom)->setLabel(tr("Beam seconds (s)"));
    m_residuals->axis(QCPAxis::atLeft)->setLabel(tr("Residual"));
    // This works one way: a range change in the residual panel is not carried back to the profile.
    connect(profile->axis(QCPAxis::atBottom), qOverload<const QCPRange &>(&QCPAxis::rangeChanged),
            m_residuals->axis(QCPAxis::atBottom), qOverload<const QCPRange &>(&QCPAxis::setRange));

    const auto add = [this](QCPAxisRect *rect) {
        return addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    };
    // addGraph appends, so the order of these four calls must match the k constants in the header.
    QCPGraph *points = add(profile);
    points->setLineStyle(QCPGraph::lsNone);
    points->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 2));
    points->setPen(QPen(QColor(150, 150, 150)));
    points->setName(tr("Selections"));
    QCPGraph *mean = add(profile);
    mean->setLineStyle(QCPGraph::lsNone);
    mean->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
    mean->setPen(QPen(Qt::black));
    mean->setName(tr("Mean"));
    QCPGraph *fit = add(profile);
    fit->setPen(QPen(QBrush(Qt::red), 2));
    fit->setName(tr("Fit"));
    QCPGraph *residuals = add(m_residuals);
    residuals->setLineStyle(QCPGraph::lsImpulse);
    residuals->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 3));
    residuals->setPen(QPen(Qt::darkBlue));
    legend->setVisible(true);
    // Graphs enter the legend as they are added, so the last entry is that of the residuals, which
    // belong to the other panel.
    legend->removeItem(legend->itemCount() - 1);
}

void DownholeView::showRecord(const UPbGeochronology::DownholeStruct &record, const QString &ratioLabel)
{
    QVector<double> x, y;
    for (auto it = record.selectionData.cbegin(); it != record.selectionData.cend(); ++it) {
        const MireloArray &t = it.value().first;
        const MireloArray &v = it.value().second;
        // The shorter array sets the count, and a pair with a NaN or infinity on either side is
        // dropped whole.
        for (arma::uword i = 0; i < t.n_elem && i < v.n_elem; ++i)
            if (std::isfinite(t[i]) && std::isfinite(v[i])) {
                x << t[i];
                y << v[i];
            }
    }
    graph(kPoints)->setData(x, y);
    // No entry for points the record does not hold.
    if (x.isEmpty())
        graph(kPoints)->removeFromLegend();
    else
        graph(kPoints)->addToLegend();
    const auto toVector = [](const MireloArray &a) { return QVector<double>(a.begin(), a.end()); };
    graph(kMean)->setData(toVector(record.meanTime), toVector(record.meanData));
    graph(kFit)->setData(toVector(record.fitTime), toVector(record.fitData));
    QVector<double> rx, ry;
    // Residuals are taken index by index, so a fit of another length than the mean leaves that
    // graph empty.
    if (record.fitData.n_elem == record.meanData.n_elem && record.fitTime.n_elem == record.meanTime.n_elem)
        for (arma::uword i = 0; i < record.meanData.n_elem; ++i)
            if (std::isfinite(record.meanData[i]) && std::isfinite(record.fitData[i])) {
                rx << record.meanTime[i];
                ry << record.meanData[i] - record.fitData[i];
            }
    graph(kResiduals)->setData(rx, ry);
    QCPAxisRect *profile = graph(kMean)->keyAxis()->axisRect();
    profile->axis(QCPAxis::atLeft)->setLabel(ratioLabel);
    // The mean and the fit set the view; single points of the selections may lie far outside.
    bool found = false;
    QCPRange keys = graph(kMean)->getKeyRange(found);
    if (found) {
        // The coupled residual time axis follows from this call, which is why only its value axis
        // is rescaled below.
        profile->axis(QCPAxis::atBottom)->setRange(keys.lower, keys.upper);
        bool values = false;
        QCPRange range = graph(kMean)->getValueRange(values);
        bool fitValues = false;
        const QCPRange fitRange = graph(kFit)->getValueRange(fitValues);
        if (fitValues)
            range.expand(fitRange);
        // A tenth of the span is added at each end: values from 0.10 to 0.20 are shown from 0.09
        // to 0.21.
        if (values)
            profile->axis(QCPAxis::atLeft)
                ->setRange(range.lower - 0.1 * range.size(), range.upper + 0.1 * range.size());
        graph(kResiduals)->rescaleValueAxis();
    } else {
        // With no mean to set the view, whatever the graphs hold does.
        rescaleAxes();
    }
    replot();
}
