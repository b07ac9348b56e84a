// A whole trace-elements run on a generated session: C isotopes of elements that G_NIST610 holds,
// N points on one time axis, 20 baseline, 10 G_NIST610 and 100 sample selections, Ca43 as internal
// standard and the scheme's default settings (full-quant through ratio channels).
//
// The run is compared with a bound on its memory work: the bytes a run must at least read and write,
// 8·N per full-length vector that a step reads (R) or writes (W), for every channel:
//
//   step                          R  W  full-length vectors per channel
//   baseline subtraction          3  2  (input, time, mask; baseline spline, "_CPS")
//   ratio channel                 2  1  (two "_CPS"; the ratio)
//   ratio spline                  1  1  (time; the spline, once on the index time)
//   concentration                 2  2  (the selections' values, the mask; zeros, "_ppm")
//   external sensitivity spline   1  1  (time; the spline)
//   results update                3     (the input, "_CPS" and "_ppm" over the selections: the update
//                                        takes every channel's results)
//   total                        12  7
//
// Read bytes count at the memcpy speed (read+written bytes per second between warm buffers), written
// bytes at the speed of writing into memory of the kind the variant gives: freshly mapped for /fresh,
// already touched for /reused. Both speeds are measured in the same run, just before the run.
//
// Counters (seconds): set-up, baselines, concentrations, yield, sensitivities, results update,
// stamped from directly connected message and channelCreated signals; ratio = run / bound; the CPU
// time of all threads and the page faults during the timed run (few in /reused: no fresh memory).
#include "channels/timeseriesdata.h"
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
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "benchrule.h"

#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr double kReadVectors = 12.0;
constexpr double kWrittenVectors = 7.0;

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
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
        QCoreApplication::setApplicationName(QStringLiteral("bench_traceelements"));
        qInstallMessageHandler(quiet);
        QFile::copy(QStringLiteral(MIRELO_SOURCE_DIR "/resources/reference_materials/G_NIST610.json"),
                    materials.filePath(QStringLiteral("G_NIST610.json")));
        Session().RMs()->changeRMFolder(materials.path());
    }
};

Environment &environment()
{
    static Environment e;
    return e;
}

// C channels named after elements of G_NIST610 (Ca43 first), N points, 130 selections.
void buildSession(int channels, arma::uword points)
{
    DataManager *data = Session().data();
    data->reset();
    Session().splines()->clear();
    Session().results()->clear();
    ReferenceMaterial *glass = Session().RMs()->referenceMaterial(QStringLiteral("G_NIST610"));
    QStringList elements{QStringLiteral("Ca")};
    for (const QString &name : glass->resultNames())
        if (name != QLatin1String("Ca") && QRegularExpression(QStringLiteral("^[A-Z][a-z]?$")).match(name).hasMatch())
            elements << name;
    auto time = TimeSeriesData::ColumnPtr::create(arma::regspace<arma::vec>(0.0, double(points) - 1) * 0.01);
    constexpr int kSlots = 130;
    const arma::uword slot = points / kSlots;
    arma::vec level(points, arma::fill::zeros); // 0 gas, 1 glass, 2 sample
    for (int s = 0; s < kSlots; ++s) {
        const int kind = s % 13 < 2 ? 0 : (s % 13 == 2 ? 1 : 2);
        level.subvec(s * slot, std::min(points, (s + 1) * slot) - 1).fill(kind);
    }
    arma::vec total(points, arma::fill::zeros);
    for (int c = 0; c < channels; ++c) {
        const QString element = elements.at(c % elements.size());
        const QString name = c == 0 ? QStringLiteral("Ca43") : QStringLiteral("%1%2").arg(element).arg(100 + c);
        arma::vec counts = 100.0 + 10.0 * arma::randu<arma::vec>(points);
        counts += (level == 1) % arma::vec(points, arma::fill::value(1e5)) + (level == 2) * 3e4;
        auto channel = TimeSeriesData::ColumnPtr::create(std::move(counts));
        total += *channel;
        auto series = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput, time, channel);
        series->setProperty("Element", element);
        series->setProperty("External standard", QStringLiteral("G_NIST610"));
        data->registerTimeSeries(TimeSeriesData::tsInput, series, true);
    }
    data->registerTimeSeries(
        TimeSeriesData::tsInput,
        QSharedPointer<TimeSeriesData>::create(QStringLiteral("TotalBeam"), TimeSeriesData::tsInput, time,
                                               TimeSeriesData::ColumnPtr::create(std::move(total))),
        true);
    auto gas = data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    auto rm = data->createSelectionGroup(QStringLiteral("G_NIST610"), SelectionGroup::sgReferenceMaterial);
    auto sample = data->createSelectionGroup(QStringLiteral("Sample"), SelectionGroup::sgSample);
    const double ca = glass->result(QStringLiteral("Ca"))->valueInUnits(Result::ppm);
    for (const auto &g : {gas, rm, sample})
        g->setSplineType(Interpolator::Spline_AutoSmooth);
    for (int s = 0; s < kSlots; ++s) {
        const int kind = s % 13 < 2 ? 0 : (s % 13 == 2 ? 1 : 2);
        const double from = (*time)[s * slot + slot / 10];
        const double to = (*time)[s * slot + slot * 9 / 10];
        auto group = kind == 0 ? gas : (kind == 1 ? rm : sample);
        auto selection = QSharedPointer<Selection>::create(group, from, to, false);
        selection->setProperty(QStringLiteral("Internal element"), QStringLiteral("Ca43"));
        selection->setProperty(QStringLiteral("Internal value"), kind == 1 ? ca : 40.04);
        selection->setProperty(QStringLiteral("Internal units"),
                               kind == 1 ? QStringLiteral("ppm") : QStringLiteral("wtpc"));
        group->addSelection(selection);
    }
}

// User and system time of all the process's threads.
double seconds(const rusage &usage)
{
    const auto of = [](const timeval &t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
    return of(usage.ru_utime) + of(usage.ru_stime);
}

void BM_TraceElementsRun(benchmark::State &state)
{
    environment();
    const int channels = int(state.range(0));
    const arma::uword points = arma::uword(state.range(1));
    const bool fresh = benchrule::freshRegime();
    const double readSpeed = benchrule::memcpySpeed();
    const double writeSpeed = fresh ? benchrule::freshWriteSpeed() : benchrule::warmWriteSpeed();
    buildSession(channels, points);
    TraceElementsNext scheme;
    scheme.setSetting(QStringLiteral("IndexChannel"), QStringLiteral("TotalBeam"));
    scheme.setSetting(QStringLiteral("DefaultRefMat"), QStringLiteral("G_NIST610"));

    QElapsedTimer clock;
    double stamps[6] = {0, 0, 0, 0, 0, 0}; // ends of set-up, baselines, concentrations, yield, sensitivities
    int channelsDone = 0;
    QObject::connect(
        &scheme, &DataReductionScheme::message, &scheme,
        [&](const QString &m) {
            const double now = clock.nsecsElapsed() * 1e-9;
            if (m.startsWith(QLatin1String("Baseline subtracting")) && stamps[0] == 0)
                stamps[0] = now;
            else if (m == QLatin1String("Done"))
                stamps[4] = now;
            else if (!m.startsWith(QLatin1String("Baseline")) && m != QLatin1String("Starting...") &&
                     ++channelsDone == channels)
                stamps[2] = now;
        },
        Qt::DirectConnection);
    QObject::connect(
        Session().data(), &DataManager::channelCreated, &scheme,
        [&](const QString &name) {
            const double now = clock.nsecsElapsed() * 1e-9;
            if (name.contains(QLatin1Char('/')) && stamps[1] == 0)
                stamps[1] = now;
            if (name == QLatin1String("RelativeYield"))
                stamps[3] = now;
        },
        Qt::DirectConnection);

    double run = 0;
    long faults = 0;
    double cpu = 0;
    for (auto _ : state) {
        std::fill(std::begin(stamps), std::end(stamps), 0.0);
        channelsDone = 0;
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        clock.start();
        scheme.runDRS();
        run = clock.nsecsElapsed() * 1e-9;
        state.SetIterationTime(run);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        faults = after.ru_minflt - before.ru_minflt;
        cpu = seconds(after) - seconds(before);
    }
    if (!scheme.finishedSuccessfully())
        state.SkipWithError("the run failed");
    const double vector = 8.0 * double(points) * channels;
    const double bound = kReadVectors * vector / readSpeed + kWrittenVectors * vector / writeSpeed;
    state.counters["setup_s"] = stamps[0];
    state.counters["baselines_s"] = stamps[1] - stamps[0];
    state.counters["concentrations_s"] = stamps[2] - stamps[1];
    state.counters["yield_s"] = stamps[3] - stamps[2];
    state.counters["sensitivities_s"] = stamps[4] - stamps[3];
    state.counters["results_s"] = run - stamps[4];
    state.counters["memcpy_GBps"] = readSpeed / 1e9;
    state.counters["write_GBps"] = writeSpeed / 1e9;
    state.counters["bound_s"] = bound;
    state.counters["page_faults"] = double(faults);
    state.counters["cpu_s"] = cpu;
    state.counters["ratio_to_bound"] = run / bound;
    // Give the memory back before the next size.
    Session().data()->reset();
    Session().splines()->clear();
    Session().results()->clear();
}

} // namespace

// Sizes "C,N" separated by ";" in MIRELO_BENCH_SIZES, else 50 × 2·10^6 and 10 × 10^7.
const bool registered = [] {
    QList<QPair<long, long>> sizes{{50, 2000000}, {10, 10000000}};
    const QString given = QString::fromLocal8Bit(qgetenv("MIRELO_BENCH_SIZES"));
    if (!given.isEmpty()) {
        sizes.clear();
        for (const QString &pair : given.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            sizes << qMakePair(pair.section(QLatin1Char(','), 0, 0).toLong(),
                               pair.section(QLatin1Char(','), 1, 1).toLong());
    }
    for (const auto &size : sizes)
        benchrule::both("BM_TraceElementsRun", BM_TraceElementsRun)
            ->ArgNames({"C", "N"})
            ->Args({size.first, size.second})
            ->MinTime(0.01)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    return true;
}();
