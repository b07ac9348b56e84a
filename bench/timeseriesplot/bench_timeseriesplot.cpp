// The time-series plot's hot paths against the plain operations under them: preparing a channel
// for the graph against one copy of both columns into graph points, and the graph's decimation to
// screen pixels against one pass that keeps the minimum and maximum of the visible points.
#include "browser/timeseriesplot.h"
#include "channels/timeseriesdata.h"

#include <QApplication>
#include <QPixmap>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "benchrule.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace {

using Column = TimeSeriesData::Column;
using ColumnPtr = TimeSeriesData::ColumnPtr;

constexpr arma::uword Points = 10000000;
constexpr double Step = 0.1;
constexpr double Origin = 1.6e9;
constexpr int Width = 1000;
constexpr int Height = 600;

void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

// Widgets need an application object; the benchmark's own main makes none.
struct Setup
{
    Setup()
    {
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
        QCoreApplication::setApplicationName(QStringLiteral("bench_timeseriesplot"));
        qInstallMessageHandler(quietDebug);
        app = std::make_unique<QApplication>(argc, argv);
    }
    QTemporaryDir home;
    int argc = 1;
    char name[32] = "bench_timeseriesplot";
    char *argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
};

void setup()
{
    static Setup once;
}

// Ascending times, as on the index time.
const QSharedPointer<TimeSeriesData> &channel()
{
    static const QSharedPointer<TimeSeriesData> made = [] {
        setup();
        auto time = ColumnPtr::create(arma::regspace<Column>(0, double(Points) - 1) * Step + Origin);
        auto data = ColumnPtr::create(arma::randu<Column>(Points) * 1000.0);
        return QSharedPointer<TimeSeriesData>::create(QStringLiteral("Ca44"), TimeSeriesData::tsInput, time, data);
    }();
    return made;
}

// A selection of 100 s in the middle of the channel, with the plot's margin of a tenth.
double windowFrom()
{
    return Origin + Points / 2 * Step - 10;
}
double windowTo()
{
    return Origin + Points / 2 * Step + 110;
}

void BM_PrepareSeries(benchmark::State &state)
{
    const auto &ch = channel();
    for (auto _ : state) {
        TimeSeriesPlot::Series series = TimeSeriesPlot::series(*ch, windowFrom(), windowTo());
        benchmark::DoNotOptimize(series.minimum);
        benchmark::DoNotOptimize(series.data->size());
    }
}
MIRELO_BENCHMARK(BM_PrepareSeries)->Unit(benchmark::kMillisecond);

void BM_BaselineCopyColumns(benchmark::State &state)
{
    const auto &ch = channel();
    for (auto _ : state) {
        const Column &t = *ch->time();
        const Column &v = *ch->data();
        QVector<QCPGraphData> points(int(t.n_elem));
        for (arma::uword i = 0; i < t.n_elem; ++i) {
            points[int(i)].key = t[i];
            points[int(i)].value = v[i];
        }
        benchmark::DoNotOptimize(points.data());
    }
}
MIRELO_BENCHMARK(BM_BaselineCopyColumns)->Unit(benchmark::kMillisecond);

// Exposes the graph's line data of its visible range.
class LineGraph : public QCPGraph
{
public:
    using QCPGraph::QCPGraph;
    void visibleLines(QVector<QPointF> *lines) const { getLines(lines, QCPDataRange(0, dataCount())); }
};

// A plot whose axis rectangle is Width pixels wide, holding the whole channel, viewing `visible` points.
struct LinePlot
{
    explicit LinePlot(int visible)
    {
        plot.axisRect()->setAutoMargins(QCP::msNone);
        plot.axisRect()->setMargins(QMargins(0, 0, 0, 0));
        plot.setViewport(QRect(0, 0, Width, Height));
        graph = new LineGraph(plot.xAxis, plot.yAxis);
        const TimeSeriesPlot::Series series = TimeSeriesPlot::series(*channel(), 0, 0);
        graph->setData(series.data);
        const double from = Origin + (Points - visible) / 2 * Step;
        plot.xAxis->setRange(from, from + (visible - 1) * Step);
        plot.yAxis->setRange(0, 1000);
        plot.replot();
    }
    QCustomPlot plot;
    LineGraph *graph;
};

void BM_GraphLines(benchmark::State &state)
{
    LinePlot lp(int(state.range(0)));
    if (lp.plot.axisRect()->width() != Width)
        state.SkipWithError("axis rectangle has the wrong width");
    QVector<QPointF> lines;
    for (auto _ : state) {
        lp.graph->visibleLines(&lines);
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["linePoints"] = lines.size();
}
MIRELO_BENCHMARK_ONCE(BM_GraphLines)->Arg(10000000)->Arg(1000000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_BaselineVisibleMinMax(benchmark::State &state)
{
    LinePlot lp(int(state.range(0)));
    const QCPRange keys = lp.plot.xAxis->range();
    for (auto _ : state) {
        const auto data = lp.graph->data();
        auto it = data->findBegin(keys.lower, false);
        const auto end = data->findEnd(keys.upper, false);
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        for (; it != end; ++it) {
            lo = std::min(lo, it->value);
            hi = std::max(hi, it->value);
        }
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
    }
}
MIRELO_BENCHMARK_ONCE(BM_BaselineVisibleMinMax)
    ->Arg(10000000)
    ->Arg(1000000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

// A full replot into an offscreen pixmap of the plot's size; no target.
void BM_ReplotToPixmap(benchmark::State &state)
{
    setup();
    TimeSeriesPlot plot;
    plot.resize(Width, Height);
    plot.graph(0)->setData(TimeSeriesPlot::series(*channel(), 0, 0).data);
    plot.graph(0)->setVisible(true);
    plot.xAxis->setRange(Origin, Origin + (Points - 1) * Step);
    plot.yAxis->setRange(0, 1000);
    for (auto _ : state) {
        QPixmap pixmap = plot.toPixmap(Width, Height);
        benchmark::DoNotOptimize(pixmap.cacheKey());
    }
}
MIRELO_BENCHMARK_ONCE(BM_ReplotToPixmap)->Unit(benchmark::kMillisecond);

} // namespace
