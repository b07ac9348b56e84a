/*
 * Draws final U-Pb ratios as error ellipses against the concordia curve, in one of two diagram
 * forms. Updates go through rebuild(), which empties the layers, draws the curve with its age
 * marks, and then either leaves a note on why there are no ellipses or adds them and sets the axis
 * ranges. The form, error type, range mode and marker ages are members that the context menu
 * changes before it calls redraw(). Age labels are created with the curve but get their places in
 * updateLayout(), once the pixel size of the axis rect is known.
 */
#include "concordiaplot.h"

#include "errorellipse.h"
#include "selectionuncertainty.h"

#include "channels/timeseriesdata.h"
#include "log/log.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QPair>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Decay constants per year, so ages given to concordiaPoint() must be in years; the marker
// settings are in Ma and are multiplied by 1e6 first.
constexpr double kLambda238 = 1.55125e-10;
constexpr double kLambda235 = 9.8485e-10;
constexpr double kU238U235 = 137.818;
constexpr double kOldest = 4.5e9;
constexpr int kCurvePoints = 1000;
// The diameter of an age mark in pixels.
constexpr double kMarkSize = 5.0;

// From bottom to top: the constructor puts each new layer above the last one, so the active
// ellipse covers those of the group, and both cover the curve.
const char *const kLayers[] = {"concordia", "group", "active", "rm", "corrections", "calculations"};

// Marker ages in years: (max - min) / step + 1 of them, evenly from min to max; the maximum alone for one; none
// for a step of 0 or a count below 1.
QVector<double> markerAges(int minimumMa, int maximumMa, int stepMa)
{
    if (stepMa == 0)
        return {};
    // The division drops the remainder, and the ages are then spread evenly, so the real spacing
    // can differ from the step: 0 to 1000 by 300 gives n = 4 and the ages 0, 333.3, 666.7 and 1000
    // Ma. The default 100 to 4500 by 100 gives 45 ages at the exact step.
    const int n = (maximumMa - minimumMa) / stepMa + 1;
    if (n < 1)
        return {};
    // The spacing below divides by n - 1, so a single age is dealt with here.
    if (n == 1)
        return {maximumMa * 1e6};
    QVector<double> ages(n);
    const double first = minimumMa * 1e6;
    const double span = (maximumMa - minimumMa) * 1e6;
    for (int i = 0; i < n; ++i)
        ages[i] = first + i * span / (n - 1);
    return ages;
}

// What the plot says when it shows no ellipses, in a corner of its axis rect; also its property "note"
// (empty while it shows ellipses).
void showNote(ConcordiaPlot *plot, const QString &text)
{
    // The plot owns the item from its construction on; the clearItems() of the next rebuild
    // deletes it.
    auto *note = new QCPItemText(plot);
    note->setObjectName(QStringLiteral("concordiaNote"));
    note->setLayer(plot->layer(QStringLiteral("concordia")));
    // In the corner the curve leaves free: lower right of the Wetherill curve, upper right of the
    // Tera-Wasserburg one.
    note->position->setType(QCPItemPosition::ptAxisRectRatio);
    const bool tera = plot->teraWasserburg();
    // Ratios run from the top left corner of the axis rect, so 0.05 is near the top and 0.95 near
    // the bottom. The alignment below pins the matching corner of the text, which lets a long note
    // grow inwards.
    note->position->setCoords(0.97, tera ? 0.05 : 0.95);
    note->setPositionAlignment(Qt::AlignRight | (tera ? Qt::AlignTop : Qt::AlignBottom));
    note->setText(text);
    note->setColor(QColor(90, 90, 90));
    note->setPadding(QMargins(6, 3, 6, 3));
    note->setBrush(QBrush(QColor(255, 255, 255, 220)));
    plot->setProperty("note", text);
}

} // namespace

ConcordiaPlot::ConcordiaPlot(QWidget *parent) : QCustomPlot(parent)
{
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);

    const QPalette colours = parent ? parent->palette() : palette();
    setBackground(QBrush(colours.color(QPalette::Window)));
    const QColor text = colours.color(QPalette::Active, QPalette::WindowText);
    for (QCPAxis *axis : {xAxis, yAxis, xAxis2, yAxis2}) {
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
    }
    axisRect()->setBackground(QBrush(Qt::white));

    xAxis->grid()->setVisible(false);
    xAxis2->setVisible(true);
    xAxis2->setTicks(false);
    yAxis2->setVisible(true);
    yAxis2->setTicks(false);

    // The layer at layerCount() - 1 is the topmost one at that moment, which makes the array's
    // order the stacking order.
    for (const char *name : kLayers)
        addLayer(QString::fromLatin1(name), layer(layerCount() - 1), QCustomPlot::limAbove);

    // The group drawn and the diagram, above the axis rect.
    plotLayout()->insertRow(0);
    m_title = new QCPTextElement(this, QString(), QFont(font().family(), font().pointSize(), QFont::Bold));
    m_title->setObjectName(QStringLiteral("concordiaTitle"));
    m_title->setTextColor(text);
    plotLayout()->addElement(0, 0, m_title);

    // Without this policy the widget does not emit the signal connected next.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &ConcordiaPlot::openContextMenu);
    // A run replaces the final ratios: the plot follows at once, not at the next click in the tree.
    connect(
        Session().data(), &DataManager::dataChanged, this, [this] { redraw(false); }, Qt::QueuedConnection);
    // Must come after the layers and the title, which rebuild() looks up and fills. Without a
    // group it leaves the curve and a note that asks for one.
    rebuild(QSharedPointer<SelectionGroup>(), QSharedPointer<Selection>());
}

ConcordiaPlot::~ConcordiaPlot() = default;

// An exception from the results or an ellipse ends the rebuild where it stands and is logged. The
// curve is drawn before the results are read, so it is still there for the replot below.
void ConcordiaPlot::updatePlot(QSharedPointer<SelectionGroup> group, QSharedPointer<Selection> selection, bool force)
{
    Q_UNUSED(force)
    try {
        rebuild(group, selection);
    } catch (const std::exception &error) {
        MiLog().debugWithOrigin(QString::fromLocal8Bit(error.what()), MI_ORIGIN);
    }
    // Early ends replot too, so a cleared curve does not linger on screen.
    replot();
}

// The members go in as copies, so rebuild() can assign m_group and m_selection while it works from
// its arguments. A change of the data gets here through a queued connection, after the code that
// made the change has returned to the event loop.
void ConcordiaPlot::redraw(bool force)
{
    updatePlot(m_group, m_selection, force);
}

void ConcordiaPlot::rebuild(const QSharedPointer<SelectionGroup> &group, const QSharedPointer<Selection> &selection)
{
    // This removes QCPGraph objects only, the curve and its marks. Ellipses are QCPCurve objects
    // and go with the clearLayer() calls below. clearItems() deletes labels and notes, which turns
    // the pointers in m_markLabels null.
    clearGraphs();
    clearItems();
    setProperty("note", QString());
    // Nothing of an earlier group stays: the curve is always there, and what keeps the ellipses away
    // is said on the plot.
    for (const char *name : kLayers)
        clearLayer(layer(QString::fromLatin1(name)));
    // Stored before the early returns, so that a later redraw() tries the same group again, for
    // example once results exist.
    m_group = group;
    m_selection = selection;
    const QString kind = m_teraWasserburg ? tr("Tera-Wasserburg") : tr("Wetherill");
    m_title->setText(group ? tr("%1 (%2)").arg(group->name(), kind) : tr("Concordia (%1)").arg(kind));
    drawConcordia();
    // The curve is drawn by now. With no ratios to measure, the axes are fitted to the age marks
    // instead.
    if (!group || group->count() == 0 || group->type() == SelectionGroup::sgBaseline) {
        showMarkedConcordia();
        if (!group)
            showNote(this, tr("Choose a reference-material or sample group to show its ellipses."));
        else if (group->type() == SelectionGroup::sgBaseline)
            showNote(this, tr("Baseline selections have no ellipses."));
        else
            showNote(this, tr("The group \"%1\" has no selections.").arg(group->name()));
        return;
    }

    // The pair must match the axes of concordiaPoint(): x is U238/Pb206 and y Pb207/Pb206 for
    // Tera-Wasserburg, x is Pb207/U235 and y Pb206/U238 for Wetherill. The catch covers only a
    // failed lookup of these channels; later failures end in updatePlot().
    QSharedPointer<TimeSeriesData> x, y;
    try {
        DataManager *data = Session().data();
        y = data->timeSeries(m_teraWasserburg ? QStringLiteral("Final Pb207/Pb206")
                                              : QStringLiteral("Final Pb206/U238"),
                             TimeSeriesData::AllTimeSeriesTypes);
        x = data->timeSeries(m_teraWasserburg ? QStringLiteral("Final U238/Pb206") : QStringLiteral("Final Pb207/U235"),
                             TimeSeriesData::AllTimeSeriesTypes);
    } catch (const std::runtime_error &) {
        // Before the U-Pb scheme has run there is nothing to draw.
        showMarkedConcordia();
        showNote(this, tr("No U-Pb results yet: run the U-Pb scheme."));
        return;
    }

    // From here on m_group is not null, which drawGroupEllipses() relies on.
    drawGroupEllipses(x, y);
    drawActiveEllipse(x, y);
    setRanges(x, y);
}

void ConcordiaPlot::clearLayer(QCPLayer *layer)
{
    if (!layer)
        return;
    // Other layerables (an axis or legend moved here) stay, so the loop always ends.
    const QList<QCPLayerable *> children = layer->children();
    // Works on a copy of the child list, because a removal takes the child off the layer's own
    // list.
    for (QCPLayerable *child : children) {
        if (auto *plottable = qobject_cast<QCPAbstractPlottable *>(child))
            removePlottable(plottable);
        else if (auto *item = qobject_cast<QCPAbstractItem *>(child))
            removeItem(item);
    }
}

QPointF ConcordiaPlot::concordiaPoint(double age) const
{
    const double e238 = std::exp(kLambda238 * age) - 1.0;
    const double e235 = std::exp(kLambda235 * age) - 1.0;
    if (m_teraWasserburg)
        return {1.0 / e238, e235 * (1.0 / kU238U235) / e238};
    return {e235, e238};
}

void ConcordiaPlot::drawConcordia()
{
    QCPLayer *concordia = layer(QStringLiteral("concordia"));
    // Tera-Wasserburg starts at 1 Ma, since age 0 has no finite point in that form.
    const double first = m_teraWasserburg ? 1e6 : 0.0;
    QVector<double> keys(kCurvePoints), values(kCurvePoints);
    for (int i = 0; i < kCurvePoints; ++i) {
        // The last point is set to the end age itself, so rounding in the steps cannot move the
        // end of the curve.
        const double age = i == kCurvePoints - 1 ? kOldest : first + i * (kOldest - first) / (kCurvePoints - 1);
        const QPointF point = concordiaPoint(age);
        keys[i] = point.x();
        values[i] = point.y();
    }
    QCPGraph *curve = addGraph();
    curve->setLayer(concordia);
    // The false says that the keys are not sorted yet: in the Tera-Wasserburg form x falls as the
    // age rises. In both forms x moves one way only along the curve, so sorting by x keeps
    // neighbouring ages joined.
    curve->setData(keys, values, false);
    curve->setPen(QPen(QBrush(Qt::black), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));

    const QVector<double> ages = markerAges(m_markerMin, m_markerMax, m_markerStep);
    // Emptied here and refilled below with m_markPoints in the same age order, so marks of an
    // earlier setting do not block places for the new labels.
    m_markLabels.clear();
    QVector<double> markerKeys, markerValues;
    QCPGraph *markers = addGraph();
    markers->setLayer(concordia);
    markers->setLineStyle(QCPGraph::lsNone);
    // Small open rings: an ellipse under a mark stays in sight.
    markers->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, kMarkSize));
    markers->setPen(QPen(Qt::blue));
    m_markPoints.clear();
    for (const double age : ages) {
        const QPointF point = concordiaPoint(age);
        markerKeys << point.x();
        markerValues << point.y();
        m_markPoints << point;
        auto *label = new QCPItemText(this);
        label->setLayer(concordia);
        label->position->setType(QCPItemPosition::ptPlotCoords);
        label->position->setCoords(point);
        // A first placing only; placeMarkLabels() sets alignment, padding and visibility anew at
        // layout.
        label->setPositionAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setPadding(QMargins(0, 0, 6, 0));
        // Six significant digits: 100 Ma reads "100 Ma", and an uneven age such as 333.3333 reads
        // "333.333 Ma".
        label->setText(QStringLiteral("%1 Ma").arg(QString::number(age / 1e6, 'g', 6)));
        m_markLabels << label;
    }
    markers->setData(markerKeys, markerValues, false);

    if (m_teraWasserburg) {
        xAxis->setLabel(QStringLiteral("\u00b2\u00b3\u2078U/\u00b2\u2070\u2076Pb"));
        yAxis->setLabel(QStringLiteral("\u00b2\u2070\u2077Pb/\u00b2\u2070\u2076Pb"));
    } else {
        xAxis->setLabel(QStringLiteral("\u00b2\u2070\u2077Pb/\u00b2\u00b3\u2075U"));
        yAxis->setLabel(QStringLiteral("\u00b2\u2070\u2076Pb/\u00b2\u00b3\u2078U"));
    }
}

// The base class goes first, because the placing turns coordinates into pixels and needs the
// rect's new size. Dragging and zooming replot too, so a label can move or come back as the view
// changes.
void ConcordiaPlot::updateLayout()
{
    QCustomPlot::updateLayout();
    placeMarkLabels();
}

void ConcordiaPlot::placeMarkLabels()
{
    const QRect area = axisRect()->rect();
    // No label over another, nor over a mark.
    QList<QRectF> kept;
    // Marks are entered before the first label is placed, so a label also keeps clear of marks of
    // greater age. With a 5 pixel mark r is 3.5, a square of 7 pixels.
    for (const QPointF &mark : qAsConst(m_markPoints)) {
        const QPointF at(xAxis->coordToPixel(mark.x()), yAxis->coordToPixel(mark.y()));
        const double r = kMarkSize / 2.0 + 1.0;
        kept << QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r);
    }
    // Left of the mark on the side of the curve that holds no marks and few ellipses (above the
    // Wetherill curve, below the Tera-Wasserburg one), else the first other place that fits.
    enum Vertical { Above, Centre, Below };
    const Vertical free = m_teraWasserburg ? Below : Above;
    const Vertical other = m_teraWasserburg ? Above : Below;
    // True means left of the mark. In the Wetherill form the order tried is left above, left
    // centre, right below, right above, left below, right centre; Tera-Wasserburg swaps above and
    // below.
    const QList<QPair<bool, Vertical>> places{{true, free},  {true, Centre}, {false, other},
                                              {false, free}, {true, other},  {false, Centre}};
    constexpr double gap = 6.0;
    for (const QPointer<QCPItemText> &label : qAsConst(m_markLabels)) {
        if (!label)
            continue;
        // The anchor stays on the mark whatever the alignment, so the box can be worked out before
        // the label is changed. For a mark at (200, 100) and a text of 40 by 14 pixels, left above
        // gives a box from (154, 86) to (194, 100).
        const QPointF at = label->position->pixelPosition();
        const QSizeF size = QFontMetricsF(label->font()).size(Qt::TextSingleLine, label->text());
        bool shown = false;
        for (const auto &place : places) {
            const bool left = place.first;
            const double x = left ? at.x() - gap - size.width() : at.x() + gap;
            const double y = place.second == Above    ? at.y() - size.height()
                             : place.second == Centre ? at.y() - size.height() / 2
                                                      : at.y();
            const QRectF box(x, y, size.width(), size.height());
            // A pixel to spare: the item rounds its text's rectangle.
            if (!area.contains(box.adjusted(-1, -1, 1, 1).toAlignedRect()) ||
                std::any_of(kept.cbegin(), kept.cend(), [&box](const QRectF &k) { return k.intersects(box); }))
                continue;
            // The alignment names the edge of the text that sits on the anchor, so a label above
            // its mark is aligned by its bottom.
            const Qt::Alignment vertical = place.second == Above    ? Qt::AlignBottom
                                           : place.second == Centre ? Qt::AlignVCenter
                                                                    : Qt::AlignTop;
            label->setPositionAlignment((left ? Qt::AlignRight : Qt::AlignLeft) | vertical);
            // Padding on the side of the mark makes up the same gap that the box was tested with.
            label->setPadding(left ? QMargins(0, 0, int(gap), 0) : QMargins(int(gap), 0, 0, 0));
            // Later labels must avoid this one, so younger ages come first where room is short.
            kept << box;
            shown = true;
            break;
        }
        // A label that fits nowhere is hidden, not removed, and is tried again at the next layout.
        label->setVisible(shown);
    }
}

// The error type picks two things apart: 2 and 3 take the propagated uncertainty instead of the
// internal one, 1 and 3 the 95 % ellipse instead of 68.27 %. The uncertainties are halved in all
// four cases, so an internal 2SE of 0.004 gives sx = 0.002 for types 0 and 1 alike, and only the
// confidence tells their ellipses apart.
QCPCurve *ConcordiaPlot::plotSelectionEllipse(QSharedPointer<Selection> selection,
                                              QSharedPointer<TimeSeriesData> xChannel,
                                              QSharedPointer<TimeSeriesData> yChannel, const QBrush &brush,
                                              const QPen &pen, QCPLayer *layer)
{
    ResultsManager *results = Session().results();
    const Result rx = results->result(selection, xChannel);
    const Result ry = results->result(selection, yChannel);
    const double rho = selectionErrorCorrelation(selection, xChannel, yChannel);
    const bool propagated = m_errorType == 2 || m_errorType == 3;
    const double sx = (propagated ? rx.propagatedUncertainty() : rx.uncertaintyAs2SE()) / 2.0;
    const double sy = (propagated ? ry.propagatedUncertainty() : ry.uncertaintyAs2SE()) / 2.0;
    const double confidence = m_errorType == 1 || m_errorType == 3 ? 0.95 : 0.6827;
    return plotErrorEllipse(this, rx.value(), sx, ry.value(), sy, rho, brush, pen, layer, nullptr, nullptr, confidence);
}

void ConcordiaPlot::drawGroupEllipses(const QSharedPointer<TimeSeriesData> &x, const QSharedPointer<TimeSeriesData> &y)
{
    QCPLayer *groupLayer = layer(QStringLiteral("group"));
    clearLayer(groupLayer);
    QColor fill(Qt::red);
    fill.setAlpha(20);
    for (const QSharedPointer<Selection> &selection : m_group->selections()) {
        // Left to drawActiveEllipse(), so that it does not appear twice in two colours.
        if (selection == m_selection)
            continue;
        QCPCurve *ellipse = plotSelectionEllipse(selection, x, y, QBrush(fill), QPen(m_groupColor), groupLayer);
        // Ties the curve to its selection; the shared pointer in the property keeps the selection
        // alive as long as the curve.
        ellipse->setProperty("MireloSelection", QVariant::fromValue(selection));
    }
}

// Draws the selection given to updatePlot() without looking it up in m_group.
void ConcordiaPlot::drawActiveEllipse(const QSharedPointer<TimeSeriesData> &x, const QSharedPointer<TimeSeriesData> &y)
{
    if (!m_selection)
        return;
    QColor fill(Qt::blue);
    fill.setAlpha(20);
    QCPCurve *ellipse =
        plotSelectionEllipse(m_selection, x, y, QBrush(fill), QPen(Qt::blue), layer(QStringLiteral("active")));
    ellipse->setProperty("MireloSelection", QVariant::fromValue(m_selection));
}

void ConcordiaPlot::showMarkedConcordia()
{
    const QPointF first = concordiaPoint(m_markerMin * 1e6);
    const QPointF last = concordiaPoint(m_markerMax * 1e6);
    // Age 0 in the Tera-Wasserburg form is not finite, and equal marks span nothing; in both cases
    // the axes keep their ranges.
    if (!std::isfinite(first.x()) || !std::isfinite(last.x()) || first == last)
        return;
    // Smaller and larger are sorted out here because x falls with age in the Tera-Wasserburg form.
    // Scaling by 1.1 then adds 5 % of the width at either end.
    xAxis->setRange(std::min(first.x(), last.x()), std::max(first.x(), last.x()));
    yAxis->setRange(std::min(first.y(), last.y()), std::max(first.y(), last.y()));
    xAxis->scaleRange(1.1);
    yAxis->scaleRange(1.1);
}

// Mode 1 fits the axes to the active selection, mode 0 to the session's active group, and mode 2
// leaves them as they are.
void ConcordiaPlot::setRanges(const QSharedPointer<TimeSeriesData> &x, const QSharedPointer<TimeSeriesData> &y)
{
    const QPair<QCPAxis *, QSharedPointer<TimeSeriesData>> axes[] = {{xAxis, x}, {yAxis, y}};
    if (m_resizeMode == 1) {
        if (!m_selection)
            return;
        for (const auto &axis : axes) {
            const Result r = Session().results()->result(m_selection, axis.second);
            // Four times the 2SE on either side: a value of 0.2 with a 2SE of 0.002 gives 0.192 to
            // 0.208.
            axis.first->setRange(r.value() - 4 * r.uncertaintyAs2SE(), r.value() + 4 * r.uncertaintyAs2SE());
        }
    } else if (m_resizeMode == 0) {
        DataManager *data = Session().data();
        // Without an active group there is nothing to measure: the ranges stay.
        if (!data->activeSelectionGroup())
            return;
        for (const auto &axis : axes) {
            const GroupStatsStruct stats =
                Session().results()->groupStats(data->activeSelectionGroup(), axis.second, ResultsManager::None,
                                                ResultsManager::Mean, ResultsManager::TwoSDabsolute, true);
            double margin = medianSelectionUncertainty(data->activeSelectionGroup(), axis.second, m_errorType);
            // A NaN margin would make both ends of the range NaN, so the bare minimum and maximum
            // are used then.
            if (std::isnan(margin))
                margin = 0.0;
            // With values from 0.10 to 0.20 and a margin of 0.01 the range is 0.09 to 0.21, and
            // the scaling makes it 0.084 to 0.216.
            axis.first->setRange(stats.minimum - margin, stats.maximum + margin);
            axis.first->scaleRange(1.1);
        }
    }
}

void ConcordiaPlot::openContextMenu(const QPoint &pos)
{
    QMenu menu(this);

    QMenu *style = menu.addMenu(tr("Style"));
    auto *styles = new QActionGroup(style);
    QAction *wetherill = style->addAction(tr("Wetherill"));
    QAction *tera = style->addAction(tr("Tera-Wasserburg"));
    for (QAction *action : {wetherill, tera}) {
        action->setCheckable(true);
        styles->addAction(action);
    }
    // Checked before the signals are connected, so that opening the menu does not redraw the plot.
    wetherill->setChecked(!m_teraWasserburg);
    tera->setChecked(m_teraWasserburg);
    // A change of style toggles both actions, one on and one off. Both handlers work out the same
    // value, so it does not matter which runs first.
    connect(wetherill, &QAction::toggled, this, [this](bool checked) {
        m_teraWasserburg = !checked;
        redraw(true);
    });
    connect(tera, &QAction::toggled, this, [this](bool checked) {
        m_teraWasserburg = checked;
        redraw(true);
    });

    // An exclusive submenu whose entries set the member to their value whatever the toggled argument.
    const auto addChoices = [this, &menu](const QString &title, const QList<QPair<QString, int>> &entries,
                                          int *member) {
        QMenu *submenu = menu.addMenu(title);
        auto *group = new QActionGroup(submenu);
        for (const auto &entry : entries) {
            QAction *action = submenu->addAction(entry.first);
            group->addAction(action);
            action->setCheckable(true);
            action->setChecked(*member == entry.second);
            // Copied for the handler, which runs after the loop's entry is gone. The member
            // pointer is captured by value too and points into this plot, which outlives the menu.
            const int value = entry.second;
            connect(action, &QAction::toggled, this, [this, member, value] {
                *member = value;
                redraw(true);
            });
        }
    };
    // The numbers are what setRanges() and plotSelectionEllipse() compare with, and they do not
    // follow the order of the entries; a new entry needs a number of its own and a case there.
    addChoices(tr("Resize"), {{tr("Selection"), 1}, {tr("Group"), 0}, {tr("None"), 2}}, &m_resizeMode);
    addChoices(tr("Error"),
               {{tr("Internal 1SE"), 0}, {tr("Internal 2SE"), 1}, {tr("Propagated 1SE"), 2}, {tr("Propagated 2SE"), 3}},
               &m_errorType);

    QMenu *markers = menu.addMenu(tr("Markers"));
    connect(markers->addAction(tr("Minimum")), &QAction::triggered, this,
            [this] { askMarkerValue(&m_markerMin, tr("Marker minimum"), tr("Marker minimum (Ma)"), 4600, 50); });
    connect(markers->addAction(tr("Maximum")), &QAction::triggered, this,
            [this] { askMarkerValue(&m_markerMax, tr("Marker maximum"), tr("Marker maximum (Ma)"), 4600, 50); });
    connect(markers->addAction(tr("Step size")), &QAction::triggered, this,
            [this] { askMarkerValue(&m_markerStep, tr("Marker step"), tr("Marker step (Ma)"), 1000, 1); });

    // Blocks until the menu closes, so the menu and its submenus can live on the stack while the
    // handlers run.
    menu.exec(mapToGlobal(pos));
}

// Cancelling changes nothing. The lower limit is 0 for all three values, and a step of 0 is a
// valid answer: markerAges() then returns no ages and the curve stands without marks.
void ConcordiaPlot::askMarkerValue(int *member, const QString &title, const QString &label, int maximum, int step)
{
    bool ok = false;
    const int value = QInputDialog::getInt(this, title, label, *member, 0, maximum, step, &ok);
    if (!ok)
        return;
    *member = value;
    redraw(true);
}
