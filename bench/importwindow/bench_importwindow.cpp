// The import window's hot paths beside their baselines in the same run: the sync plot's update
// with 20 files and 300 samples against the same graphs put into a bare plot and replotted, the
// Local synchronisation of 2,000 samples over 10^7 points against the offset function alone on the
// same windows, and the "All channels" baseline preview of 30 channels against its combinedChannel
// and calculateSpline calls alone.
#include "import/baselinepreview.h"
#include "import/datafilesmodel.h"
#include "import/importcolorsettings.h"
#include "import/importcustomplot.h"
#include "import/importsettings.h"
#include "import/importwidget.h"
#include "import/logsamplesmodel.h"
#include "import/offsetsynchroniser.h"
#include "plugins/pluginmanager.h"
#include "session/sessionmanager.h"
#include "splines/splinemanager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "benchrule.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

namespace {

// 2015-10-29 15:00:00 UTC.
constexpr double Origin = 1446130800.0;

// Debug, info and warning messages are dropped so that they don't mix with the benchmark's output.
// A fatal message still ends the process, because Qt aborts after the handler returns.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

// An isolated home, the offscreen platform, the Agilent date format and the plug-ins.
struct Environment
{
    // The order matters: the time zone, home and platform variables and the application's names
    // must stand before QApplication is constructed and before the first settings access, as both
    // read them.
    Environment()
    {
        qputenv("TZ", "UTC");
        // Makes the C library take up the TZ value just set.
        tzset();
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
        // A platform chosen by the caller is kept, so the run can also be watched on a real
        // display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
        QCoreApplication::setApplicationName(QStringLiteral("bench_importwindow"));
        qInstallMessageHandler(quiet);
        app = std::make_unique<QApplication>(argc, argv);
        Settings::instance()->setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        Plugins().findPlugins();
    }
    // Members are destroyed in reverse order, so the directory goes last, after the application
    // that may still use files in it.
    QTemporaryDir home;
    // QApplication keeps a reference to argc and to the argv array, so these are members that live
    // as long as it does and not locals of the constructor.
    int argc = 1;
    char name[32] = "bench_importwindow";
    char *argv[2] = {name, nullptr};
    // Declared last so that it is destroyed first, while argc, argv and the home directory still
    // exist.
    std::unique_ptr<QApplication> app;
};

// Holds the one environment in a slot that main can empty. A plain static object would be
// destroyed after main returns, too late for a QApplication.
std::unique_ptr<Environment> &environment()
{
    static std::unique_ptr<Environment> e;
    return e;
}

// Called first by each fixture's constructor; later calls find the slot filled and do nothing. The
// application is therefore created by the first benchmark that needs it.
void setup()
{
    if (!environment())
        environment() = std::make_unique<Environment>();
}

// ---- The sync plot: 20 exports of 5·10^4 points, 15 ablations each, read through the window.

constexpr int PlotFiles = 20;
// 50,000 points at 0.1 s make 5,000 s per file. That is below the spacing of 6,000 s, so files
// don't overlap.
constexpr int PlotPoints = 50000;
constexpr int PlotShotsPerFile = 15;
constexpr double PlotStep = 0.1;
constexpr double PlotFileSpacing = 6000.0;
// Seconds to add to a laser log time to reach the data clock.
constexpr double PlotLag = 3.0;

// Shot k of a file: 30 s from 20 + 330 k s after the file's start, on the data clock.
double plotShotStart(int k)
{
    // Shot 0 starts at 20 s and shot 14 at 4,640 s, ending at 4,670 s, inside the file's 5,000 s.
    // The export also passes k = 15, giving 4,970 s, as the upper bound of its shots.
    return 20.0 + 330.0 * k;
}

// Builds the export's text in memory: four header lines, then one row per point with the time
// counted from the file's start. The absolute time stands just in the Acquired line.
QByteArray agilentExport(int file)
{
    const QDateTime acquired = QDateTime::fromSecsSinceEpoch(qint64(Origin + file * PlotFileSpacing), Qt::UTC);
    QByteArray text = "C:\\ICPMH\\1\\DATA\\run.B\\F" + QByteArray::number(file) + ".D\n";
    text += "Intensity Vs Time,CPS\n";
    text += "Acquired      : " + acquired.toString(QStringLiteral("MMM dd yyyy  hh:mm:ss ap")).toUtf8() +
            " using AcqMethod bench.m\n";
    text += "Time [Sec],Ca43\n";
    // The longest row, such as "4999.900,100060.00" with its newline, takes 19 bytes, so 20 per
    // point avoids regrowing the array.
    text.reserve(text.size() + PlotPoints * 20);
    char line[64];
    for (int p = 0; p < PlotPoints; ++p) {
        const double t = p * PlotStep;
        // Time since the latest shot began. At t = 355 it is fmod(335, 330) = 5, so the laser is
        // on; at t = 385 it is 35, so it is off. Before the first shot the result is negative and
        // would pass the test for less than 30, which is why the next line also checks t against
        // shot 0.
        const double since = std::fmod(t - plotShotStart(0), 330.0);
        const bool on = t >= plotShotStart(0) && t < plotShotStart(PlotShotsPerFile) && since < 30.0;
        // Shots read 100,000 to 100,060 and the background 100 to 104. The small cycles keep
        // neighbouring points from being equal.
        const int n = std::snprintf(line, sizeof line, "%.3f,%.2f\n", t, on ? 1e5 + 10.0 * (p % 7) : 100.0 + p % 5);
        text.append(line, n);
    }
    return text;
}

// The laser controller's log of every shot, its clock PlotLag s behind the data's.
QByteArray laserLog()
{
    // The 14 columns here must stay in step with the fields the row lambda writes.
    QByteArray text = "Timestamp, Sequence Number, SubPoint Number, Vertex Number, Comment, X(um), Y(um), Intended "
                      "X(um), Intended Y(um), Scan Velocity (um/s), Laser State, Laser Rep. Rate (Hz), Spot Type, "
                      "Spot Size (um)\n";
    const auto row = [&text](double at, int sequence, const char *state) {
        // Rounded and not truncated: at about 1.4e9 s a double is exact to some 2.4e-7 s, so a
        // time meant as a whole millisecond can lie just below it and would lose 1 ms.
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(at * 1000.0)), Qt::UTC);
        text += when.toString(QStringLiteral("yyyy-MM-dd H:mm:ss.zzz")).toUtf8() + ',' + QByteArray::number(sequence) +
                ",1,3,S" + QByteArray::number(sequence) + ",10,20,0,0,5," + state + ",10,Spot,35\n";
    };
    // Runs on across the files, so the 300 shots get the distinct names S1 to S300.
    int sequence = 1;
    for (int f = 0; f < PlotFiles; ++f) {
        for (int k = 0; k < PlotShotsPerFile; ++k, ++sequence) {
            // Shot 0 of file 0 is logged at Origin + 17 although its signal rises at Origin + 20;
            // an offset of 3 s brings them together.
            const double start = Origin + f * PlotFileSpacing + plotShotStart(k) - PlotLag;
            // Off rows 1 ms before the start and 1 ms after the last On row pin each shot's edges
            // to the millisecond.
            row(start - 0.001, sequence, "Off");
            row(start, sequence, "On");
            row(start + 29.999, sequence, "On");
            row(start + 30.0, sequence, "Off");
        }
    }
    return text;
}

// The window on its sync page with every file and sample selected.
struct SyncPlotWindow
{
    // Writes the folder, lets the window scan it, pumps events until both models report, then
    // selects everything and draws once. All of this happens before a benchmark's timed loop
    // begins.
    SyncPlotWindow()
    {
        // Must come before the ImportWidget, since a widget can't be made without a QApplication.
        setup();
        for (int f = 0; f < PlotFiles; ++f)
            write(QStringLiteral("F%1.csv").arg(f, 2, 10, QLatin1Char('0')), agilentExport(f));
        write(QStringLiteral("laser.csv"), laserLog());
        window = std::make_unique<ImportWidget>();
        window->resize(1150, 750);
        window->show();
        data = window->findChild<DataFilesModel *>(QStringLiteral("dataFilesModel"));
        logs = window->findChild<LogSamplesModel *>(QStringLiteral("logSamplesModel"));
        plot = window->findChild<ImportCustomPlot *>(QStringLiteral("syncPlot"));
        bool dataDone = false;
        bool logsDone = false;
        // Connected before the scan starts, so a signal sent during scanFolder isn't missed.
        const auto a = QObject::connect(data, &DataFilesModel::dataProcessed, [&dataDone]() { dataDone = true; });
        const auto b = QObject::connect(logs, &LogSamplesModel::logsProcessed, [&logsDone]() { logsDone = true; });
        window->scanFolder(folder.path());
        QElapsedTimer clock;
        clock.start();
        // Loading needs a running event loop, which is driven by hand here. After 300 s the wait
        // gives up without a message; ready() then tells the benchmarks that the window isn't
        // filled.
        while (!(dataDone && logsDone) && clock.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The lambdas refer to local flags, so they must be cut off before the constructor
        // returns.
        QObject::disconnect(a);
        QObject::disconnect(b);
        for (const char *name : {"dataFilesTable", "logSamplesTable"})
            window->findChild<QTableView *>(QString::fromLatin1(name))->selectAll();
        // Lets events posted by the selection run now, so that they aren't counted in the first
        // timed update.
        QCoreApplication::processEvents();
        window->updateSyncPlot();
        QCoreApplication::processEvents();
    }
    // A short write or a file that can't be opened ends the run through qFatal, so no figures come
    // from partial input.
    void write(const QString &name, const QByteArray &content) const
    {
        QFile file(QDir(folder.path()).filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
    }
    // True when the three children were found, 20 files and 300 samples are loaded and the plot
    // has at least 21 graphs, one per file and one more. The benchmarks must check this before
    // they use the pointers.
    bool ready() const
    {
        return data && logs && plot && data->rowCount() == PlotFiles &&
               logs->rowCount() == PlotFiles * PlotShotsPerFile && plot->graphCount() >= PlotFiles + 1;
    }

    // Declared before the window so that the files outlast it.
    QTemporaryDir folder;
    std::unique_ptr<ImportWidget> window;
    // This and the next two point at objects the window owns. They are null if findChild found
    // nothing and must not be used once the window is gone.
    DataFilesModel *data = nullptr;
    LogSamplesModel *logs = nullptr;
    ImportCustomPlot *plot = nullptr;
};

// A slot for the shared window, so that main can destroy it while the application still exists.
std::unique_ptr<SyncPlotWindow> &syncPlotWindowSlot()
{
    static std::unique_ptr<SyncPlotWindow> w;
    return w;
}

// Builds the window at the first call and hands out the same one afterwards. Benchmarks call it
// before their loop, so loading isn't timed and a filtered run that skips them doesn't pay for it.
SyncPlotWindow &syncPlotWindow()
{
    if (!syncPlotWindowSlot())
        syncPlotWindowSlot() = std::make_unique<SyncPlotWindow>();
    return *syncPlotWindowSlot();
}

// Times updateSyncPlot on a window that is already loaded and selected, so each pass redoes the
// same plot. The graph count can be set beside the one BM_BareSyncGraphs reports.
void BM_UpdateSyncPlot(benchmark::State &state)
{
    SyncPlotWindow &w = syncPlotWindow();
    if (!w.ready()) {
        state.SkipWithError("the window did not load the files and the laser log");
        return;
    }
    for (auto _ : state) {
        w.window->updateSyncPlot();
        benchmark::DoNotOptimize(w.plot->graphCount());
    }
    state.counters["graphs"] = w.plot->graphCount();
    state.counters["items"] = w.plot->itemCount();
}

// The same graphs in a plain plot of the sync plot's size: each file's points shifted by its
// offset, each log file's and the chosen samples' on/off steps; the window's ranges; one replot.
struct BarePlot
{
    // Takes its data, colours, size and value ranges from the loaded window, so ready() must hold
    // before one is constructed.
    BarePlot()
    {
        SyncPlotWindow &w = syncPlotWindow();
        files = w.data->dataFiles();
        logFiles = w.logs->logFiles();
        samples = w.logs->samples();
        QSettings *settings = Settings::instance();
        dataColor = Settings::ImportDataColor(settings);
        logColor = Settings::ImportLogColor(settings);
        sampleColor = Settings::ImportSampleColor(settings);
        showAll = Settings::ImportShowAllSamplesInFile(settings);
        plot.resize(w.plot->size());
        plot.yAxis2->setVisible(true);
        plot.yAxis->setRange(w.plot->yAxis->range());
        plot.yAxis2->setRange(0.0, 1.33);
        plot.show();
        // Handles the show and resize events now and not within the first timed pass.
        QCoreApplication::processEvents();
    }

    // One full pass: drop the old graphs, build the points anew, set the ranges and replot.
    // Clearing first keeps the graph count the same from pass to pass.
    void fill()
    {
        plot.clearGraphs();
        // Starts inverted so that the first file's times replace both bounds.
        double lo = 1e300, hi = -1e300;
        for (const DataFilesModel::DataFile &file : qAsConst(files)) {
            const arma::vec &t = *file.time;
            const arma::vec &v = *file.data.value(QStringLiteral("TotalBeam"));
            QVector<QCPGraphData> points(static_cast<int>(t.n_elem));
            // One raw pointer for the loop spares the check for shared data that QVector makes at
            // each non-const index.
            QCPGraphData *point = points.data();
            for (arma::uword i = 0; i < t.n_elem; ++i) {
                point[i].key = t[i] + file.offset;
                point[i].value = v[i];
            }
            QCPGraph *graph = plot.addGraph(plot.xAxis, plot.yAxis);
            graph->setPen(QPen(dataColor));
            // The flag true says that the points are already sorted by key, which skips a sort;
            // the file's times must therefore ascend.
            graph->data()->set(points, true);
            // With ascending times the first and last element are the file's extremes, so no
            // search is needed.
            lo = std::min(lo, t.front());
            hi = std::max(hi, t.back());
        }
        if (showAll)
            for (const LogSamplesModel::LogFile &file : qAsConst(logFiles))
                steps(file.samples, logColor);
        // Added last, so the chosen samples are drawn over the log files' steps.
        steps(samples, sampleColor);
        plot.xAxis->setRange(lo, hi);
        // Adds a tenth of the span on each side: 119,000 s of data become about 142,800 s.
        plot.xAxis->scaleRange(1.2, plot.xAxis->range().center());
        plot.replot(QCustomPlot::rpRefreshHint);
    }

    // Turns each sample into four points: 0 just before it, 1 at its start, 1 at its end, 0 just
    // after. With start 17, end 47 and offset 3 these lie at 19.999999, 20, 50 and 50.000001. The
    // microsecond is still several steps of a double at these epoch times, so the keys stay
    // distinct. Samples must come in time order without overlap, as the points are passed on as
    // sorted.
    void steps(const QList<LogSample> &list, const QColor &color)
    {
        QVector<QCPGraphData> points;
        points.reserve(list.size() * 4);
        for (const LogSample &s : list) {
            const double on = s.start + s.offset;
            const double off = s.end + s.offset;
            points << QCPGraphData(on - 1e-6, 0.0) << QCPGraphData(on, 1.0) << QCPGraphData(off, 1.0)
                   << QCPGraphData(off + 1e-6, 0.0);
        }
        // The second axis runs from 0 to 1.33, so a step of height 1 fills three quarters of the
        // plot, whatever the signal's range.
        QCPGraph *graph = plot.addGraph(plot.xAxis, plot.yAxis2);
        graph->setPen(QPen(color));
        // Holds each point's value until the next point, which gives upright edges.
        graph->setLineStyle(QCPGraph::lsStepLeft);
        graph->data()->set(points, true);
    }

    QCustomPlot plot;
    QList<DataFilesModel::DataFile> files;
    QList<LogSamplesModel::LogFile> logFiles;
    QList<LogSample> samples;
    QColor dataColor, logColor, sampleColor;
    bool showAll = true;
};

// Times the filling and the replot together. The BarePlot is a local, so its widget is gone before
// main takes down the application.
void BM_BareSyncGraphs(benchmark::State &state)
{
    if (!syncPlotWindow().ready()) {
        state.SkipWithError("the window did not load the files and the laser log");
        return;
    }
    BarePlot bare;
    for (auto _ : state) {
        bare.fill();
        benchmark::DoNotOptimize(bare.plot.graphCount());
    }
    state.counters["graphs"] = bare.plot.graphCount();
}

// The replot alone of the bare plot's graphs, filled once.
void BM_BareReplot(benchmark::State &state)
{
    if (!syncPlotWindow().ready()) {
        state.SkipWithError("the window did not load the files and the laser log");
        return;
    }
    BarePlot bare;
    // Filled outside the loop; the difference from BM_BareSyncGraphs is then the cost of building
    // the graphs.
    bare.fill();
    for (auto _ : state) {
        bare.plot.replot(QCustomPlot::rpRefreshHint);
        benchmark::DoNotOptimize(bare.plot.graphCount());
    }
}

// Data file f of a run in memory: acquired at start, a point every step seconds.
DataFilesModel::DataFile dataFile(int f, double start, arma::uword points, double step)
{
    // Leaves the data map empty; the caller inserts its channels, each with as many values as
    // there are points.
    DataFilesModel::DataFile file;
    file.fileName = QStringLiteral("F%1.csv").arg(f);
    file.startTime = QDateTime::fromMSecsSinceEpoch(qint64(start * 1000.0), Qt::UTC);
    // regspace includes both ends, so 0 to points - 1 gives exactly that many times. The count
    // must be at least 1.
    file.time = QSharedPointer<arma::vec>::create(start + arma::regspace<arma::vec>(0, double(points) - 1) * step);
    return file;
}

// ---- Local synchronisation: 20 files of 5·10^5 points, 100 ablations of 40 s each.

constexpr int SyncFiles = 20;
// 500,000 points at 0.0125 s last 6,250 s, below the file spacing of 7,000 s. The last shot ends
// 5,990 s into the signal, so every shot lies within its file.
constexpr arma::uword SyncPoints = 500000;
constexpr int SyncShotsPerFile = 100;
constexpr double SyncStep = 0.0125;
constexpr double SyncFileSpacing = 7000.0;
// The signal follows the logged times by 2.5 s, so the coarse 2.0 s leaves 0.5 s for the Local run
// to find.
constexpr double SyncLag = 2.5;
// The coarse offset the samples carry before the Local run.
constexpr double SyncCoarse = 2.0;

struct SyncData
{
    // Prepares the same input in two forms: files and samples for the full run, and joined columns
    // with ready windows and log signals for the offset function alone.
    SyncData()
    {
        setup();
        // A fixed seed gives the same noise in each run, so timings and the median offset can be
        // compared.
        arma::arma_rng::set_seed(7);
        // Counts on across the files, so each of the 2,000 samples has its own row number.
        int row = 0;
        time.set_size(SyncFiles * SyncPoints);
        values.set_size(SyncFiles * SyncPoints);
        for (int f = 0; f < SyncFiles; ++f) {
            const double start = Origin + f * SyncFileSpacing;
            DataFilesModel::DataFile file = dataFile(f, start, SyncPoints, SyncStep);
            const arma::vec &t = *file.time;
            arma::vec v = 100.0 + 10.0 * arma::randu<arma::vec>(SyncPoints);
            for (int k = 0; k < SyncShotsPerFile; ++k, ++row) {
                LogSample s;
                s.name = QStringLiteral("S%1").arg(row);
                // Shot 0 of file 0 is logged from 7.5 to 47.5 s after the start, while its signal
                // is raised from 10 to 50 s.
                s.start = start + 10.0 + 60.0 * k - SyncLag;
                s.end = s.start + 40.0;
                s.offset = SyncCoarse;
                samples << OffsetSynchroniser::RowSample{row, s};
                v.elem(arma::find(t >= s.start + SyncLag && t < s.end + SyncLag)) += 1e5;
            }
            // Copied and not moved, because v is still needed for the joined column below.
            file.data.insert(QStringLiteral("TotalBeam"), QSharedPointer<arma::vec>::create(v));
            files << file;
            // subvec includes its last index, hence the - 1: file 0 fills 0 to 499,999. The files
            // follow one another without overlap, so the joined times ascend, as the binary
            // searches below require.
            time.subvec(arma::uword(f) * SyncPoints, arma::uword(f + 1) * SyncPoints - 1) = t;
            values.subvec(arma::uword(f) * SyncPoints, arma::uword(f + 1) * SyncPoints - 1) = v;
        }
        // The windows the Local run takes: the sample's span widened by half its length each side.
        for (const OffsetSynchroniser::RowSample &r : qAsConst(samples)) {
            // For shot 1 of file 0, logged at 67.5 to 107.5 s with offset 2, half is 20 and the
            // window runs from 49.5 to 129.5 s, about 6,400 points.
            const double half = (r.sample.end - r.sample.start) * 0.5;
            const double lo = r.sample.start + r.sample.offset - half;
            const double hi = r.sample.end + r.sample.offset + half;
            const auto n = arma::uword(std::lower_bound(time.begin(), time.end(), lo) - time.begin());
            const auto p = arma::uword(std::lower_bound(time.begin(), time.end(), hi) - time.begin());
            // The second index is inclusive, so it is held to the last element in case the search
            // runs to the end.
            windows.emplace_back(n, std::min(p, time.n_elem - 1));
            logs.push_back(LogSamplesModel::onOffSignal({r.sample}, false));
        }
    }

    QList<DataFilesModel::DataFile> files;
    QList<OffsetSynchroniser::RowSample> samples;
    arma::vec time, values;
    std::vector<std::pair<arma::uword, arma::uword>> windows;
    std::vector<QPair<arma::vec, arma::vec>> logs;
};

// Built at the first call, before the caller's timed loop, and then shared unchanged by both
// synchronisation benchmarks.
const SyncData &syncData()
{
    static const SyncData d;
    return d;
}

// Runs the whole synchronisation on files and samples. Its result is checked after the loop, so
// the checks cost no measured time.
void BM_LocalSynchronise(benchmark::State &state)
{
    const SyncData &d = syncData();
    OffsetSynchroniser::Result result;
    for (auto _ : state) {
        result = OffsetSynchroniser::run(Settings::Local, OffsetSynchroniser::Correlation, QStringLiteral("TotalBeam"),
                                         d.files, d.samples);
        benchmark::DoNotOptimize(result.offsets.size());
    }
    if (result.error || result.offsets.size() != d.samples.size()) {
        state.SkipWithError("the Local run did not give an offset for every sample");
        return;
    }
    arma::vec found(arma::uword(result.offsets.size()));
    // Each result pairs a sample's row with its offset; the median of the offsets is reported as a
    // sign that the run did real work.
    for (int i = 0; i < result.offsets.size(); ++i)
        found[arma::uword(i)] = result.offsets.at(i).second;
    state.counters["medianOffset"] = arma::median(found);
}

// Calls the offset function for the same samples with windows and log signals worked out
// beforehand. What BM_LocalSynchronise takes beyond this is its own searching, preparing and
// collecting.
void BM_OffsetOnWindows(benchmark::State &state)
{
    const SyncData &d = syncData();
    // Allocated once outside the loop, so storing the results adds no allocation to a pass.
    std::vector<double> found(d.windows.size());
    for (auto _ : state) {
        for (std::size_t k = 0; k < d.windows.size(); ++k) {
            const auto [n, p] = d.windows[k];
            found[k] = OffsetSynchroniser::offset(OffsetSynchroniser::Correlation, d.time.subvec(n, p),
                                                  d.values.subvec(n, p), d.logs[k].first, d.logs[k].second);
        }
        benchmark::DoNotOptimize(found.data());
    }
}

// ---- The "All channels" preview: 30 channels of 20 files × 10^5 points, 1,000 ablations.

constexpr int PreviewChannels = 30;
constexpr int PreviewFiles = 20;
// 100,000 points at 0.03 s last 3,000 s, below the spacing of 3,100 s. The last shot starts at
// 2,970 s and ends with the file.
constexpr arma::uword PreviewPoints = 100000;
constexpr double PreviewStep = 0.03;
constexpr double PreviewFileSpacing = 3100.0;
constexpr int PreviewShotsPerFile = 50;

// The knots the preview fits for one channel, worked out plainly: the mean of each baseline gap.
struct Knots
{
    // Knot times, mean values and uncertainties, all of the same length.
    arma::vec x, y, w;
    Interpolator::InterpolatorType type = Interpolator::NoData;
};

struct PreviewData
{
    PreviewData()
    {
        // Must precede the settings reads below, so that they come from the isolated home.
        setup();
        settings.washin = Settings::WashinTime(Settings::instance());
        settings.washout = Settings::WashoutTime(Settings::instance());
        settings.minTime = Settings::MinTime(Settings::instance());
        settings.maxTime = Settings::MaxTime(Settings::instance());
        settings.type = Settings::BaselineInterpolationType(Settings::instance());
        for (int c = 0; c < PreviewChannels; ++c)
            channels << QStringLiteral("Ch%1").arg(c);
        arma::arma_rng::set_seed(11);
        for (int f = 0; f < PreviewFiles; ++f) {
            const double start = Origin + f * PreviewFileSpacing;
            DataFilesModel::DataFile file = dataFile(f, start, PreviewPoints, PreviewStep);
            const arma::vec &t = *file.time;
            // A 0/1 mask of the laser-on points, made once per file and used for all its channels.
            arma::uvec on(PreviewPoints, arma::fill::zeros);
            for (int k = 0; k < PreviewShotsPerFile; ++k) {
                LogSample s;
                s.name = QStringLiteral("S%1").arg(samples.size());
                s.start = start + 30.0 + 60.0 * k;
                s.end = s.start + 30.0;
                samples << s;
                on.elem(arma::find(t >= s.start && t < s.end)).fill(1);
            }
            for (int c = 0; c < PreviewChannels; ++c) {
                // Channel 0 lies near 10 and channel 29 near 300, each shifted by up to 5 % from
                // file to file, so the splines have a drift to follow.
                const double level = 10.0 * (c + 1) * (1.0 + 0.05 * std::sin(f + c));
                arma::vec v = level * (1.0 + 0.1 * arma::randn<arma::vec>(PreviewPoints)) +
                              1e4 * arma::conv_to<arma::vec>::from(on);
                file.data.insert(channels.at(c), QSharedPointer<arma::vec>::create(std::move(v)));
            }
            files << file;
        }
        // The files' channels share one time column, so the joined times are taken from the first
        // channel and used for all.
        const auto combinedTime = DataFilesModel::combinedChannel(files, channels.first()).first;
        for (const QString &name : qAsConst(channels))
            knots.push_back(plainKnots(combinedTime, DataFilesModel::combinedChannel(files, name).second));
    }

    // Walks the samples in time order and makes a knot from each gap between them, less washout
    // after the last sample and washin before the next. With washout 2, washin 1 and maxTime 20, a
    // gap from 60 to 90 becomes 62 to 89, is cut to 69 to 89 and gives a knot at 79.
    Knots plainKnots(const arma::vec &t, const arma::vec &v) const
    {
        std::vector<double> x, y, w;
        double prevEnd = t.front();
        for (const LogSample &s : samples) {
            double from = prevEnd + settings.washout;
            const double to = s.start + s.offset - settings.washin;
            // Moved on before the checks, so a gap that is skipped doesn't join the next one.
            prevEnd = s.end + s.offset;
            if (settings.minTime > to - from)
                continue;
            // A long gap keeps its latest part, next to the coming sample.
            from = std::max(from, to - settings.maxTime);
            const auto a = arma::uword(std::lower_bound(t.begin(), t.end(), from) - t.begin());
            const auto b = arma::uword(std::lower_bound(t.begin(), t.end(), to) - t.begin());
            // Leaves out gaps with fewer than two points or reaching past the data. The rest give
            // a valid inclusive range and enough points for a standard deviation.
            if (b <= a || b >= t.n_elem)
                continue;
            const arma::vec gap = v.subvec(a, b);
            x.push_back((from + to) / 2.0);
            y.push_back(arma::mean(gap));
            // Half the standard error of the mean: a deviation of 6 over 9 points gives 6 / 3 / 2
            // = 1.
            w.push_back(arma::stddev(gap) / std::sqrt(double(gap.n_elem)) / 2.0);
        }
        Knots k;
        k.x = arma::vec(x);
        k.y = arma::vec(y);
        k.w = arma::vec(w);
        // The configured type may not suit the number of knots found, so it is adjusted here,
        // once, and not in the timed loop.
        k.type = SplineManager::interpolatorAdjustedForAvailableData(int(x.size()), settings.type);
        return k;
    }

    BaselinePreview::Settings settings;
    QStringList channels;
    QList<DataFilesModel::DataFile> files;
    QList<LogSample> samples;
    // One entry per channel, in the order of the channel list; BM_CombineAndSpline looks them up
    // by that index.
    std::vector<Knots> knots;
};

const PreviewData &previewData()
{
    static const PreviewData d;
    return d;
}

void BM_AllChannelsPreview(benchmark::State &state)
{
    const PreviewData &d = previewData();
    // Gathers the check over all passes, so one bad pass is enough to report an error after the
    // loop.
    bool complete = true;
    for (auto _ : state) {
        const BaselinePreviewResult result = BaselinePreview::run(d.channels, true, d.settings, d.files, d.samples);
        complete =
            complete && !result.error && result.channels.size() == PreviewChannels && result.channels.last().points > 0;
        benchmark::DoNotOptimize(result.channels.size());
    }
    if (!complete)
        state.SkipWithError("the preview did not fit every channel");
}

// Per channel: its combined columns and the spline through its knots on their times, all kept to
// the end of the pass as the preview keeps its result.
void BM_CombineAndSpline(benchmark::State &state)
{
    const PreviewData &d = previewData();
    // Fetched after previewData(), which has set up the application and the settings.
    SplineManager *splines = Session().splines();
    for (auto _ : state) {
        // These live for one pass, so freeing the columns is part of the measured time.
        std::vector<SplineManager::ColumnPtr> times;
        std::vector<arma::vec> values;
        std::vector<SplineManager::ColumnPtr> fitted;
        for (int c = 0; c < PreviewChannels; ++c) {
            auto combined = DataFilesModel::combinedChannel(d.files, d.channels.at(c));
            // Moved into a shared pointer, the form calculateSpline takes, without copying the
            // column.
            times.push_back(QSharedPointer<arma::vec>::create(std::move(combined.first)));
            values.push_back(std::move(combined.second));
            const Knots &k = d.knots[std::size_t(c)];
            fitted.push_back(splines->calculateSpline(k.x, k.y, k.w, k.type, times.back()));
        }
        benchmark::DoNotOptimize(fitted.back()->memptr());
    }
}

} // namespace

// Each hot path is registered just before its baselines, so their figures stand together in the
// report.
MIRELO_BENCHMARK(BM_UpdateSyncPlot)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK(BM_BareSyncGraphs)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK_ONCE(BM_BareReplot)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK(BM_LocalSynchronise)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK(BM_OffsetOnWindows)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK(BM_AllChannelsPreview)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK(BM_CombineAndSpline)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // A mistyped option stops here, before any fixture is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The window and the application go while Qt's own globals still stand.
    syncPlotWindowSlot().reset();
    // After the window, since widgets must not outlive the QApplication. Resetting an empty slot
    // does nothing, so a filtered run passes through here as well.
    environment().reset();
    return 0;
}
