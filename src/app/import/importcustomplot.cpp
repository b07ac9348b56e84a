/*
 * Sets up a time plot whose dragging and zooming act on the time axis only, with buttons placed in
 * its margins. The buttons call the rescale and log scale methods, each of which requests a
 * replot. Before each replot the tick labels are switched according to what the plot holds. The
 * buttons are not part of the plot's layout, so an event filter on the widget itself moves them
 * when it is shown or resized.
 */
#include "import/importcustomplot.h"

#include "base/iconfont.h"
#include "base/mpapplication.h"

#include <QToolButton>

namespace {

QToolButton *makeButton(QWidget *parent, const QIcon &icon, const QString &text)
{
    auto *button = new QToolButton(parent);
    button->setIcon(icon);
    button->setText(text);
    button->setToolTip(text);
    // The width of 25 is also the first term of buttonColumn below; the two have to change
    // together.
    button->setFixedSize(25, 25);
    return button;
}

// The left margin's column for the buttons, outside the intensity axis's label.
constexpr int buttonColumn = 25 + 4;

} // namespace

ImportCustomPlot::ImportCustomPlot(QWidget *parent) : QCustomPlot(parent)
{
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeZoom(Qt::Horizontal);
    // Null for the vertical axis keeps the intensity range fixed while the user drags or zooms.
    axisRect()->setRangeDragAxes(xAxis, nullptr);
    axisRect()->setRangeZoomAxes(xAxis, nullptr);
    setPlottingHints(plottingHints() | QCP::phFastPolylines | QCP::phCacheLabels);

    setBackground(QBrush(palette().color(QPalette::Window)));
    axisRect()->setBackground(QBrush(Qt::white));
    const QColor text = palette().color(QPalette::Active, QPalette::WindowText);
    for (QCPAxis *axis : {xAxis, yAxis, xAxis2, yAxis2}) {
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
    }
    xAxis->setLabel(tr("Time (s)"));
    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    ticker->setDateTimeFormat(QStringLiteral("yyyy-MM-dd\nhh:mm:ss"));
    // Keys are seconds since the epoch; UTC shows them without shifting by the computer's time
    // zone.
    ticker->setDateTimeSpec(Qt::UTC);
    xAxis->setTicker(ticker);
    yAxis->setLabel(tr("Intensity"));
    // Widens the left margin by the button column. placeButtons subtracts the same amount to find
    // where that column starts.
    yAxis->setPadding(yAxis->padding() + buttonColumn);

    m_rescaleIntensityButton =
        makeButton(this, Awesome()->icon(QStringLiteral("arrows-alt-v")), tr("Rescale intensity"));
    m_rescaleTimeButton = makeButton(this, Awesome()->icon(QStringLiteral("arrows-alt-h")), tr("Rescale time"));
    m_logScaleButton = makeButton(this, QIcon(), QStringLiteral("10\u207F"));
    m_logScaleButton->setToolTip(tr("Log scale"));
    m_logScaleButton->setCheckable(true);
    installEventFilter(this);
    connect(m_rescaleIntensityButton, &QToolButton::clicked, this, &ImportCustomPlot::rescaleIntensity);
    connect(m_rescaleTimeButton, &QToolButton::clicked, this, &ImportCustomPlot::rescaleTime);
    connect(m_logScaleButton, &QToolButton::toggled, this, &ImportCustomPlot::setLogScale);
    // Without data the axes' default ranges would read as times in 1970 and made-up intensities.
    connect(this, &QCustomPlot::beforeReplot, this, [this] {
        // Samples of the laser's log alone give the times.
        const bool data = hasData();
        xAxis->setTickLabels(data || itemCount() > 0);
        yAxis->setTickLabels(data);
    });
}

bool ImportCustomPlot::hasData() const
{
    // Empty graphs do not count, nor do plottables that are no graphs. The cast is needed because
    // plottable() is not a const method.
    for (int i = 0; i < plottableCount(); ++i) {
        const auto *graph = qobject_cast<const QCPGraph *>(const_cast<ImportCustomPlot *>(this)->plottable(i));
        if (graph && !graph->data()->isEmpty())
            return true;
    }
    return false;
}

ImportCustomPlot::~ImportCustomPlot() = default;

void ImportCustomPlot::rescaleTime()
{
    // The first range has to replace the default one. Expanding the default of 0 to 0 would pull
    // the axis back to 1970.
    bool found = false;
    QCPRange range;
    for (int i = 0; i < graphCount(); ++i) {
        bool has = false;
        const QCPRange own = graph(i)->getKeyRange(has);
        if (!has)
            continue;
        if (found)
            range.expand(own);
        else
            range = own;
        found = true;
    }
    if (found) {
        // A single point gives a range without width, which an axis cannot show. A point at 100
        // gets 99.5 to 100.5.
        if (range.lower == range.upper) {
            range.lower -= 0.5;
            range.upper += 0.5;
        }
        xAxis->setRange(range);
    }
    replot(QCustomPlot::rpRefreshHint);
}

void ImportCustomPlot::rescaleIntensity()
{
    if (graphCount() == 0)
        return;
    // Only values inside the visible times count, so zooming in on a quiet stretch and rescaling
    // enlarges it.
    const QCPRange keys = xAxis->range();
    bool found = false;
    QCPRange range;
    for (int i = 0; i < graphCount(); ++i) {
        QCPGraph *g = graph(i);
        // Graphs on the second value axis have their own scale and would distort the intensity
        // range.
        if (g->valueAxis() != yAxis)
            continue;
        bool has = false;
        const QCPRange own = g->getValueRange(has, QCP::sdBoth, keys);
        if (!has)
            continue;
        if (found)
            range.expand(own);
        else
            range = own;
        found = true;
    }
    // With no values in view the current range stays, and no replot is needed.
    if (!found)
        return;
    yAxis->setRange(range);
    replot(QCustomPlot::rpRefreshHint);
}

void ImportCustomPlot::setLogScale(bool on)
{
    if (on) {
        // Scale and ticker change together; a linear ticker would place its ticks poorly on a
        // logarithmic axis.
        yAxis->setScaleType(QCPAxis::stLogarithmic);
        yAxis->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
    } else {
        yAxis->setScaleType(QCPAxis::stLinear);
        yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    }
    replot(QCustomPlot::rpRefreshHint);
}

void ImportCustomPlot::refreshLayout()
{
    // The viewport has to be set first, because the layout is computed from it.
    setViewport(rect());
    updateLayout();
}

void ImportCustomPlot::placeButtons()
{
    // The filter runs before the plot handles its own resize, so the layout would still have the
    // old size without this call.
    refreshLayout();
    const QRect inner = axisRect()->rect();
    const QMargins margins = axisRect()->margins();
    // Starts at the margin's outer edge and skips the padding that was there before the button
    // column. With inner left 80, margin 80 and padding 34, the result is 80 - 80 + 34 - 29 = 5.
    const int left = inner.left() - margins.left() + yAxis->padding() - buttonColumn;
    m_rescaleIntensityButton->move(left, inner.top());
    m_rescaleTimeButton->move(inner.right() - m_rescaleTimeButton->width(),
                              inner.bottom() + margins.bottom() - xAxis->padding() - m_rescaleTimeButton->height());
    m_logScaleButton->move(left, inner.top() + m_rescaleIntensityButton->height() + 5);
}

bool ImportCustomPlot::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeButtons();
    // The event is passed on, not consumed, so the plot still handles its own resize and show.
    return QCustomPlot::eventFilter(watched, event);
}
