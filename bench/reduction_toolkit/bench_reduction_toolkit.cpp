// The reduction toolkit against the bare work it stands for: baseline subtraction against one
// masked subtraction pass per channel into a new column on the same pool (the baseline splines,
// which both read from the cache, are timed apart); the one-channel steps against one
// std::accumulate pass over the same doubles.
//
// Sizes are arguments (channels, points); MIRELO_TOOLKIT_SIZE="channels,points" replaces the
// default of 50 channels of 10^7 points.
#include "channels/timeseriesdata.h"
#include "datareductionscheme/datareductionscheme.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

#include "benchrule.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace {

using Column = arma::Col<double>;
using ColumnPtr = QSharedPointer<Column>;
using ChannelPtr = QSharedPointer<TimeSeriesData>;

// Times steps of DataReductionScheme on a synthetic session and, beside them, plain loops over the
// same doubles. The session is built by the first benchmark that asks for it and kept in a static,
// so the benchmarks share its channels, baseline group and spline cache; those that hand a column
// over to be changed work on a copy. Sizes are read once at registration and reach each benchmark
// as its arguments. The baseline benchmarks count channels times points as items, the others the
// points of one channel.
constexpr int kBaselineSelections = 20;

void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

// A concrete scheme with nothing of its own: it exists so that the non-static steps of the base
// class have an object to be called on.
class BenchScheme : public DataReductionScheme
{
public:
    BenchScheme() : DataReductionScheme(QStringLiteral("Bench")) {}
    QWidget *settingsWidget() override { return nullptr; }
    QWidget *PTsettingsWidget() override { return nullptr; }
    void runDRS() override {}
};

// Only a text of exactly two comma-separated parts replaces the default: "8,1000000" gives 8
// channels of a million points. A part that is not a number becomes 0, as toLongLong() returns on
// failure.
std::vector<int64_t> sizes()
{
    const QByteArray text = qgetenv("MIRELO_TOOLKIT_SIZE");
    const QList<QByteArray> parts = text.split(',');
    if (parts.size() == 2)
        return {parts.at(0).toLongLong(), parts.at(1).toLongLong()};
    return {50, 10000000};
}

// A session of channels on one time axis (1 s steps), the index time on that axis, and a baseline
// group of 20 selections with a mean spline.
struct Session
{
    QTemporaryDir home;
    ColumnPtr time;
    QList<ChannelPtr> channels;
    QSharedPointer<SelectionGroup> gas;
    std::unique_ptr<BenchScheme> scheme;
    int64_t channelCount = 0;
    int64_t points = 0;

    // Inside this struct and namespace the plain name Session means the struct, so the program's
    // session has to be written ::Session().
    void build(int64_t count, int64_t n)
    {
        // The benchmark library may call a function several times to settle its iteration count.
        // Without this return each call would fill the channels anew, at the default size 50 x
        // 10^7 doubles or 4 GB.
        if (count == channelCount && n == points)
            return;
        // Static for the application object below, which refers to argc and argv for its whole
        // life.
        static int argc = 1;
        static char name[] = "bench_reduction_toolkit";
        static char *argv[] = {name, nullptr};
        static bool once = [] {
            qInstallMessageHandler(quietDebug);
            QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
            QCoreApplication::setApplicationName(QStringLiteral("bench_reduction_toolkit"));
            return true;
        }();
        (void)once;
        // Set before the application object and the program's session are first used, so that
        // paths derived from the home folder lead to the temporary one.
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        static QCoreApplication app(argc, argv);

        DataManager *data = ::Session().data();
        // Drops this struct's own references first, so that they do not keep the old channels
        // alive while the new ones are filled.
        channels.clear();
        gas.reset();
        data->reset();
        ::Session().splines()->clear();
        ::Session().results()->clear();
        // One column, 0 to n - 1, serves as index time and as the time of every channel, so point
        // i means the same second everywhere.
        time = ColumnPtr::create(arma::regspace<Column>(0.0, double(n) - 1));
        data->setIndexTime(time);
        // A fixed seed, so that the channels get the same values in every run.
        arma::arma_rng::set_seed(11);
        for (int64_t c = 0; c < count; ++c) {
            // Evenly spread between 1000 and 1100, which puts the cutoff of 1050 used below in the
            // middle.
            auto values = ColumnPtr::create(1000.0 + 100.0 * arma::randu<Column>(arma::uword(n)));
            auto channel = ChannelPtr::create(QStringLiteral("C%1").arg(c), TimeSeriesData::tsInput, time, values);
            data->registerTimeSeries(TimeSeriesData::tsInput, channel, true);
            channels << channel;
        }
        gas = data->createSelectionGroup(QStringLiteral("Gas"), SelectionGroup::sgBaseline);
        gas->setSplineType(Interpolator::MeanMean);
        QList<QSharedPointer<Selection>> list;
        // With 10^7 points the span is 500,000 s and each selection lasts 50 s, the fourth from
        // 1,500,000 to 1,500,050. With 1,000 points the span is 50 s and each lasts 25 s. A
        // selection takes at most half its span, so they never overlap.
        const double span = double(n) / kBaselineSelections;
        for (int i = 0; i < kBaselineSelections; ++i)
            list << QSharedPointer<Selection>::create(gas, i * span, i * span + std::min(span / 2, 50.0), false);
        gas->addSelections(list);
        scheme = std::make_unique<BenchScheme>();
        // These two are what the next call compares its sizes with.
        channelCount = count;
        points = n;
    }
};

// Takes channels and points from the first two benchmark arguments. All registrations below pass
// the same two, so one build serves them all.
Session &session(const benchmark::State &state)
{
    static Session s;
    s.build(state.range(0), state.range(1));
    return s;
}

// The splines of the baseline group are built before the timed loop (and by the warm-up), so the
// loop times the subtraction alone; baselineSplines times the spline building apart.
void baselineSubtract(benchmark::State &state)
{
    Session &s = session(state);
    // All ones, so no point is masked out.
    const auto mask = ColumnPtr::create(arma::uword(s.points), arma::fill::ones);
    for (const ChannelPtr &channel : s.channels)
        ::Session().splines()->spline(s.gas, channel);
    for (auto _ : state)
        s.scheme->baselineSubtract(s.gas, s.channels, mask, 0, 100);
    state.SetItemsProcessed(state.iterations() * s.channelCount * s.points);
}

void baselineSplines(benchmark::State &state)
{
    Session &s = session(state);
    for (auto _ : state) {
        // The cache is emptied outside the timing. Without clearing it, later iterations would
        // fetch finished splines instead of building them.
        state.PauseTiming();
        ::Session().splines()->clear();
        state.ResumeTiming();
        for (const ChannelPtr &channel : s.channels)
            benchmark::DoNotOptimize(::Session().splines()->spline(s.gas, channel).data());
    }
    state.SetItemsProcessed(state.iterations() * s.channelCount * s.points);
}

// Per channel on the same pool, into a new column: (values - baseline spline) times the mask, in
// one pass, the spline values taken from the same cache the project reads.
void baselineReference(benchmark::State &state)
{
    Session &s = session(state);
    const Column mask(arma::uword(s.points), arma::fill::ones);
    std::vector<ColumnPtr> splines;
    // Fetched before the timed loop and held here by shared pointers, so the tasks read plain
    // memory and never go to the spline manager.
    for (const ChannelPtr &channel : s.channels)
        splines.push_back(::Session().splines()->spline(s.gas, channel)->data());
    // Channel numbers as the sequence to map over: one call per channel, with the results in the
    // same order.
    QList<int> order;
    for (int c = 0; c < int(s.channelCount); ++c)
        order << c;
    for (auto _ : state) {
        // The std::function states its result type, which QtConcurrent in Qt 5 needs from a
        // function object and a bare lambda lacks.
        const QList<ColumnPtr> out =
            QtConcurrent::blockingMapped<QList<ColumnPtr>>(order, std::function<ColumnPtr(int)>([&](int c) {
                                                               const arma::uword n = mask.n_elem;
                                                               // The memory starts uninitialised, which saves a
                                                               // pass; the loop below must therefore write every
                                                               // element.
                                                               auto column = ColumnPtr::create(n, arma::fill::none);
                                                               const double *v = s.channels.at(c)->data()->memptr();
                                                               const double *b = splines[size_t(c)]->memptr();
                                                               const double *m = mask.memptr();
                                                               double *o = column->memptr();
                                                               // The mask's length sets the range, so channel and
                                                               // spline columns need at least that many points. A
                                                               // value of 1040 over a baseline of 1010 gives 30
                                                               // where the mask is 1.
                                                               for (arma::uword i = 0; i < n; ++i)
                                                                   o[i] = (v[i] - b[i]) * m[i];
                                                               return column;
                                                           }));
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * s.channelCount * s.points);
}

// One channel of the session, as the single-channel steps see it.
ChannelPtr one(Session &s)
{
    // Needs a session of at least one channel, since first() must not be called on an empty list.
    return s.channels.first();
}

void accumulatePass(benchmark::State &state)
{
    Session &s = session(state);
    const Column &data = *one(s)->data();
    // The start value 0.0 makes the sum a double; an integer 0 would cut off the fraction at every
    // step.
    for (auto _ : state)
        benchmark::DoNotOptimize(std::accumulate(data.begin(), data.end(), 0.0));
    state.SetItemsProcessed(state.iterations() * s.points);
}

void replaceNaNs(benchmark::State &state)
{
    Session &s = session(state);
    // A copy, so that the holes do not get into the channel the other benchmarks read.
    Column holes = *one(s)->data();
    arma::arma_rng::set_seed(3);
    // Both ends of distr_param are included, hence points - 1. Positions may repeat, so 10^7
    // points get at most 100,000 holes.
    const arma::uvec at = arma::randi<arma::uvec>(arma::uword(s.points / 100), arma::distr_param(0, int(s.points - 1)));
    holes.elem(at).fill(std::numeric_limits<double>::quiet_NaN());
    const auto data = ColumnPtr::create(holes);
    // The third argument exists only in registrations made by addWindows.
    const int window = int(state.range(2));
    for (auto _ : state) {
        s.scheme->replaceNaNs(data, window);
        // The same holes again, without touching the rest of the vector.
        state.PauseTiming();
        // Without this, iterations after the first would find the holes already filled.
        data->elem(at).fill(std::numeric_limits<double>::quiet_NaN());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * s.points);
}

void smooth(benchmark::State &state)
{
    Session &s = session(state);
    // smooth() gets a copy, which keeps the session's channel as it was built.
    const auto data = ColumnPtr::create(*one(s)->data());
    for (auto _ : state)
        DataReductionScheme::smooth(data, 5);
    state.SetItemsProcessed(state.iterations() * s.points);
}

void maskFromCutoff(benchmark::State &state)
{
    Session &s = session(state);
    // About half of the points lie on each side of 1050.
    for (auto _ : state)
        benchmark::DoNotOptimize(s.scheme->createMaskFromCutoff(one(s), 1050.0, 0.0));
    state.SetItemsProcessed(state.iterations() * s.points);
}

void beamSecondsCutoff(benchmark::State &state)
{
    Session &s = session(state);
    for (auto _ : state)
        DataReductionScheme::createBeamSecondsFromCutoff(one(s), 1050.0);
    state.SetItemsProcessed(state.iterations() * s.points);
}

void beamSecondsJump(benchmark::State &state)
{
    Session &s = session(state);
    for (auto _ : state)
        DataReductionScheme::createBeamSecondsFromJump(one(s), 50.0);
    state.SetItemsProcessed(state.iterations() * s.points);
}

void applyMask(benchmark::State &state)
{
    Session &s = session(state);
    // The target stays out of the session and is passed directly, with its own copy of the values.
    // The mask is not passed, so it is registered in the session under its name before the loop.
    const auto target = ChannelPtr::create(QStringLiteral("Target"), TimeSeriesData::tsIntermediate, s.time,
                                           ColumnPtr::create(*one(s)->data()));
    ::Session().data()->registerTimeSeries(
        TimeSeriesData::tsIntermediate,
        ChannelPtr::create(QStringLiteral("Mask"), TimeSeriesData::tsIntermediate, s.time,
                           ColumnPtr::create(arma::uword(s.points), arma::fill::ones)),
        true);
    for (auto _ : state)
        s.scheme->applyMask({target});
    state.SetItemsProcessed(state.iterations() * s.points);
}

// The initializer runs before main(), so the benchmarks are registered by the time the library
// looks for them; the bool only gives the lambda something to initialize.
const bool registered = [] {
    const std::vector<int64_t> size = sizes();
    // Real time is used because CPU time is by default that of the calling thread and would miss
    // work done on the pool. accumulatePass is the one entry that passes false for allocates, as
    // it creates no column.
    const auto add = [&](const char *name, void (*fn)(benchmark::State &), bool allocates = true) {
        (allocates ? benchrule::both(name, fn) : benchrule::once(name, fn))
            ->Args(size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    // Appends the window as third argument, so replaceNaNs runs once for 5 and once for 50 on the
    // same session.
    const auto addWindows = [&](const char *name, void (*fn)(benchmark::State &)) {
        for (int64_t w : {5, 50})
            benchrule::both(name, fn)->Args({size[0], size[1], w})->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    add("baselineSubtract", baselineSubtract);
    add("baselineReference", baselineReference);
    add("baselineSplines", baselineSplines);
    add("accumulate", accumulatePass, false);
    addWindows("replaceNaNs", replaceNaNs);
    add("smooth5", smooth);
    add("createMaskFromCutoff", maskFromCutoff);
    add("beamSecondsFromCutoff", beamSecondsCutoff);
    add("beamSecondsFromJump", beamSecondsJump);
    add("applyMask", applyMask);
    return true;
}();

} // namespace
