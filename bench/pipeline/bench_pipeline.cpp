// Many files and long sessions.
//  - Folder import: each export of a folder through its own instance of the Agilent importer plug-in,
//    the total beam after the last, against the bare read and std::from_chars of the same files.
//    Folders: the 27 cultured-foram exports, and 10, 100 and 1,000 copies of the five latools-test
//    exports with consecutive acquisition times.
//  - Pipeline: the five latools-test exports imported, their selections, internal standards and
//    scheme settings as the real-data test sets them up, and the full-quant trace-elements run;
//    wall time and peak resident memory.
//  - Long session: 10 or 100 copies through import and the same run.
//  - Reduce run: what mirelo-reduce runs for the five latools-test exports (import, ablations found in
//    the signal, the config's groups, materials and internal standard, the run, the csv tables), in
//    this process: the figure its whole process is compared with.
#include "async/usablecores.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginfilefilter.h"
#include "plugins/pluginmanager.h"
#include "reduce/privatesettings.h"
#include "reduce/reducearguments.h"
#include "reduce/reduceprogress.h"
#include "reduce/reducerun.h"
#include "reduce/runplugins.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/interpolator.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"
#include "traceelementsnext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include "bareparse.h"
#include "benchrule.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

struct Environment
{
    QTemporaryDir home;
    QTemporaryDir materials;
    Environment()
    {
        static int argc = 1;
        static char name[] = "bench_pipeline";
        static char *argv[] = {name, nullptr};
        qputenv("TZ", "UTC");
        tzset();
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
        QCoreApplication::setApplicationName(QStringLiteral("bench_pipeline"));
        static QCoreApplication app(argc, argv);
        qInstallMessageHandler(quiet);
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        for (const char *glass : {"G_NIST610.json", "G_NIST612.json"})
            QFile::copy(QStringLiteral(MIRELO_SOURCE_DIR "/resources/reference_materials/") + QLatin1String(glass),
                        materials.filePath(QLatin1String(glass)));
        QSettings().setValue(QStringLiteral("Paths/ReferenceMaterialPath"), materials.path());
        Session().RMs()->changeRMFolder(materials.path());
    }
};

Environment &environment()
{
    static Environment e;
    return e;
}

// Discovery keeps what it once found, so a run that loads only its own plug-ins (reduceRun) must
// come before the first full discovery.
bool s_allPlugins = false;

// The environment with every plug-in discovered.
Environment &withAllPlugins()
{
    Environment &e = environment();
    if (!s_allPlugins) {
        Plugins().findPlugins();
        s_allPlugins = true;
    }
    return e;
}

// One export: its name, its kind among the five latools-test exports, and its acquisition time.
struct ExportFile
{
    QString path;
    QString kind;
    double start = 0.0;
    qint64 bytes = 0;
};

// "Acquired      : Oct 29 2015  03:06:01 pm using ..." in the third line.
QDateTime acquired(const QByteArray &text)
{
    const QList<QByteArray> lines = text.left(512).split('\n');
    const QString line = lines.size() > 2 ? QString::fromLatin1(lines.at(2)) : QString();
    const QString stamp = line.section(QLatin1Char(':'), 1).section(QStringLiteral(" using"), 0, 0).simplified();
    QDateTime time = QLocale::c().toDateTime(stamp, QStringLiteral("MMM d yyyy hh:mm:ss ap"));
    time.setTimeSpec(Qt::UTC);
    return time;
}

// The five latools-test exports in time order.
const std::vector<ExportFile> &latools()
{
    static const std::vector<ExportFile> files = [] {
        std::vector<ExportFile> list;
        const QDir dir(QStringLiteral(MIRELO_AGILENT_DATA "/latools-test"));
        for (const QString &name : dir.entryList({QStringLiteral("*.csv")}, QDir::Files)) {
            ExportFile e;
            e.path = dir.filePath(name);
            e.kind = QFileInfo(name).completeBaseName();
            e.start = acquired(bareparse::readAll(e.path)).toMSecsSinceEpoch() / 1000.0;
            e.bytes = QFileInfo(e.path).size();
            list.push_back(e);
        }
        std::sort(list.begin(), list.end(), [](const ExportFile &a, const ExportFile &b) { return a.start < b.start; });
        return list;
    }();
    return files;
}

std::vector<ExportFile> cultured()
{
    std::vector<ExportFile> list;
    const QDir dir(QStringLiteral(MIRELO_AGILENT_DATA "/cultured-foram"));
    for (const QString &name : dir.entryList({QStringLiteral("*.csv")}, QDir::Files)) {
        ExportFile e;
        e.path = dir.filePath(name);
        e.kind = QFileInfo(name).completeBaseName();
        e.bytes = QFileInfo(e.path).size();
        list.push_back(e);
    }
    return list;
}

// n copies of the latools-test exports, in their time order over and over, 260 s apart (each export
// is about 250 s long), with the acquisition line rewritten.
class Copies
{
public:
    explicit Copies(int n)
    {
        const std::vector<ExportFile> &sources = latools();
        const QDateTime first = QDateTime::fromSecsSinceEpoch(qint64(sources.front().start), Qt::UTC);
        std::vector<QByteArray> texts;
        for (const ExportFile &e : sources)
            texts.push_back(bareparse::readAll(e.path));
        for (int k = 0; k < n; ++k) {
            const size_t which = size_t(k) % sources.size();
            const QDateTime start = first.addSecs(260LL * k);
            QList<QByteArray> lines = texts[which].split('\n');
            lines[2] = "Acquired      : " +
                       QLocale::c().toString(start, QStringLiteral("MMM dd yyyy  hh:mm:ss ap")).toLatin1() +
                       " using AcqMethod OB102915.m\r";
            ExportFile e;
            e.path =
                m_dir.filePath(QStringLiteral("%1-%2.csv").arg(k, 4, 10, QLatin1Char('0')).arg(sources[which].kind));
            e.kind = sources[which].kind;
            e.start = double(start.toSecsSinceEpoch());
            QFile out(e.path);
            out.open(QIODevice::WriteOnly);
            out.write(lines.join('\n'));
            out.close();
            e.bytes = QFileInfo(e.path).size();
            m_files.push_back(e);
        }
    }
    const std::vector<ExportFile> &files() const { return m_files; }

private:
    QTemporaryDir m_dir;
    std::vector<ExportFile> m_files;
};

const std::vector<ExportFile> &folder(int n)
{
    static std::map<int, std::unique_ptr<Copies>> copies;
    static const std::vector<ExportFile> foram = cultured();
    if (n == 0)
        return foram;
    auto &entry = copies[n];
    if (!entry)
        entry = std::make_unique<Copies>(n);
    return entry->files();
}

void resetSession()
{
    Session().data()->reset();
    Session().splines()->clear();
    Session().results()->clear();
}

// As a folder import: one importer instance per file, the total beam once after the last. False
// with the error set when a file is refused.
bool importFolder(const std::vector<ExportFile> &files, benchmark::State &state)
{
    DataManager *data = Session().data();
    for (const ExportFile &e : files) {
        const std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
        if (!importer) {
            state.SkipWithError("no Agilent importer plug-in");
            return false;
        }
        importer->setFileName(e.path);
        if (!importer->correctFormat()) {
            state.SkipWithError(qPrintable(e.path + QStringLiteral(" refused")));
            return false;
        }
        importer->importData(true);
    }
    data->calculateTotalBeam();
    return true;
}

void perFile(benchmark::State &state, const std::vector<ExportFile> &files)
{
    qint64 bytes = 0;
    for (const ExportFile &e : files)
        bytes += e.bytes;
    state.counters["files"] = double(files.size());
    state.counters["ms_per_file"] = benchmark::Counter(
        double(files.size()) / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["ms_per_MB"] = benchmark::Counter(
        double(bytes) / 1e9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// range(0): 0 for the cultured-foram folder, else the number of latools-test copies.
void folderImport(benchmark::State &state)
{
    withAllPlugins();
    const std::vector<ExportFile> &files = folder(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        resetSession();
        state.ResumeTiming();
        if (!importFolder(files, state))
            break;
    }
    const int expected = int(files.size());
    if (Session().data()->importedMassSpecFiles().size() != expected)
        state.SkipWithError("not every file was imported");
    perFile(state, files);
    resetSession();
}

void folderBare(benchmark::State &state)
{
    withAllPlugins();
    const std::vector<ExportFile> &files = folder(int(state.range(0)));
    for (auto _ : state)
        for (const ExportFile &e : files)
            benchmark::DoNotOptimize(bareparse::parseFields(bareparse::readAll(e.path)).size());
    perFile(state, files);
}

struct Window
{
    const char *group;
    double from;
    double to;
};

// The real-data test's windows (seconds from the export's acquisition) by export.
const std::map<QString, std::vector<Window>> &windows()
{
    static const std::map<QString, std::vector<Window>> table{
        {QStringLiteral("STD-1"), {{"G_NIST610", 30, 78}, {"G_NIST612", 108, 155}}},
        {QStringLiteral("STD-2"), {{"G_NIST610", 30, 78}, {"G_NIST612", 108, 155}}},
        {QStringLiteral("Sample-1"),
         {{"Sample-1", 24, 86}, {"Sample-1", 118, 137}, {"Sample-1", 164, 181}, {"Sample-1", 207, 234}}},
        {QStringLiteral("Sample-2"),
         {{"Sample-2", 24, 50},
          {"Sample-2", 74, 96},
          {"Sample-2", 124, 135},
          {"Sample-2", 164, 175},
          {"Sample-2", 202, 214}}},
        {QStringLiteral("Sample-3"), {{"Sample-3", 24, 60}, {"Sample-3", 95, 128}, {"Sample-3", 168, 202}}}};
    return table;
}

// Groups, selections, internal standards and the external standard of every channel.
void selectAsTheTestDoes(const std::vector<ExportFile> &files)
{
    DataManager *data = Session().data();
    data->setBaselineStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
    data->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
    ReferenceMaterialManager *rms = Session().RMs();
    QHash<QString, QSharedPointer<SelectionGroup>> groups;
    const auto groupOf = [&](const QString &name) {
        if (!groups.contains(name)) {
            const auto type = name == QLatin1String("Baseline")      ? SelectionGroup::sgBaseline
                              : name.startsWith(QLatin1String("G_")) ? SelectionGroup::sgReferenceMaterial
                                                                     : SelectionGroup::sgSample;
            groups[name] = data->createSelectionGroup(name, type);
            groups[name]->setSplineType(type == SelectionGroup::sgBaseline ? Interpolator::MeanMean
                                                                           : Interpolator::Spline_AutoSmooth);
        }
        return groups[name];
    };
    QHash<QString, QList<QSharedPointer<Selection>>> made;
    for (const ExportFile &e : files) {
        std::vector<Window> list{{"Baseline", 2, 15}};
        const auto found = windows().find(e.kind);
        if (found != windows().end())
            list.insert(list.end(), found->second.begin(), found->second.end());
        for (const Window &w : list) {
            const QString group = QLatin1String(w.group);
            auto s = QSharedPointer<Selection>::create(groupOf(group), e.start + w.from, e.start + w.to, false);
            if (group.startsWith(QLatin1String("G_"))) {
                s->setProperty(QStringLiteral("Internal element"), QStringLiteral("Ca43"));
                s->setProperty(QStringLiteral("Internal value"),
                               rms->referenceMaterial(group)->result(QStringLiteral("Ca"))->valueInUnits(Result::ppm));
                s->setProperty(QStringLiteral("Internal units"), QStringLiteral("ppm"));
            } else if (group != QLatin1String("Baseline")) {
                s->setProperty(QStringLiteral("Internal element"), QStringLiteral("Ca43"));
                s->setProperty(QStringLiteral("Internal value"), 40.04);
                s->setProperty(QStringLiteral("Internal units"), QStringLiteral("wtpc"));
            }
            made[group] << s;
        }
    }
    for (auto it = made.cbegin(); it != made.cend(); ++it)
        groupOf(it.key())->addSelections(it.value());
    for (const auto &channel : data->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()))
        if (channel->name() != QLatin1String("TotalBeam"))
            channel->setProperty("External standard", QStringLiteral("G_NIST610"));
}

TraceElementsNext &scheme()
{
    static TraceElementsNext *s = [] {
        auto *made = new TraceElementsNext;
        made->setSetting(QStringLiteral("MaskResults"), false);
        made->setSetting(QStringLiteral("MaskMethod"), QStringLiteral("Laser log"));
        made->setSetting(QStringLiteral("DefaultRefMat"), QStringLiteral("G_NIST610"));
        made->setSetting(QStringLiteral("IndexChannel"), QStringLiteral("TotalBeam"));
        made->setSetting(QStringLiteral("Full-Quant"), true);
        made->setSetting(QStringLiteral("UseRatios"), true);
        return made;
    }();
    return *s;
}

double peakResidentMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double residentMB()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// range(0): 0 for the five latools-test exports, else the number of their copies.
void pipeline(benchmark::State &state)
{
    withAllPlugins();
    const std::vector<ExportFile> &files = state.range(0) == 0 ? latools() : folder(int(state.range(0)));
    TraceElementsNext &run = scheme();
    double before = 0.0, after = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        resetSession();
        ColumnMemory::trim();
        malloc_trim(0);
        before = residentMB();
        state.ResumeTiming();
        if (!importFolder(files, state))
            break;
        selectAsTheTestDoes(files);
        run.runDRS();
        state.PauseTiming();
        after = residentMB();
        state.ResumeTiming();
    }
    if (!run.finishedSuccessfully())
        state.SkipWithError("the run failed");
    state.counters["files"] = double(files.size());
    state.counters["peak_MB"] = peakResidentMB();
    state.counters["held_MB"] = after - before;
    resetSession();
}

// The tests' trace-elements config of the latools-test exports.
const char *const kReduceConfig = R"({
    "groups": [{"pattern": "STD-* #1", "material": "G_NIST610"},
               {"pattern": "STD-* #2", "material": "G_NIST612"},
               {"pattern": "Sample-*", "group": "Calcite"}],
    "primary": "G_NIST610",
    "internalStandard": {"channel": "Ca43", "value": 40.04, "units": "wtpc"}
})";

// The settings store of mirelo-reduce's runs here: its own, as the program's; made at the first run and
// kept, since the program-wide settings object keeps the store it first met.
const PrivateSettings &reduceSettings()
{
    static const PrivateSettings settings;
    return settings;
}

// mirelo-reduce's run of the latools-test exports into csv tables, each iteration on a new session,
// with the plug-ins and workers the program has for it. Start-up, plug-in loading and exit are the
// program's alone.
void reduceRun(benchmark::State &state)
{
    environment();
    if (s_allPlugins) {
        state.SkipWithError("every plug-in was discovered before: run reduceRun first");
        return;
    }
    if (!reduceSettings().valid()) {
        state.SkipWithError("no folder for the run's settings");
        return;
    }
    QTemporaryDir work;
    const QString config = work.filePath(QStringLiteral("te.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(kReduceConfig) < 0 || !file.flush()) {
        state.SkipWithError("the config cannot be written");
        return;
    }
    file.close();
    QString error;
    const ReduceArguments arguments =
        ReduceArguments::parse({QStringLiteral(MIRELO_AGILENT_DATA "/latools-test"), QStringLiteral("--scheme"),
                                QStringLiteral("trace-elements"), QStringLiteral("--config"), config,
                                QStringLiteral("--out"), work.filePath(QStringLiteral("latools.csv"))},
                               error);
    if (!error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    PluginFileFilter::set(
        RunPlugins::wildcards(arguments, PluginManager::pluginFolder(QCoreApplication::applicationDirPath())));
    PluginFileFilter::setMetaDataTest(RunPlugins::contentTest(arguments));
    QThreadPool *pool = QThreadPool::globalInstance();
    const int workers = pool->maxThreadCount();
    pool->setMaxThreadCount(async::usableCores() + 1);
    std::FILE *quiet = std::fopen("/dev/null", "w");
    ReduceRun::Outcome outcome;
    for (auto _ : state) {
        state.PauseTiming();
        Session().newSession();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ReduceProgress progress(quiet ? quiet : stderr);
        state.ResumeTiming();
        outcome = ReduceRun(arguments, reduceSettings().folder(), progress).run();
        if (outcome.status != ReduceRun::Status::Done)
            break;
    }
    if (outcome.status != ReduceRun::Status::Done)
        state.SkipWithError(qPrintable(QStringLiteral("the run failed: ") + outcome.message));
    state.counters["files"] = double(outcome.summary.files);
    if (quiet)
        std::fclose(quiet);
    pool->setMaxThreadCount(workers);
    PluginFileFilter::set({});
    PluginFileFilter::setMetaDataTest({});
    Session().newSession();
}

} // namespace

const bool registered = [] {
    // First: it discovers only the plug-ins of its run, as the program does.
    benchrule::both("reduceRun", reduceRun)->Unit(benchmark::kMillisecond)->UseRealTime();
    for (int n : {0, 10, 100, 1000}) {
        benchrule::both("folderImport", folderImport)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchrule::both("folderBare", folderBare)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    for (int n : {0, 10, 100})
        benchrule::both("pipeline", pipeline)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
    return true;
}();
