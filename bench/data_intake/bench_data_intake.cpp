// Data intake against plain memory work: a first block against copying every column a channel holds
// (its data and its own time column) into fresh buffers, a merge against copying the merged columns,
// and the total beam against a loop that sums the channels.
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "benchrule.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

using Column = arma::Col<double>;

// Keeps debug messages out of the timed output; other messages still go to stderr.
void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

// Needed before a DataManager is used, so the benchmarks that build one call it first. The copy
// and sum baselines touch only plain memory and do without. The flag lets repeated calls return at
// once, and the static folder lasts until the process ends.
void setup()
{
    static QTemporaryDir home;
    static bool done = false;
    if (done)
        return;
    done = true;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_data_intake"));
    qInstallMessageHandler(quietDebug);
}

// Owns its columns, while data holds plain pointers to them under the channel names. Each column
// is a heap object of its own, so the pointers stay valid when the vector grows, but only as long
// as the block lives.
struct Block
{
    Block(int channels, arma::uword points, double start)
    {
        // The start counts steps of 0.1, not time units: 1.6e10 gives a first time of 1.6e9.
        time = arma::regspace<Column>(start, start + double(points) - 1) * 0.1;
        for (int i = 0; i < channels; ++i) {
            names << QStringLiteral("Ch%1").arg(i + 1);
            columns.push_back(std::make_unique<Column>(arma::randu<Column>(points)));
            data.insert(names.last(), columns.back().get());
        }
    }
    // Times count as seconds since the epoch here, so they are multiplied by 1000 for the
    // milliseconds that QDateTime takes.
    QDateTime start() const { return QDateTime::fromMSecsSinceEpoch(qint64(time.front() * 1000)); }
    QDateTime end() const { return QDateTime::fromMSecsSinceEpoch(qint64(time.back() * 1000)); }
    QStringList names;
    Column time;
    std::vector<std::unique_ptr<Column>> columns;
    QHash<QString, MireloArray *> data;
};

// The columns go in by pointer and the same block is used again in later iterations, so the
// benchmarks rely on the store leaving them unchanged.
bool take(DataManager &store, Block &block, const QString &file)
{
    return store.addRawDataToInputData(file, block.names, block.data, &block.time, block.start(), block.end(),
                                       int(block.time.n_elem), QStringLiteral("M"));
}

void BM_FirstBlock(benchmark::State &state)
{
    setup();
    Block block(int(state.range(0)), arma::uword(state.range(1)), 1.6e10);
    for (auto _ : state) {
        state.PauseTiming();
        // A new store for each iteration, because a second block in the same store would no longer
        // be a first one. Building and destroying it happen while the clock is paused.
        auto store = std::make_unique<DataManager>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(take(*store, block, QStringLiteral("a.csv")));
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
// The arguments are channels, then points: 32 million values in the first case and 40 million in
// the second. The baseline below must be given the same pairs.
MIRELO_BENCHMARK(BM_FirstBlock)->Args({32, 1000000})->Args({4, 10000000})->Unit(benchmark::kMillisecond);

void BM_BaselineCopyColumns(benchmark::State &state)
{
    Block block(int(state.range(0)), arma::uword(state.range(1)), 1.6e10);
    for (auto _ : state) {
        std::vector<std::unique_ptr<double[]>> copies;
        for (const auto &column : block.columns) {
            // The time column is copied again for each channel, so 32 channels of 1,000,000 points
            // make 64 copies, 512 MB in all.
            for (const Column *source : {&block.time, column.get()}) {
                copies.emplace_back(new double[source->n_elem]);
                std::memcpy(copies.back().get(), source->memptr(), source->n_elem * sizeof(double));
            }
        }
        benchmark::DoNotOptimize(copies.data());
        state.PauseTiming();
        // The buffers are freed with the clock paused, as the store is in the benchmark above.
        copies.clear();
        state.ResumeTiming();
    }
}
MIRELO_BENCHMARK(BM_BaselineCopyColumns)->Args({32, 1000000})->Args({4, 10000000})->Unit(benchmark::kMillisecond);

// A store with 16 channels of 10^6 points and its file record, ready for a later block.
std::unique_ptr<DataManager> mergeTarget(Block &first)
{
    auto store = std::make_unique<DataManager>();
    take(*store, first, QStringLiteral("a.csv"));
    // The sample record spans the first to the last time of the block just taken in.
    store->appendSampleToSampleList(QSharedPointer<MireloSampleMetaData>::create(
        QStringLiteral("a"), first.time.front(), first.time.back(), QDir(QStringLiteral("a.csv"))));
    return store;
}

void BM_MergeBlock(benchmark::State &state)
{
    setup();
    Block first(16, 1000000, 1.6e10);
    // The first block ends 999,999 steps after its start and this one begins at step 2,000,000, so
    // it lies wholly later, with no shared times.
    Block later(16, 10000, 1.6e10 + 2000000);
    for (auto _ : state) {
        state.PauseTiming();
        // A merge changes its store, so a new one with the first block already in it is made for
        // each iteration, untimed.
        auto store = mergeTarget(first);
        state.ResumeTiming();
        benchmark::DoNotOptimize(take(*store, later, QStringLiteral("b.csv")));
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
MIRELO_BENCHMARK(BM_MergeBlock)->Unit(benchmark::kMillisecond);

// Joins 16 data and 16 time columns of 1,010,000 points, about 259 MB. The block sizes repeat
// those of BM_MergeBlock and must change together with them.
void BM_BaselineCopyMerged(benchmark::State &state)
{
    Block first(16, 1000000, 1.6e10);
    Block later(16, 10000, 1.6e10 + 2000000);
    for (auto _ : state) {
        std::vector<Column> merged;
        for (int i = 0; i < 16; ++i) {
            merged.push_back(arma::join_cols(*first.columns[size_t(i)], *later.columns[size_t(i)]));
            merged.push_back(arma::join_cols(first.time, later.time));
        }
        benchmark::DoNotOptimize(merged.data());
        state.PauseTiming();
        merged.clear();
        state.ResumeTiming();
    }
}
MIRELO_BENCHMARK(BM_BaselineCopyMerged)->Unit(benchmark::kMillisecond);

void BM_TotalBeam(benchmark::State &state)
{
    setup();
    Block block(32, 1000000, 1.6e10);
    DataManager store;
    take(store, block, QStringLiteral("a.csv"));
    // One call before the loop, so the cost of the very first calculation stays out of the time.
    store.calculateTotalBeam();
    for (auto _ : state)
        store.calculateTotalBeam();
}
MIRELO_BENCHMARK(BM_TotalBeam)->Unit(benchmark::kMillisecond);

void BM_BaselineSumLoop(benchmark::State &state)
{
    Block block(32, 1000000, 1.6e10);
    // Allocated once, outside the loop, so only the clearing and the additions are timed.
    std::vector<double> total(block.time.n_elem);
    for (auto _ : state) {
        // Without this the sums would keep growing from one iteration to the next.
        std::fill(total.begin(), total.end(), 0.0);
        for (const auto &column : block.columns) {
            const double *v = column->memptr();
            for (size_t i = 0; i < total.size(); ++i)
                total[i] += v[i];
        }
        benchmark::DoNotOptimize(total.data());
    }
}
MIRELO_BENCHMARK(BM_BaselineSumLoop)->Unit(benchmark::kMillisecond);

} // namespace
