/*
 * Draws a selection group's results on one channel as points with error bars, placed by position
 * in the group, with a line at the mean and a frame for the uncertainty around it. plotStats()
 * clears the plot and checks its input, then either draw() fills the plot or showEmpty() puts a
 * centred hint in its place; both ways end in a replot. m_empty tells which of the two came last.
 * A std::exception raised while fetching or drawing results is logged and turned into a hint, so
 * it does not reach the caller.
 */
#include "browser/statsplot.h"

#include "browser/plothint.h"
#include "channels/timeseriesdata.h"
#include "log/log.h"
#include "results/groupstatsstruct.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"

#include <cmath>
#include <exception>

StatsPlot::StatsPlot(QWidget *parent) : QCustomPlot(parent)
{
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);
    const QPalette palette = parent ? parent->palette() : this->palette();
    setBackground(QBrush(palette.brush(QPalette::Window).color()));
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    for (QCPAxis *axis : axisRect()->axes()) {
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
    }
    axisRect()->setBackground(QBrush(Qt::white));
    connect(this, &QCustomPlot::beforeReplot, this, [this] { PlotHint::fitAll(this); });
}

StatsPlot::~StatsPlot() = default;

void StatsPlot::plotStats(QSharedPointer<TimeSeriesData> channel, QSharedPointer<SelectionGroup> group,
                          QSharedPointer<Selection> selection)
{
    // Both calls delete what they remove, the old hint included, so no pointer to a graph or item
    // may be kept from one call to the next.
    clearPlottables();
    clearItems();
    if (!channel || !group || !selection) {
        showEmpty(tr("Choose a cell of a channel's column in a selection to compare its group's results here."));
        return;
    }
    if (group->count() == 0) {
        showEmpty(tr("The group \"%1\" has no selections.").arg(group->name()));
        return;
    }
    try {
        // By the time draw() returns false it has already added the band and the mean line;
        // showEmpty() clears them again.
        if (!draw(channel, group, selection)) {
            showEmpty(tr("No selection of \"%1\" has a result for %2.").arg(group->name(), channel->name()));
            return;
        }
    } catch (const std::exception &e) {
        // Whatever was drawn before the failure goes, so the plot never shows half a group.
        MiLog().errorWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
        showEmpty(tr("The results of %1 could not be drawn; see the messages.").arg(channel->name()));
        return;
    }
    m_empty = false;
    // Undoes what showEmpty() did to the y axis; the x labels stay off, as draw() leaves them.
    yAxis->setTickLabels(true);
    replot();
}

void StatsPlot::showEmpty(const QString &why)
{
    m_empty = true;
    clearPlottables();
    clearItems();
    auto *hint = new QCPItemText(this);
    hint->setObjectName(QStringLiteral("statsHint"));
    hint->position->setType(QCPItemPosition::ptAxisRectRatio);
    hint->position->setCoords(0.5, 0.5);
    hint->setPositionAlignment(Qt::AlignCenter);
    hint->setColor(QColor(90, 90, 90));
    hint->setClipToAxisRect(true);
    PlotHint::setText(hint, why);
    xAxis->setTickLabels(false);
    yAxis->setTickLabels(false);
    yAxis->setLabel(QString());
    replot();
}

bool StatsPlot::draw(const QSharedPointer<TimeSeriesData> &channel, const QSharedPointer<SelectionGroup> &group,
                     const QSharedPointer<Selection> &selection)
{
    ResultsManager *results = Session().results();
    const GroupStatsStruct stats = results->groupStats(group, channel, ResultsManager::None, ResultsManager::Mean,
                                                       ResultsManager::TwoSDabsolute, true);
    const double a = stats.average;
    const double u = stats.uncertainty;
    const int n = group->count();

    auto *band = new QCPItemRect(this);
    band->setPen(QPen(Qt::blue));
    band->setBrush(Qt::NoBrush);
    // The uncertainty is used as an absolute distance from the mean: 10 with 2 gives a band from
    // 12 down to 8. Points sit at 0 to n - 1, so three selections get a band from -0.5 to 2.5.
    band->topLeft->setCoords(-0.5, a + u);
    band->bottomRight->setCoords(n - 0.5, a - u);

    auto *mean = new QCPItemStraightLine(this);
    // The line has no ends; x 0 and 1 just fix its direction, and equal heights make it
    // horizontal.
    mean->point1->setCoords(0, a);
    mean->point2->setCoords(1, a);

    QVector<double> keys, values, errors;
    QVector<double> highlightKey, highlightValue;
    const QList<QSharedPointer<Selection>> selections = group->selections();
    bool anyResult = false;
    for (int i = 0; i < selections.size(); ++i) {
        const Result result = results->result(selections.at(i), channel);
        // A selection without a finite value keeps its place too, so values and errors stay
        // matched by index.
        keys << i;
        values << result.value();
        errors << result.uncertaintyAs2SE();
        anyResult |= std::isfinite(result.value());
        if (selections.at(i) == selection) {
            highlightKey = {double(i)};
            highlightValue = {result.value()};
        }
    }
    if (!anyResult)
        return false;

    QCPGraph *points = addGraph(xAxis, yAxis);
    points->setLineStyle(QCPGraph::lsNone);
    points->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, Qt::black, Qt::black, 6));
    points->setData(keys, values, true);

    auto *bars = new QCPErrorBars(xAxis, yAxis);
    bars->setErrorType(QCPErrorBars::etValueError);
    bars->setData(errors);
    bars->setDataPlottable(points);

    // Made last, so it is drawn over the points and their bars.
    if (!highlightKey.isEmpty()) {
        QCPGraph *highlight = addGraph(xAxis, yAxis);
        highlight->setLineStyle(QCPGraph::lsNone);
        highlight->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, Qt::red, Qt::red, 8));
        highlight->setData(highlightKey, highlightValue, true);
    }

    // Looks at the points and their bars but not at items, so the band does not widen the range.
    rescaleAxes();
    xAxis->setRange(-1, n);
    xAxis->setTickLabels(false);
    yAxis->setLabel(channel->name());
    // Widens the range about its centre: 10 to 20 becomes 8.75 to 21.25.
    yAxis->scaleRange(1.25, yAxis->range().center());
    return true;
}
