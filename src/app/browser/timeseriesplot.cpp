#include "browser/timeseriesplot.h"

#include "channels/timeseriesdata.h"
#include "log/log.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "widgets/overlaybutton.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

namespace {

constexpr int HitTolerance = 6;

QString timeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QString timeText(double seconds)
{
    return timeText(QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0))));
}

QString selectionTimes(const QSharedPointer<Selection> &selection)
{
    return QStringLiteral("start %1, end %2")
        .arg(timeText(selection->startDateTime()), timeText(selection->endDateTime()));
}

void applyPalette(QCustomPlot *plot, QWidget *parent)
{
    const QPalette palette = parent ? parent->palette() : plot->palette();
    plot->setBackground(palette.brush(QPalette::Window));
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    for (QCPAxis *axis : plot->axisRect()->axes()) {
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
    }
    plot->axisRect()->setBackground(QBrush(Qt::white));
}

} // namespace

TimeSeriesPlot::TimeSeriesPlot(QWidget *parent) : QCustomPlot(parent), m_dataManager(Session().data())
{
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);
    xAxis->setTicker(QSharedPointer<QCPAxisTickerDateTime>::create());
    applyPalette(this, parent);

    m_graph = addGraph(xAxis, yAxis);
    m_graph->setVisible(false);
    m_resultsBox = new QCPItemRect(this);
    m_resultsBox->setPen(QPen(Qt::red));
    m_resultsBox->setBrush(Qt::NoBrush);
    m_resultsBox->setVisible(false);

    connect(this, &QCustomPlot::mousePress, this, &TimeSeriesPlot::onMousePress);
    connect(this, &QCustomPlot::mouseMove, this, &TimeSeriesPlot::onMouseMove);
    connect(this, &QCustomPlot::mouseRelease, this, &TimeSeriesPlot::onMouseRelease);

    m_logButton = new OverlayButton(this, OverlayButton::TopLeft, 5, 5);
    m_logButton->setReferenceRectProvider([this] { return axisRect()->rect(); });
    m_logButton->setText(QStringLiteral("10ⁿ"));
    m_logButton->setToolTip(tr("Toggles log-scaling of y axis."));
    m_logButton->setFixedSize(25, 25);
    m_logButton->setCheckable(true);
    m_logButton->setChecked(false);
    connect(this, &QCustomPlot::afterReplot, m_logButton, [this] { m_logButton->updatePosition(QRect()); });
    connect(m_logButton, &QToolButton::toggled, this, &TimeSeriesPlot::setLogScale);
}

TimeSeriesPlot::~TimeSeriesPlot() = default;

TimeSeriesPlot::Series TimeSeriesPlot::series(const TimeSeriesData &channel, double from, double to)
{
    // One look at each shared column: a change of the channel replaces the column, never this copy.
    const TimeSeriesData::ColumnPtr timeColumn = channel.time();
    const TimeSeriesData::ColumnPtr dataColumn = channel.data();
    const arma::uword n = (timeColumn && dataColumn) ? std::min(timeColumn->n_elem, dataColumn->n_elem) : 0;
    const double *t = n ? timeColumn->memptr() : nullptr;
    const double *v = n ? dataColumn->memptr() : nullptr;

    QVector<QCPGraphData> points(static_cast<int>(n));
    QCPGraphData *out = points.data();
    bool sorted = true;
    for (arma::uword i = 0; i < n; ++i) {
        out[i].key = t[i];
        out[i].value = v[i];
        // A NaN time fails the comparison too, so the plot sorts such columns itself.
        sorted &= i == 0 || t[i - 1] <= t[i];
    }

    Series result{QSharedPointer<QCPGraphDataContainer>::create(), std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity(), sorted};
    arma::uword first = 0;
    arma::uword last = n;
    if (sorted) {
        first = arma::uword(std::lower_bound(t, t + n, from) - t);
        last = arma::uword(std::upper_bound(t, t + n, to) - t);
    }
    for (arma::uword i = first; i < last; ++i) {
        if (!sorted && !(from <= t[i] && t[i] <= to))
            continue;
        result.minimum = std::min(result.minimum, v[i]);
        result.maximum = std::max(result.maximum, v[i]);
    }
    result.data->set(points, sorted);
    return result;
}

void TimeSeriesPlot::plotSelection(QSharedPointer<TimeSeriesData> channel, QSharedPointer<Selection> selection)
{
    m_channel = std::move(channel);
    m_selection = std::move(selection);
    if (!m_channel || !m_selection) {
        m_graph->setVisible(false);
        m_resultsBox->setVisible(false);
        replot();
        return;
    }
    m_graph->setVisible(true);
    m_resultsBox->setVisible(true);

    const double start = m_selection->startTimestamp();
    const double end = m_selection->endTimestamp();
    const double margin = (end - start) * 0.1;
    const Series points = series(*m_channel, start - margin, end + margin);
    m_graph->setData(points.data);
    // An empty or infinite span leaves the range as it was.
    yAxis->setRange(points.minimum, points.maximum + 0.1 * (points.maximum - points.minimum));
    const double duration = m_selection->duration();
    xAxis->setRange(start - 0.1 * duration, end + 0.1 * duration);

    try {
        placeResultsBox();
    } catch (const std::exception &e) {
        m_resultsBox->setVisible(false);
        MiLog().errorWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
    }
    yAxis->setLabel(m_channel->name());
    replot();
}

bool TimeSeriesPlot::placeResultsBox()
{
    if (!m_selection || !m_channel)
        return false;
    // A channel that left the store gets no result: one would be cached under its name.
    m_dataManager->timeSeries(m_channel->name(), TimeSeriesData::AllTimeSeriesTypes);
    const Result result = Session().results()->result(m_selection, m_channel);
    const double value = result.value();
    const double twoSE = result.uncertaintyAs2SE();
    m_resultsBox->topLeft->setCoords(m_selection->startTimestamp(), value + twoSE);
    m_resultsBox->bottomRight->setCoords(m_selection->endTimestamp(), value - twoSE);
    m_resultsBox->setVisible(true);
    return true;
}

void TimeSeriesPlot::updateResultsBox()
{
    if (placeResultsBox())
        replot();
}

void TimeSeriesPlot::setLogScale(bool on)
{
    if (on) {
        auto ticker = QSharedPointer<QCPAxisTickerLog>::create();
        ticker->setLogBase(10);
        yAxis->setScaleType(QCPAxis::stLogarithmic);
        yAxis->setTicker(ticker);
        yAxis->setNumberFormat(QStringLiteral("ebc"));
        yAxis->setNumberPrecision(0);
    } else {
        yAxis->setScaleType(QCPAxis::stLinear);
        yAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
        yAxis->setNumberFormat(QStringLiteral("gbc"));
        yAxis->setNumberPrecision(6);
    }
    replot();
}

void TimeSeriesPlot::onMousePress(QMouseEvent *event)
{
    try {
        if (!axisRect()->rect().contains(event->pos()))
            return;
        m_pressTime = xAxis->pixelToCoord(event->pos().x());
        if (m_dataManager->activeSelectionIsNull() || event->button() != Qt::LeftButton)
            return;
        const QSharedPointer<Selection> active = m_dataManager->activeSelection();
        if (!active)
            return;
        m_startAtPress = active->startTimestamp();
        m_endAtPress = active->endTimestamp();
        const double s = xAxis->coordToPixel(m_startAtPress);
        const double e = xAxis->coordToPixel(m_endAtPress);
        const int x = event->pos().x();
        if (std::abs(x - s) < HitTolerance)
            m_editState = 1;
        else if (std::abs(x - e) < HitTolerance)
            m_editState = 3;
        else if (s + HitTolerance < x && x < e - HitTolerance)
            m_editState = 2;
        else
            m_editState = 0;
        if (m_editState == 0) {
            updateResultsBox();
            return;
        }
        setInteraction(QCP::iRangeDrag, false);
        setSelectionRectMode(QCP::srmNone);
    } catch (const std::exception &e) {
        MiLog().errorWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
    }
}

void TimeSeriesPlot::onMouseMove(QMouseEvent *event)
{
    try {
        const QSharedPointer<Selection> active = m_dataManager->activeSelection();
        if (!active)
            return;
        const double s = xAxis->coordToPixel(active->startTimestamp());
        const double e = xAxis->coordToPixel(active->endTimestamp());
        const int x = event->pos().x();
        if (std::abs(x - s) < HitTolerance || std::abs(x - e) < HitTolerance)
            setCursor(Qt::SizeHorCursor);
        else if (s + HitTolerance < x && x < e - HitTolerance)
            setCursor(Qt::OpenHandCursor);
        else
            setCursor(Qt::ArrowCursor);
        if (m_editState == 0)
            return;
        moveActiveSelection(active, xAxis->pixelToCoord(x));
        refreshBoxWhileMoving(active);
    } catch (const std::exception &e) {
        MiLog().errorWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
    }
}

void TimeSeriesPlot::moveActiveSelection(const QSharedPointer<Selection> &active, double t)
{
    switch (m_editState) {
    case 1:
        try {
            if (t < active->endTimestamp() - m_minimumSpan)
                active->setStartTimestamp(t);
        } catch (const std::exception &) {
            MiLog().debugWithOrigin(QStringLiteral("Problem when changing left handle! %1, new time %2")
                                        .arg(selectionTimes(active), timeText(t)),
                                    MI_ORIGIN);
        }
        break;
    case 3:
        try {
            if (t > active->startTimestamp() + m_minimumSpan)
                active->setEndTimestamp(t);
        } catch (const std::exception &) {
            MiLog().debugWithOrigin(QStringLiteral("Problem when changing right handle! %1, new time %2")
                                        .arg(selectionTimes(active), timeText(t)),
                                    MI_ORIGIN);
        }
        break;
    case 2: {
        // From the values at the press, so repeated moves never accumulate rounding.
        const double d = m_pressTime - t;
        active->setStartTimestamp(m_startAtPress - d);
        active->setEndTimestamp(m_endAtPress - d);
        break;
    }
    default:
        break;
    }
}

void TimeSeriesPlot::refreshBoxWhileMoving(const QSharedPointer<Selection> &active)
{
    try {
        updateResultsBox();
    } catch (const std::logic_error &e) {
        MiLog().debugWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
        MiLog().debugWithOrigin(selectionTimes(active), MI_ORIGIN);
    }
}

void TimeSeriesPlot::onMouseRelease(QMouseEvent *)
{
    m_editState = 0;
    setInteraction(QCP::iRangeDrag, true);
    Q_EMIT finishedEditing();
}
