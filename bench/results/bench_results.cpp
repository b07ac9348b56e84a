// Warm result look-ups against a bare, unlocked hash of the same results; group statistics on a hit
// against the two hashes of its key, and on a miss against the result look-ups it makes.
#include "channels/timeseriesdata.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "benchrule.h"

#include <vector>

namespace {

// Each channel gets kSelections * kPointsPerSelection = 5000 points. A full pass looks up 500 * 50
// = 25000 results, which is the item count per iteration in the three look-up benchmarks.
constexpr int kSelections = 500;
constexpr int kChannels = 50;
constexpr int kPointsPerSelection = 10;

using SelectionPtr = QSharedPointer<Selection>;
using ChannelPtr = QSharedPointer<TimeSeriesData>;

// Drops debug messages, so that logging neither floods the terminal nor costs time in a timed
// loop, and prints every other level to stderr. It replaces Qt's default handler for the whole
// process.
void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

// Holds the session's group, selections and channels together with a plain hash of every result,
// so that the manager and the bare hash answer the same questions from the same data.
struct Fixture
{
    Fixture()
    {
        // The environment, the names and the message handler are set before Session() is called
        // below, so that whatever is resolved through the home or configuration directory lands in
        // the temporary one.
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
        QCoreApplication::setApplicationName(QStringLiteral("bench_results"));
        qInstallMessageHandler(quietDebug);
        DataManager *data = Session().data();
        results = Session().results();
        group = data->createSelectionGroup(QStringLiteral("G"), SelectionGroup::sgSample);
        const arma::uword points = arma::uword(kSelections) * kPointsPerSelection;
        for (int c = 0; c < kChannels; ++c) {
            // Times run 0, 1, ..., 4999, one point per unit, which the selection bounds below rely
            // on. Every channel has its own time column with equal contents. The values lie
            // between 1 and 2, so none is zero.
            auto time = TimeSeriesData::ColumnPtr::create(arma::regspace<arma::vec>(0.0, double(points) - 1));
            auto values = TimeSeriesData::ColumnPtr::create(arma::randu<arma::vec>(points) + 1.0);
            auto channel = ChannelPtr::create(QStringLiteral("C%1").arg(c), TimeSeriesData::tsOutput, time, values);
            data->registerTimeSeries(TimeSeriesData::tsOutput, channel, true);
            channels.push_back(channel);
            names.push_back(channel->name());
        }
        QList<SelectionPtr> list;
        for (int i = 0; i < kSelections; ++i) {
            // The half-unit shift puts every bound between two points, so no point sits on an
            // edge. Selection 0 spans -0.5 to 9.5 and covers points 0 to 9; selection 1 spans 9.5
            // to 19.5 and covers points 10 to 19.
            const double start = double(i) * kPointsPerSelection - 0.5;
            list << SelectionPtr::create(group, start, start + kPointsPerSelection, false);
        }
        group->addSelections(list);
        // The list is taken back from the group, so the keys of bare are the pointers that the
        // group itself hands out. The loop after it asks for every pair once, which both fills
        // bare and leaves each result already requested before any timing.
        selections = group->selections();
        for (const auto &s : selections)
            for (const auto &t : channels)
                bare[s][t->name()] = results->result(s, t);
    }

    // Created before the constructor body runs, which needs its path, and removed only when the
    // static fixture is destroyed at exit.
    QTemporaryDir home;
    ResultsManager *results = nullptr;
    QSharedPointer<SelectionGroup> group;
    QList<SelectionPtr> selections;
    std::vector<ChannelPtr> channels;
    std::vector<QString> names;
    // The outer key is the shared pointer, thus the identity of the selection and not its bounds;
    // the inner key is the channel's name.
    QHash<SelectionPtr, QHash<QString, Result>> bare;
};

// Built on the first call and shared from then on. Each benchmark calls it ahead of its timed
// loop, so the costly set-up is never measured, whichever benchmark runs first.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_ResultWarm(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        double sum = 0;
        // qAsConst keeps the range-for from detaching the shared Qt list; the channels are in a
        // std::vector, which has no such copy to avoid.
        for (const auto &s : qAsConst(f.selections))
            for (const auto &t : f.channels)
                sum += f.results->result(s, t).value();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSelections * kChannels);
}
MIRELO_BENCHMARK_ONCE(BM_ResultWarm)->Unit(benchmark::kMillisecond);

// The same look-ups and copies, the channel's name read from the channel as the manager does.
void BM_BareHash(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        double sum = 0;
        for (const auto &s : qAsConst(f.selections)) {
            for (const auto &t : f.channels) {
                // Looked up again for each channel although s is fixed here, because result(s, t)
                // is also given the selection anew on each call. Neither iterator is compared with
                // the end: the fixture has stored every pair.
                const auto outer = f.bare.constFind(s);
                const auto inner = outer->constFind(t->name());
                const Result r = *inner;
                sum += r.value();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSelections * kChannels);
}
MIRELO_BENCHMARK_ONCE(BM_BareHash)->Unit(benchmark::kMillisecond);

// The stricter bare form: names known in advance.
void BM_BareHashKnownNames(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        double sum = 0;
        for (const auto &s : qAsConst(f.selections)) {
            // One outer look-up serves all 50 names, so a pass makes 500 of them where BM_BareHash
            // makes 25000.
            const auto outer = f.bare.constFind(s);
            for (const QString &name : f.names) {
                const Result r = *outer->constFind(name);
                sum += r.value();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSelections * kChannels);
}
MIRELO_BENCHMARK_ONCE(BM_BareHashKnownNames)->Unit(benchmark::kMillisecond);

void BM_GroupStatsHit(benchmark::State &state)
{
    Fixture &f = fixture();
    const ChannelPtr t = f.channels.front();
    // These untimed calls have exactly the arguments of the loop, so that the statistics are
    // already there when timing begins. Changing an argument here or below alone would let the
    // first timed request miss.
    f.results->groupStats(f.group, t, ResultsManager::None, ResultsManager::Mean, ResultsManager::TwoSDabsolute, true);
    f.results->groupStats(f.group, t, ResultsManager::None, ResultsManager::Mean, ResultsManager::TwoSDabsolute, true);
    for (auto _ : state) {
        const GroupStatsStruct g = f.results->groupStats(f.group, t, ResultsManager::None, ResultsManager::Mean,
                                                         ResultsManager::TwoSDabsolute, true);
        benchmark::DoNotOptimize(g.average);
    }
}
MIRELO_BENCHMARK_ONCE(BM_GroupStatsHit)->Unit(benchmark::kMicrosecond);

// The floor for BM_GroupStatsHit: the two hashes alone, added so that both are used and neither
// can be optimised away.
void BM_GroupAndChannelHash(benchmark::State &state)
{
    Fixture &f = fixture();
    const ChannelPtr t = f.channels.front();
    for (auto _ : state) {
        const quint32 h = f.group->hash(0) + t->hash(0);
        benchmark::DoNotOptimize(h);
    }
}
MIRELO_BENCHMARK_ONCE(BM_GroupAndChannelHash)->Unit(benchmark::kMicrosecond);

// Alternating options: every request misses, with every result warm.
void BM_GroupStatsMiss(benchmark::State &state)
{
    Fixture &f = fixture();
    const ChannelPtr t = f.channels.front();
    bool median = false;
    for (auto _ : state) {
        // Flipped before use, so the requests run Median, Mean, Median and each differs from the
        // one before it. The other arguments stay fixed, and the results beneath were all
        // requested by the fixture.
        median = !median;
        const GroupStatsStruct g = f.results->groupStats(f.group, t, ResultsManager::None,
                                                         median ? ResultsManager::Median : ResultsManager::Mean,
                                                         ResultsManager::TwoSDabsolute, true);
        benchmark::DoNotOptimize(g.average);
    }
}
MIRELO_BENCHMARK_ONCE(BM_GroupStatsMiss)->Unit(benchmark::kMicrosecond);

// The floor for BM_GroupStatsMiss: one look-up per selection, 500 in a pass, for a single channel.
// The group's list is fetched inside the loop, so that cost is timed as well.
void BM_GroupResults(benchmark::State &state)
{
    Fixture &f = fixture();
    const ChannelPtr t = f.channels.front();
    for (auto _ : state) {
        double sum = 0;
        for (const auto &s : f.group->selections())
            sum += f.results->result(s, t).value();
        benchmark::DoNotOptimize(sum);
    }
}
MIRELO_BENCHMARK_ONCE(BM_GroupResults)->Unit(benchmark::kMicrosecond);

} // namespace
