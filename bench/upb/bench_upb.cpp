// A whole U-Pb run (PT action: both stages) on a generated session: Pb206, Pb207, Pb208, Th232 and U238
// on N points of one time axis, 220 spots (20 of the reference zircon, 200 samples), each a stretch of
// gas blank and one of ablation with a baseline selection in the blank. Beam seconds and mask by a
// cutoff on U238; exponential down-hole fits.
//
// The run is compared with memory bandwidth: B is the read+written bytes per second of memcpy over
// 1 GiB; M is the bytes a run must at least touch, 8·N per full-length vector that a step reads (R) or
// writes (W), with each spline written once as the spline manager keeps it:
//
//   step                                           R     W
//   beam seconds and mask (U238 twice, time)       3     2
//   results update of every channel at the start   0.8·C      (C channels in the session then, over
//                                                              the selections: 0.8 of the points)
//   baseline subtraction ×5 (input, time, mask;    15    10
//     baseline spline, "_CPS")
//   raw ratios and ages ×3                          6     6
//   down-hole correction ×3 (ratio, beam seconds;   6     6
//     DC and its age)
//   207/206 ratio and age                           2     2
//   drift correction ×5 (time, DC; spline, Final)  10    10
//   Final ages ×4, DC U238/Pb206                    1     5
//   U/Th and concentrations (raw U/Th, its        10     9
//     spline, Final U/Th; spline and Approx of U,
//     Th and Pb)
//   results of the 9 outputs, and the two error    13·0.55    (the spots' selections: 0.55 of the points)
//     correlations' two channels each, once
//   total                                          53 + 0.8·C + 7.15    50
//
// Read bytes count at the memcpy speed. ratio_to_M_over_B takes written bytes at the memcpy speed too;
// ratio_to_bytes takes them at the write speed of the variant's memory (bench/README.md, rule 4). The
// bound adds to those bytes the per-point arithmetic no implementation can leave out, done the plainest
// way (arithmeticOf: the logs of nine ages, the exponentials of the down-hole factors, two table
// look-ups for the 207Pb/206Pb ages); ratio_to_bound is the run over both.
// The fits are timed apart (BM_UPbFits: the three automatic fits of a run's profiles; fits_s in the run,
// ratio_without_fits leaves them out).
//
// BM_UPbSimulatedSession: the whole run (91500 as primary, the defaults otherwise) on the simulated zircon
// session of the shared data, imported through the Agilent plug-in before each timed run.
#include "benchrule.h"
#include "channels/timeseriesdata.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "simulatedsession.h"
#include "splines/interpolator.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"
#include "upbgeochronology.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

namespace {

constexpr double kReadVectors = 53.0;
constexpr double kWrittenVectors = 50.0;
// Parts of each spot's slot: the baseline selection and the spot's selection.
constexpr double kBaselineFrom = 0.05, kBaselineTo = 0.3;
constexpr double kSpotFrom = 0.4, kSpotTo = 0.95;
// Full-length vectors read by the results of the outputs and the error correlations.
constexpr double kOutputVectors = 13.0;
constexpr int kReferences = 20;
constexpr int kSamples = 200;

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

struct Environment
{
    QTemporaryDir home;
    Environment()
    {
        static int argc = 1;
        static char name[] = "bench_upb";
        static char *argv[] = {name, nullptr};
        qputenv("TZ", "UTC");
        tzset();
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
        QCoreApplication::setApplicationName(QStringLiteral("bench_upb"));
        // Plug-in discovery starts from the program's folder.
        static QCoreApplication app(argc, argv);
        qInstallMessageHandler(quiet);
        QSettings().setValue(QStringLiteral("DRS/CheckSelectionsBeforeCrunch"), false);
    }
};

double r68(double ma)
{
    return std::expm1(1.55125e-10 * ma * 1e6);
}
double r75(double ma)
{
    return std::expm1(9.8485e-10 * ma * 1e6);
}

void buildSession(arma::uword points)
{
    DataManager *data = Session().data();
    data->reset();
    Session().splines()->clear();
    Session().results()->clear();
    ReferenceMaterialManager *rms = Session().RMs();
    while (rms->referenceMaterialNames().contains(QStringLiteral("Z_Bench")))
        rms->removeReferenceMaterial(QStringLiteral("Z_Bench"));
    auto *rm = new ReferenceMaterial();
    rm->setProperty(QStringLiteral("Name"), QStringLiteral("Z_Bench"));
    rm->addResult(QStringLiteral("206Pb/238U"), r68(600), 0, Result::ratio, true);
    rm->addResult(QStringLiteral("207Pb/235U"), r75(600), 0, Result::ratio, true);
    rm->addResult(QStringLiteral("207Pb/206Pb"), r75(600) / r68(600) / 137.818, 0, Result::ratio, true);
    rm->addResult(QStringLiteral("208Pb/232Th"), 0.03, 0, Result::ratio, true);
    for (const char *e : {"U", "Th", "Pb"})
        rm->addResult(QString::fromLatin1(e), 100.0, 0, Result::ppm, true);
    rms->addReferenceMaterial(rm);

    const double dt = 0.01;
    auto time = TimeSeriesData::ColumnPtr::create(arma::regspace<arma::vec>(0.0, double(points) - 1) * dt);
    const int spots = kReferences + kSamples;
    const arma::uword slot = points / arma::uword(spots);
    arma::vec bs(points, arma::fill::zeros), isReference(points, arma::fill::zeros);
    for (int s = 0; s < spots; ++s)
        for (arma::uword i = s * slot + slot / 3; i < (s + 1) * slot; ++i) {
            bs[i] = double(i - (s * slot + slot / 3)) * dt;
            isReference[i] = s % 11 == 0 ? 1.0 : 0.0;
        }
    const arma::vec ablating = arma::conv_to<arma::vec>::from(bs > 0);
    const arma::vec u = 1e6 * ablating;
    const arma::vec d = 1.0 + 0.15 * arma::exp(-0.08 * bs);
    const arma::vec a68 = isReference * r68(600) + (1 - isReference) * r68(1000);
    const arma::vec a75 = isReference * r75(600) + (1 - isReference) * r75(1000);
    const std::vector<std::pair<QString, arma::vec>> channels{{"Pb206", 100 + u % a68 % d},
                                                              {"Pb207", 20 + u / 137.818 % a75 % d},
                                                              {"Pb208", 80 + 0.4 * u * 0.05},
                                                              {"Th232", 50 + 0.4 * u},
                                                              {"U238", 40 + u}};
    for (const auto &c : channels) {
        auto series = QSharedPointer<TimeSeriesData>::create(c.first, TimeSeriesData::tsInput, time,
                                                             TimeSeriesData::ColumnPtr::create(c.second));
        series->setProperty("Mass", c.first.mid(c.first.size() - 3).toDouble());
        data->registerTimeSeries(TimeSeriesData::tsInput, series, true);
    }
    auto gas = data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    auto reference = data->createSelectionGroup(QStringLiteral("Z_Bench"), SelectionGroup::sgReferenceMaterial);
    auto sample = data->createSelectionGroup(QStringLiteral("Sample"), SelectionGroup::sgSample);
    gas->setSplineType(Interpolator::MeanMean);
    reference->setSplineType(Interpolator::LinearFit);
    sample->setSplineType(Interpolator::LinearFit);
    for (int s = 0; s < spots; ++s) {
        const double start = (*time)[s * slot];
        gas->addSelection(QSharedPointer<Selection>::create(gas, start + slot * dt * kBaselineFrom,
                                                            start + slot * dt * kBaselineTo, false));
        const auto group = s % 11 == 0 ? reference : sample;
        group->addSelection(QSharedPointer<Selection>::create(group, start + slot * dt * kSpotFrom,
                                                              start + slot * dt * kSpotTo, false));
    }
}

void configure(UPbGeochronology &scheme)
{
    scheme.setSetting(QStringLiteral("ReferenceMaterial"), QStringLiteral("Z_Bench"));
    scheme.setSetting(QStringLiteral("BeamSecondsMethod"), QStringLiteral("Cutoff threshold"));
    scheme.setSetting(QStringLiteral("BeamSecondsSensitivity"), 10000);
    scheme.setSetting(QStringLiteral("MaskMethod"), QStringLiteral("Cutoff"));
    scheme.setSetting(QStringLiteral("MaskCutoff"), 10000);
    scheme.setPTAction(true);
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Seconds per value of f over 4096 values sampled evenly across a column of the run, held in cache so
// that no byte the byte bound counts is counted again; the best of five passes of fifty.
template <typename F> double secondsPerValue(const arma::vec &column, F f)
{
    constexpr arma::uword kSample = 4096;
    constexpr int kPasses = 50;
    arma::vec sample(kSample), out(kSample);
    const arma::uword step = std::max<arma::uword>(1, column.n_elem / kSample);
    for (arma::uword i = 0; i < kSample; ++i)
        sample[i] = column.is_empty() ? 0.1 : column[(i * step) % column.n_elem];
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int pass = 0; pass < kPasses; ++pass) {
            for (arma::uword i = 0; i < kSample; ++i)
                out[i] = f(sample[i]);
            benchmark::DoNotOptimize(out.memptr());
            benchmark::ClobberMemory();
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best / (double(kPasses) * double(kSample));
}

// The per-point arithmetic the job must do beside moving its bytes, by the plainest correct code: one
// std::log for each of the nine ages (raw, DC and Final of three ratios), one std::exp for each exponential
// of the three down-hole factors of the models the run chose, and for the two 207Pb/206Pb ages one look-up
// in the scheme's ratio table by std::upper_bound with a linear interpolation (a NaN ratio read as 0, as the
// scheme reads it).
struct Arithmetic
{
    double seconds = 0, logNs = 0, expNs = 0, tableNs = 0;
    int exponentials = 0;
};

Arithmetic arithmeticOf(const UPbGeochronology &scheme, arma::uword points)
{
    const auto column = [](const char *name) {
        DataManager *data = Session().data();
        const QString key = QString::fromLatin1(name);
        return data->timeSeriesExists(key, TimeSeriesData::AllTimeSeriesTypes)
                   ? arma::vec(*data->timeSeries(key, TimeSeriesData::AllTimeSeriesTypes)->data())
                   : arma::vec();
    };
    const double lambda = 1.55125e-10;
    Arithmetic a;
    const double log =
        secondsPerValue(column("Pb206/U238"), [=](double r) { return std::log(r + 1.0) * 1e-6 / lambda; });
    for (const UPbGeochronology::DownholeStruct &record : scheme.downholeMap())
        a.exponentials += record.fitFunction == UPbGeochronology::DoubleExponential ? 2
                          : record.fitFunction == UPbGeochronology::Exponential ||
                                  record.fitFunction == UPbGeochronology::ExponentialWithLinear
                              ? 1
                              : 0;
    const double exp = secondsPerValue(column("BeamSeconds"), [](double x) { return std::exp(x * -0.08); });
    const arma::vec &t = scheme.ratio76Table();
    const arma::vec &y = scheme.ageTable();
    const double *tb = t.memptr();
    const double *te = tb + t.n_elem;
    const double table = secondsPerValue(column("DC Pb207/Pb206"), [=](double r) {
        const double x = std::isnan(r) ? 0.0 : r;
        if (!(x >= *tb && x <= te[-1]))
            return std::numeric_limits<double>::quiet_NaN();
        const std::ptrdiff_t k =
            std::max<std::ptrdiff_t>(1, std::min<std::ptrdiff_t>(std::upper_bound(tb, te, x) - tb, te - tb - 1));
        return (y[k - 1] + (y[k] - y[k - 1]) * ((x - tb[k - 1]) / (tb[k] - tb[k - 1]))) * 1e-6;
    });
    a.logNs = log * 1e9;
    a.expNs = exp * 1e9;
    a.tableNs = table * 1e9;
    a.seconds = (9 * log + a.exponentials * exp + 2 * table) * double(points);
    return a;
}

// The messages that open the timed steps, and the counter each step's seconds go to.
struct Step
{
    const char *message;
    const char *counter;
};
const Step kSteps[] = {{"Starting...", "setup_s"},
                       {"Interpolating onto index time and baseline subtracting...", "baselines_s"},
                       {"Calculating raw ratios and ages...", "raw_s"},
                       {"Compiling downhole data...", "downhole_s"},
                       {"Applying downhole corrections...", "dc_s"},
                       {"Calculating \u00b2\u2070\u2077Pb/\u00b2\u2070\u2076Pb ratio & age...", "ratio76_s"},
                       {"Doing drift correction...", "drift_s"},
                       {"Doing error correlations...", "rho_s"},
                       {"Doing propagated uncertainties...", "propagation_s"}};
constexpr int kStepCount = int(sizeof(kSteps) / sizeof(kSteps[0]));

void BM_UPbRun(benchmark::State &state)
{
    static Environment environment;
    const arma::uword points = arma::uword(state.range(0));
    const bool fresh = benchrule::freshRegime();
    const double readSpeed = benchrule::memcpySpeed();
    const double writeSpeed = fresh ? benchrule::freshWriteSpeed() : benchrule::warmWriteSpeed();
    buildSession(points);
    UPbGeochronology scheme;
    configure(scheme);
    double stamps[kStepCount + 1] = {};
    QElapsedTimer clock;
    QObject::connect(
        &scheme, &DataReductionScheme::message, &scheme,
        [&](const QString &m) {
            const double now = clock.nsecsElapsed() * 1e-9;
            for (int i = 0; i < kStepCount; ++i)
                if (m == QString::fromUtf8(kSteps[i].message))
                    stamps[i] = now;
            if (qEnvironmentVariableIsSet("MIRELO_BENCH_STEPS"))
                fprintf(stderr, "%8.3f s  %s\n", now, qPrintable(m));
        },
        Qt::DirectConnection);
    // The fits start after the last profile is compiled (the 208/232 one) and end where the second stage starts.
    double fitsFrom = 0;
    QObject::connect(
        &scheme, &UPbGeochronology::downholeMean, &scheme,
        [&](MireloArray, MireloArray, UPbGeochronology::FitRatio r) {
            if (r == UPbGeochronology::Pb208_Th232)
                fitsFrom = clock.nsecsElapsed() * 1e-9;
        },
        Qt::DirectConnection);
    double run = 0;
    long faults = 0;
    int channels = 0;
    for (auto _ : state) {
        std::fill(std::begin(stamps), std::end(stamps), 0.0);
        // The first run adds beam seconds and mask before the update reads the session.
        const QStringList names = Session().data()->channelList(TimeSeriesData::AllTimeSeriesTypes, QString());
        channels = names.size() + (names.contains(QStringLiteral("BeamSeconds")) ? 0 : 2);
        const long faultsBefore = minorFaults();
        clock.start();
        scheme.runDRS();
        run = clock.nsecsElapsed() * 1e-9;
        faults = minorFaults() - faultsBefore;
        state.SetIterationTime(run);
    }
    if (!scheme.finishedSuccessfully())
        state.SkipWithError("The run failed.");
    stamps[kStepCount] = run;
    for (int i = 0; i < kStepCount; ++i)
        state.counters[kSteps[i].counter] = stamps[i + 1] - stamps[i];
    const double vector = 8.0 * double(points);
    const double read = kReadVectors + (kBaselineTo - kBaselineFrom + kSpotTo - kSpotFrom) * channels +
                        kOutputVectors * (kSpotTo - kSpotFrom);
    const double floor = (read + kWrittenVectors) * vector / readSpeed;
    const double bytes = read * vector / readSpeed + kWrittenVectors * vector / writeSpeed;
    const Arithmetic arithmetic = arithmeticOf(scheme, points);
    const double bound = bytes + arithmetic.seconds;
    state.counters["channels"] = channels;
    // Pages touched for the first time: in /reused the run should write memory the last one wrote.
    state.counters["page_faults"] = double(faults);
    state.counters["M_vectors"] = read + kWrittenVectors;
    const double fits = stamps[4] - fitsFrom;
    state.counters["fits_s"] = fits;
    state.counters["ratio_without_fits"] = (run - fits) / floor;
    state.counters["run_s"] = run;
    state.counters["memcpy_GBps"] = readSpeed / 1e9;
    state.counters["write_GBps"] = writeSpeed / 1e9;
    state.counters["MB_s"] = floor;
    state.counters["ratio_to_M_over_B"] = run / floor;
    state.counters["bytes_s"] = bytes;
    state.counters["ratio_to_bytes"] = run / bytes;
    state.counters["arithmetic_s"] = arithmetic.seconds;
    state.counters["log_ns"] = arithmetic.logNs;
    state.counters["exp_ns"] = arithmetic.expNs;
    state.counters["exponentials"] = arithmetic.exponentials;
    state.counters["table_ns"] = arithmetic.tableNs;
    state.counters["bound_s"] = bound;
    state.counters["ratio_to_bound"] = run / bound;
    Session().data()->reset();
    Session().splines()->clear();
    Session().results()->clear();
}

void BM_UPbFits(benchmark::State &state)
{
    static Environment environment;
    UPbGeochronology scheme;
    UPbGeochronology::DownholeStruct record;
    record.meanTime = arma::regspace(0.0, 0.25, 60.0);
    record.meanData = 0.17 * (1.0 + 0.15 * arma::exp(-0.08 * record.meanTime));
    for (auto _ : state)
        for (auto r : {UPbGeochronology::Pb206_U238, UPbGeochronology::Pb207_U235, UPbGeochronology::Pb208_Th232}) {
            scheme.setDownholeRecord(r, record);
            scheme.autoDownholeFit(r);
        }
}
MIRELO_BENCHMARK_ONCE(BM_UPbFits)->Unit(benchmark::kMillisecond);

void BM_UPbSimulatedSession(benchmark::State &state)
{
    static Environment environment;
    if (!QDir(upbsim::sharedFolder()).exists()) {
        state.SkipWithError("The simulated zircon session is not beside this checkout.");
        return;
    }
    double run = 0;
    qint64 points = 0;
    for (auto _ : state) {
        QList<upbsim::Spot> spots;
        const QString problem = upbsim::importSession(upbsim::sharedFolder(), spots);
        if (!problem.isEmpty()) {
            state.SkipWithError(qPrintable(problem));
            return;
        }
        UPbGeochronology scheme;
        upbsim::configure(scheme);
        QElapsedTimer clock;
        clock.start();
        scheme.runDRS();
        run = clock.nsecsElapsed() * 1e-9;
        state.SetIterationTime(run);
        points = qint64(Session().data()->indexTime() ? Session().data()->indexTime()->n_elem : 0);
        if (!scheme.finishedSuccessfully()) {
            state.SkipWithError("The run failed.");
            return;
        }
    }
    state.counters["run_ms"] = run * 1e3;
    state.counters["points"] = double(points);
    upbt::clearSession();
}

} // namespace

// Point counts separated by ";" in MIRELO_BENCH_POINTS (for example "10000000"), else 2·10^6.
const bool registered = [] {
    QList<long> sizes{2000000};
    const QString given = QString::fromLocal8Bit(qgetenv("MIRELO_BENCH_POINTS"));
    if (!given.isEmpty()) {
        sizes.clear();
        for (const QString &n : given.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            sizes << n.toLong();
    }
    for (long n : sizes)
        benchrule::both("BM_UPbRun", BM_UPbRun)
            ->ArgNames({"N"})
            ->Arg(n)
            ->MinTime(0.01)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    benchrule::both("BM_UPbSimulatedSession", BM_UPbSimulatedSession)->UseManualTime()->Unit(benchmark::kMillisecond);
    return true;
}();
