/*
 * Plots a channel against time in one of two modes, told apart by m_wholeRun: plotSelection()
 * shows the points around one selection with its result as a box, plotWholeRun() shows the entire
 * run with a band for each selection. The mouse handlers share m_editState: 0 is idle, 1 drags the
 * start, 3 the end, 2 the whole selection, and 4 draws a new one. Moves change the selection at
 * once in both modes. On the whole run, the release then pushes an undo command and rebuilds the
 * bands; in the other mode it just ends the drag and emits finishedEditing().
 */
#include "browser/timeseriesplot.h"

#include "base/mpapplication.h"
#include "browser/addselectioncommand.h"
#include "browser/plothint.h"
#include "browser/selectionspancommand.h"
#include "selections/selectiongroup.h"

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

#include <QUndoStack>

namespace {

// In pixels, compared with a strict less-than: an edge at 100 is hit from 95 to 105.
constexpr int HitTolerance = 6;
// Drawn selections narrower than this many pixels are taken for clicks.
constexpr int MinimumDrawnPixels = 4;

QColor bandColor(int group, bool current)
{
    // Steps the hue by 67 degrees from 200, so neighbouring groups differ clearly: groups 0 to 3
    // get 200, 267, 334 and 41. The current group differs by its higher opacity.
    return QColor::fromHsv((group * 67 + 200) % 360, 150, 220, current ? 110 : 60);
}

QString timeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QString timeText(double seconds)
{
    // Rounds to the nearest millisecond instead of cutting off: 1.2346 s becomes 1235 ms.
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

    // The graph, the results box and the hint are made once and then shown, hidden or refilled.
    // Clearing all items or plottables of this plot would leave these members dangling, which is
    // why bands are removed one by one.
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
    // The axis rectangle can change with a new layout, so the button is put back in its corner
    // after each replot.
    connect(this, &QCustomPlot::afterReplot, m_logButton, [this] { m_logButton->updatePosition(QRect()); });
    connect(m_logButton, &QToolButton::toggled, this, &TimeSeriesPlot::setLogScale);

    m_hint = new QCPItemText(this);
    m_hint->setObjectName(QStringLiteral("wholeRunHint"));
    m_hint->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_hint->position->setCoords(0.5, 0.02);
    m_hint->setPositionAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_hint->setColor(QColor(90, 90, 90));
    m_hint->setClipToAxisRect(true);
    m_hint->setVisible(false);
    connect(this, &QCustomPlot::beforeReplot, this, [this] { PlotHint::fitAll(this); });
    // Undo and redo of what was drawn here show at once.
    connect(undoStack(), &QUndoStack::indexChanged, this, [this] {
        // During a drag a rebuild would delete the bands under the pointer, so it waits for the
        // idle state. The range is kept, so undoing does not throw away the user's zoom.
        if (m_wholeRun && m_editState == 0)
            plotWholeRun(m_channel, true);
    });
}

TimeSeriesPlot::~TimeSeriesPlot() = default;

// Copies the channel into plot points and finds the smallest and largest value at times within
// from and to, both ends included. The points returned cover the whole channel, not just that
// window. With no value in the window the minimum stays +infinity and the maximum -infinity, which
// callers test for.
TimeSeriesPlot::Series TimeSeriesPlot::series(const TimeSeriesData &channel, double from, double to)
{
    // One look at each shared column: a change of the channel replaces the column, never this copy.
    const TimeSeriesData::ColumnPtr timeColumn = channel.time();
    const TimeSeriesData::ColumnPtr dataColumn = channel.data();
    // Columns of unequal length are cut to the shorter one; a missing column counts as no points.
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
        // Binary search is valid on ordered times alone. For times 1, 2, 3, 4 and a window from 2
        // to 3, first is 1 and last is 3, so the values at 2 and 3 are looked at.
        first = arma::uword(std::lower_bound(t, t + n, from) - t);
        last = arma::uword(std::upper_bound(t, t + n, to) - t);
    }
    for (arma::uword i = first; i < last; ++i) {
        // Unordered times are tested one by one; written this way round, the test also drops NaN
        // times.
        if (!sorted && !(from <= t[i] && t[i] <= to))
            continue;
        // The running value comes first on purpose: std::min and std::max return their first
        // argument when the second is NaN, so NaN values are passed over.
        result.minimum = std::min(result.minimum, v[i]);
        result.maximum = std::max(result.maximum, v[i]);
    }
    // Passing false makes the container sort the points itself, which later reads of its first and
    // last point rely on.
    result.data->set(points, sorted);
    return result;
}

void TimeSeriesPlot::plotSelection(QSharedPointer<TimeSeriesData> channel, QSharedPointer<Selection> selection)
{
    if (!selection) {
        // No selection means the whole run; this also clears m_selection there.
        plotWholeRun(std::move(channel));
        return;
    }
    m_channel = std::move(channel);
    m_selection = std::move(selection);
    m_wholeRun = false;
    // removeItem() deletes the rectangle, so the list has to be emptied right after.
    for (const auto &band : qAsConst(m_bands))
        removeItem(band.first);
    m_bands.clear();
    m_hint->setVisible(false);
    if (!m_channel) {
        showEmpty(tr("Choose a cell of a channel's column to see its points in this selection."), false);
        return;
    }

    const double start = m_selection->startTimestamp();
    const double end = m_selection->endTimestamp();
    // The y range is taken from a little more than the selection: a span from 100 to 200 looks at
    // values from 90 to 210.
    const double margin = (end - start) * 0.1;
    const Series points = series(*m_channel, start - margin, end + margin);
    // The graph gets the whole channel, so panning away from the selection still shows points.
    m_graph->setData(points.data);
    const double duration = m_selection->duration();
    xAxis->setRange(start - 0.1 * duration, end + 0.1 * duration);
    yAxis->setLabel(m_channel->name());
    if (!std::isfinite(points.minimum) || !std::isfinite(points.maximum)) {
        // The selection's times, but no values: the channel has no point there.
        showEmpty(tr("%1 has no points in this selection.").arg(m_channel->name()), true);
        return;
    }
    showDrawn();
    m_resultsBox->setVisible(true);
    // An empty or infinite span leaves the range as it was.
    yAxis->setRange(points.minimum, points.maximum + 0.1 * (points.maximum - points.minimum));

    // A result that cannot be computed costs just the box; the points are still drawn.
    try {
        placeResultsBox();
    } catch (const std::exception &e) {
        m_resultsBox->setVisible(false);
        MiLog().errorWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
    }
    replot();
}

// Puts the plot into its empty state: graph, box and bands go, and the hint moves to the middle
// with the reason. m_empty then makes the press handler ignore the mouse until showDrawn() is
// called. With timeAxis the x labels stay, for a selection whose times are known though it has no
// points.
void TimeSeriesPlot::showEmpty(const QString &why, bool timeAxis)
{
    m_empty = true;
    m_graph->setVisible(false);
    m_resultsBox->setVisible(false);
    for (const auto &band : qAsConst(m_bands))
        removeItem(band.first);
    m_bands.clear();
    // Nothing to scale: the note takes the middle, where no button covers it.
    m_logButton->setVisible(false);
    m_hint->position->setCoords(0.5, 0.5);
    m_hint->setPositionAlignment(Qt::AlignCenter);
    PlotHint::setText(m_hint, why);
    m_hint->setVisible(true);
    // Without data the axes' default range would read as times in 1970.
    xAxis->setTickLabels(timeAxis);
    yAxis->setTickLabels(false);
    replot();
}

// Reverses showEmpty() except for the bands and the hint's text and visibility, which the caller
// sets, as it does the replot.
void TimeSeriesPlot::showDrawn()
{
    m_empty = false;
    m_logButton->setVisible(true);
    m_hint->position->setCoords(0.5, 0.02);
    m_hint->setPositionAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_graph->setVisible(true);
    xAxis->setTickLabels(true);
    yAxis->setTickLabels(true);
}

// Shows the channel over the whole run or, without a channel, the total beam. The channel is taken
// by value, so callers can pass m_channel itself. keepRange leaves both axes as they are, for
// redraws after an edit; without it they are fitted to the data.
void TimeSeriesPlot::plotWholeRun(QSharedPointer<TimeSeriesData> channel, bool keepRange)
{
    m_wholeRun = true;
    m_selection.reset();
    m_channel = std::move(channel);
    m_resultsBox->setVisible(false);
    const double inf = std::numeric_limits<double>::infinity();
    // An infinite window makes the minimum and maximum cover the entire channel.
    Series points = m_channel ? series(*m_channel, -inf, inf)
                              : Series{QSharedPointer<QCPGraphDataContainer>::create(), inf, -inf, true};
    if (m_channel) {
        yAxis->setLabel(m_channel->name());
    } else if (!m_dataManager->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()).isEmpty()) {
        // No channel chosen: the total beam on the index time (without input channels the store keeps one
        // zero at time 0 there, which is no data). Copies: the store replaces the columns' contents.
        const arma::vec time = *m_dataManager->indexTime();
        const arma::vec beam = *m_dataManager->totalBeam();
        const arma::uword n = std::min(time.n_elem, beam.n_elem);
        QVector<QCPGraphData> data(static_cast<int>(n));
        for (arma::uword i = 0; i < n; ++i) {
            data[int(i)] = QCPGraphData(time(i), beam(i));
            points.minimum = std::min(points.minimum, beam(i));
            points.maximum = std::max(points.maximum, beam(i));
        }
        // The order of the index time is not checked here, so the container is told to sort.
        points.data->set(data, false);
        yAxis->setLabel(QStringLiteral("TotalBeam"));
    }
    m_graph->setData(points.data);
    if (points.data->isEmpty()) {
        showEmpty(tr("No data in the session yet: import files to see the whole run here."), false);
        return;
    }
    showDrawn();
    if (!keepRange) {
        // Relies on the container being ordered by time and on the empty case having returned
        // above.
        const double first = points.data->constBegin()->key;
        const double last = (points.data->constEnd() - 1)->key;
        // A single point gets a second either side.
        xAxis->setRange(first < last ? first : first - 1.0, first < last ? last : last + 1.0);
        // A logarithmic axis cannot show zero or less, so its range starts at 1 or higher. Values
        // from -3 to 1001 then give 1 to 1051; on a linear axis 0 to 100 gives 0 to 105.
        const double low =
            yAxis->scaleType() == QCPAxis::stLogarithmic ? std::max(points.minimum, 1.0) : points.minimum;
        yAxis->setRange(low, points.maximum + 0.05 * (points.maximum - low));
    }
    // Has to follow showDrawn(), which moves the hint to the top edge; drawBands() then sets its
    // text and shows it.
    drawBands();
    replot();
}

// Rebuilds the bands from the store's groups, so it is safe to call after groups or selections
// were added, changed or removed. Rectangles from an earlier call are deleted.
void TimeSeriesPlot::drawBands()
{
    for (const auto &band : qAsConst(m_bands))
        removeItem(band.first);
    m_bands.clear();
    const QSharedPointer<SelectionGroup> current = m_dataManager->activeSelectionGroup();
    const auto groups = m_dataManager->selectionGroups();
    for (int g = 0; g < groups.size(); ++g) {
        const auto &group = groups.at(g);
        for (const QSharedPointer<Selection> &selection : group->selections()) {
            if (!selection)
                continue;
            auto *rect = new QCPItemRect(this);
            // Heights are fractions of the axis rectangle, 0 at the top and 1 at the bottom, while
            // x stays in time. A band so fills the full height at any y range or scale and still
            // follows panning.
            rect->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
            rect->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
            rect->topLeft->setCoords(selection->startTimestamp(), 0.0);
            rect->bottomRight->setCoords(selection->endTimestamp(), 1.0);
            const QColor color = bandColor(g, group == current);
            rect->setBrush(color);
            rect->setPen(QPen(color.darker(130)));
            // The background layer lies below the graph, so the points stay visible over the
            // bands.
            rect->setLayer(QStringLiteral("background"));
            rect->setSelectable(false);
            // The shared pointer keeps the selection alive as long as its band is listed, even if
            // its group drops it.
            m_bands << qMakePair(rect, selection);
        }
    }
    if (current)
        PlotHint::setText(m_hint, tr("Drag to draw a selection into \"%1\"; drag a band or its edges to change it; "
                                     "Ctrl+drag pans, the wheel zooms.")
                                      .arg(current->name()));
    else
        PlotHint::setText(m_hint,
                          tr("Choose a group in the tree to draw selections into it; drag a band or its edges to "
                             "change it."));
    m_hint->setVisible(true);
}

// Returns the index in m_bands of the band under pixel x, or -1. edge is written on a hit alone: 1
// for the start, 3 for the end, 2 for the inside.
int TimeSeriesPlot::bandAt(int x, int *edge) const
{
    // The narrowest band under x wins, so a selection inside another one can be picked.
    int found = -1;
    double narrowest = std::numeric_limits<double>::infinity();
    for (int i = 0; i < m_bands.size(); ++i) {
        const auto &selection = m_bands.at(i).second;
        const double s = xAxis->coordToPixel(selection->startTimestamp());
        const double e = xAxis->coordToPixel(selection->endTimestamp());
        // With bands at 100 to 300 and 180 to 220 pixels, x = 200 lies in both; the second is 40
        // wide against 200 and wins with edge 2, while x = 183 gives its start. Of two equally
        // wide bands the first listed stays.
        if (x < s - HitTolerance || x > e + HitTolerance || e - s >= narrowest)
            continue;
        narrowest = e - s;
        found = i;
        *edge = std::abs(x - s) < HitTolerance ? 1 : std::abs(x - e) < HitTolerance ? 3 : 2;
    }
    return found;
}

void TimeSeriesPlot::runPress(QMouseEvent *event)
{
    // Presses left alone here keep range dragging on, so Ctrl+drag pans the plot.
    if (event->button() != Qt::LeftButton || (event->modifiers() & Qt::ControlModifier) ||
        !axisRect()->rect().contains(event->pos()))
        return;
    m_pressTime = xAxis->pixelToCoord(event->pos().x());
    int edge = 0;
    const int hit = bandAt(event->pos().x(), &edge);
    if (hit >= 0) {
        m_dragged = m_bands.at(hit).second;
        // The times at the press serve twice: moveActiveSelection() shifts from them, and the undo
        // command needs them as the old span.
        m_startAtPress = m_dragged->startTimestamp();
        m_endAtPress = m_dragged->endTimestamp();
        m_editState = edge;
    } else if ((m_drawGroup = m_dataManager->activeSelectionGroup())) {
        // A press outside the bands starts a new one with no width; runMove() stretches it. The
        // selection itself is not made before the release.
        m_editState = 4;
        m_drawnBand = new QCPItemRect(this);
        m_drawnBand->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
        m_drawnBand->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
        m_drawnBand->topLeft->setCoords(m_pressTime, 0.0);
        m_drawnBand->bottomRight->setCoords(m_pressTime, 1.0);
        m_drawnBand->setBrush(QColor(40, 120, 220, 80));
        m_drawnBand->setPen(QPen(QColor(40, 120, 220)));
    } else {
        // Neither a band nor an active group: range dragging stays on and the drag pans.
        return;
    }
    // Otherwise the same drag would pan the axes under the band; runRelease() turns it on again.
    setInteraction(QCP::iRangeDrag, false);
}

void TimeSeriesPlot::runMove(QMouseEvent *event)
{
    const int x = event->pos().x();
    const double t = xAxis->pixelToCoord(x);
    // With no drag under way a move just picks the cursor for what lies below it.
    if (m_editState == 0) {
        int edge = 0;
        const int hit = bandAt(x, &edge);
        setCursor(hit < 0 ? Qt::ArrowCursor : edge == 2 ? Qt::OpenHandCursor : Qt::SizeHorCursor);
        return;
    }
    if (m_editState == 4) {
        // Ordered by time, so a drag to the left works too: pressed at 50 and now at 30 gives 30
        // to 50.
        m_drawnBand->topLeft->setCoords(std::min(m_pressTime, t), 0.0);
        m_drawnBand->bottomRight->setCoords(std::max(m_pressTime, t), 1.0);
        // Queued, so a burst of mouse moves ends in one redraw instead of one each.
        replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    if (!m_dragged)
        return;
    moveActiveSelection(m_dragged, t);
    // Moving the existing rectangle is enough here; the full rebuild waits for the release.
    for (const auto &band : qAsConst(m_bands))
        if (band.second == m_dragged) {
            band.first->topLeft->setCoords(m_dragged->startTimestamp(), 0.0);
            band.first->bottomRight->setCoords(m_dragged->endTimestamp(), 1.0);
        }
    replot(QCustomPlot::rpQueuedReplot);
}

void TimeSeriesPlot::runRelease(QMouseEvent *event)
{
    const int state = m_editState;
    // Cleared before the pushes below: they change the undo index, and the handler connected in
    // the constructor redraws in the idle state alone.
    m_editState = 0;
    setInteraction(QCP::iRangeDrag, true);
    if (state == 4) {
        const double t = xAxis->pixelToCoord(event->pos().x());
        removeItem(m_drawnBand);
        m_drawnBand = nullptr;
        // Measured on screen, so the limit does not depend on the zoom: 3 pixels count as a click,
        // 4 as a drawn selection.
        const bool wide = std::abs(event->pos().x() - xAxis->coordToPixel(m_pressTime)) >= MinimumDrawnPixels;
        // The group may have left the store during the drag, so it is looked up again before
        // anything is added to it.
        if (wide && m_drawGroup && m_dataManager->containsSelectionGroup(m_drawGroup)) {
            auto selection = QSharedPointer<Selection>::create(m_drawGroup, std::min(m_pressTime, t),
                                                               std::max(m_pressTime, t), false);
            // The stack owns the command, and push() runs its redo() at once, so nothing is added
            // by hand here.
            undoStack()->push(new AddSelectionCommand(m_drawGroup, selection, nullptr));
        }
        m_drawGroup.reset();
    } else if (state != 0 && m_dragged) {
        const double start = m_dragged->startTimestamp(), end = m_dragged->endTimestamp();
        // The selection already has its new times from the moves. A click that changed nothing
        // leaves no entry on the stack.
        if (start != m_startAtPress || end != m_endAtPress)
            undoStack()->push(new SelectionSpanCommand(m_dragged, m_startAtPress, m_endAtPress, start, end));
        m_dragged.reset();
    }
    // Also reached after a pan or a plain click; keeping the range preserves the view just panned
    // to.
    plotWholeRun(m_channel, true);
    Q_EMIT finishedEditing();
}

// Moves the box to the result of the shown selection without a replot. Returns false if there is
// no selection or channel, and lets exceptions through, so callers decide how to report them.
bool TimeSeriesPlot::placeResultsBox()
{
    if (!m_selection || !m_channel)
        return false;
    // A channel that left the store gets no result: one would be cached under its name.
    m_dataManager->timeSeries(m_channel->name(), TimeSeriesData::AllTimeSeriesTypes);
    const Result result = Session().results()->result(m_selection, m_channel);
    const double value = result.value();
    const double twoSE = result.uncertaintyAs2SE();
    // Spans the selection in time and the result in height: 5 with a 2SE of 0.5 gives a box from
    // 5.5 down to 4.5.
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

// Scale, ticker and number format have to change together, or the labels would not suit the scale.
// The data and the x axis are left alone.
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

// Starts a drag. On the whole run runPress() takes over; otherwise the store's active selection is
// edited, and the press position decides which part of it moves. Exceptions are logged here, so
// they do not pass into Qt's event handling.
void TimeSeriesPlot::onMousePress(QMouseEvent *event)
{
    // Nothing drawn, nothing to edit: a drag would make a selection at times the plot does not show.
    if (m_empty)
        return;
    try {
        if (m_wholeRun) {
            runPress(event);
            return;
        }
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
        // For edges at 100 and 200, pixels 95 to 105 take the start, 195 to 205 the end and 107 to
        // 193 the whole. The start is tested first, so it wins on a very narrow selection.
        if (std::abs(x - s) < HitTolerance)
            m_editState = 1;
        else if (std::abs(x - e) < HitTolerance)
            m_editState = 3;
        else if (s + HitTolerance < x && x < e - HitTolerance)
            m_editState = 2;
        else
            m_editState = 0;
        // A press beside the selection starts no edit: the box is refreshed and range dragging
        // stays on.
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
    // A drag already under way goes on even if the plot turned empty meanwhile.
    if (m_empty && m_editState == 0)
        return;
    try {
        if (m_wholeRun) {
            runMove(event);
            return;
        }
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
        // The selection changes with each move, and its box is recomputed from the new times right
        // after.
        moveActiveSelection(active, xAxis->pixelToCoord(x));
        refreshBoxWhileMoving(active);
    } catch (const std::exception &e) {
        MiLog().errorWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
    }
}

// Applies the pointer's time t to the selection according to m_editState; both modes use it.
void TimeSeriesPlot::moveActiveSelection(const QSharedPointer<Selection> &active, double t)
{
    switch (m_editState) {
    case 1:
        try {
            // Keeps the start more than m_minimumSpan before the end. A move past that limit is
            // ignored, so the edge stays at the last accepted time.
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
            // The same limit seen from the other side, for the end.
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
        // Pressed at 50 and now at 53, d is -3, so a span of 40 to 60 becomes 43 to 63 and keeps
        // its length. Exceptions are not caught in this case; they reach onMouseMove().
        active->setStartTimestamp(m_startAtPress - d);
        active->setEndTimestamp(m_endAtPress - d);
        break;
    }
    default:
        break;
    }
}

// A std::logic_error while the result is recomputed is a debug note here, so the drag carries on;
// other exceptions go up to onMouseMove(), which logs them as errors.
void TimeSeriesPlot::refreshBoxWhileMoving(const QSharedPointer<Selection> &active)
{
    try {
        updateResultsBox();
    } catch (const std::logic_error &e) {
        MiLog().debugWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
        MiLog().debugWithOrigin(selectionTimes(active), MI_ORIGIN);
    }
}

void TimeSeriesPlot::onMouseRelease(QMouseEvent *event)
{
    // Lets a drag finish that began before the plot turned empty, so range dragging is switched on
    // again.
    if (m_empty && m_editState == 0)
        return;
    if (m_wholeRun) {
        try {
            runRelease(event);
        } catch (const std::exception &e) {
            m_editState = 0;
            MiLog().errorWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
        }
        return;
    }
    m_editState = 0;
    setInteraction(QCP::iRangeDrag, true);
    // Emitted here even when the release ends no edit, so receivers cannot take it as proof of a
    // change.
    Q_EMIT finishedEditing();
}
