// Channel hot paths against the plain operations they are built on: the binary JSON form against
// Base64 of the raw columns, the index mapping against two binary searches, extraction against a
// plain Armadillo sub-vector copy.
#include "channels/timeseriesdata.h"
#include "selections/selection.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "benchrule.h"

#include <algorithm>
#include <vector>

namespace {

using Column = TimeSeriesData::Column;
using ColumnPtr = TimeSeriesData::ColumnPtr;

// Drops debug messages, whose printing could land inside a timed loop, and passes the others on to
// stderr.
void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

// As a member, home is constructed before the constructor's body runs, so its path is ready for
// the environment variables. The object lives until the process ends, and the folder with it.
struct Setup
{
    Setup()
    {
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
        QCoreApplication::setApplicationName(QStringLiteral("bench_channel"));
        QSettings().setValue(QStringLiteral("BinaryTSD"), true);
        qInstallMessageHandler(quietDebug);
    }
    QTemporaryDir home;
};

// The local static makes this run once, however many channels are built.
void setup()
{
    static Setup once;
}

// Point i lies at 1.6e9 + 0.1 * i. The count n must be at least 1: regspace(0, -1) counts
// downwards instead of giving an empty column.
QSharedPointer<TimeSeriesData> makeChannel(arma::uword n)
{
    setup();
    auto time = ColumnPtr::create(arma::regspace<Column>(0, double(n) - 1) * 0.1 + 1.6e9);
    auto data = ColumnPtr::create(arma::randu<Column>(n));
    return QSharedPointer<TimeSeriesData>::create(QStringLiteral("Ca44"), TimeSeriesData::tsInput, time, data);
}

QSharedPointer<Selection> selection(double start, double end)
{
    return QSharedPointer<Selection>::create(QSharedPointer<SelectionGroup>(), start, end, false);
}

// Times both directions together. The JSON object and the restored channel are new in each
// iteration, so nothing is left over from the one before.
void BM_WriteReadBinary(benchmark::State &state)
{
    auto channel = makeChannel(1000000);
    for (auto _ : state) {
        QJsonObject json;
        channel->write(json);
        TimeSeriesData restored(json);
        benchmark::DoNotOptimize(restored.length());
    }
}
MIRELO_BENCHMARK(BM_WriteReadBinary)->Unit(benchmark::kMillisecond);

void BM_BaselineBase64(benchmark::State &state)
{
    auto channel = makeChannel(1000000);
    const Column &time = *channel->time();
    const Column &data = *channel->data();
    for (auto _ : state) {
        // One column is 8,000,000 raw bytes and 10,666,668 Base64 characters, well within the int
        // that the length is cast to.
        const QByteArray t = QByteArray(reinterpret_cast<const char *>(time.memptr()), int(time.n_elem * 8)).toBase64();
        const QByteArray d = QByteArray(reinterpret_cast<const char *>(data.memptr()), int(data.n_elem * 8)).toBase64();
        // Sized before the copy: the decoded bytes are as many as the raw ones, n_elem * 8, so
        // each memcpy fills its column exactly.
        Column t2(time.n_elem), d2(data.n_elem);
        const QByteArray tb = QByteArray::fromBase64(t);
        const QByteArray db = QByteArray::fromBase64(d);
        memcpy(t2.memptr(), tb.constData(), size_t(tb.size()));
        memcpy(d2.memptr(), db.constData(), size_t(db.size()));
        benchmark::DoNotOptimize(t2.memptr());
        benchmark::DoNotOptimize(d2.memptr());
    }
}
MIRELO_BENCHMARK(BM_BaselineBase64)->Unit(benchmark::kMillisecond);

constexpr arma::uword kLarge = 10000000;
constexpr int kSelections = 4096;

// Selections spread over the whole channel, so neither side searches a cached path only.
std::vector<QSharedPointer<Selection>> spreadSelections()
{
    std::vector<QSharedPointer<Selection>> selections;
    // The channel covers 1,000,000 time units. Starts reach at most 999,980 past the first point
    // and ends 999,990, so each selection lies wholly inside the channel, whose last point is at
    // 999,999.9.
    const Column starts = arma::randu<Column>(kSelections) * (kLarge * 0.1 - 20.0) + 1.6e9;
    for (double start : starts)
        selections.push_back(selection(start, start + 10.0));
    return selections;
}

void BM_StartEndIndex(benchmark::State &state)
{
    auto channel = makeChannel(kLarge);
    const auto selections = spreadSelections();
    size_t i = 0;
    for (auto _ : state) {
        // Walks through the selections in their random order and begins again after 4096, so
        // neighbouring iterations search distant places.
        const QSharedPointer<Selection> &sel = selections[i++ % kSelections];
        benchmark::DoNotOptimize(channel->startIndex(sel));
        benchmark::DoNotOptimize(channel->endIndex(sel));
    }
}
MIRELO_BENCHMARK_ONCE(BM_StartEndIndex);

void BM_BaselineLowerBound(benchmark::State &state)
{
    auto channel = makeChannel(kLarge);
    const Column &time = *channel->time();
    const double *begin = time.memptr();
    const double *end = begin + time.n_elem;
    // The bounds are copied out before the loop, so the baseline times the two searches alone and
    // not the access to the selection objects.
    std::vector<std::pair<double, double>> bounds;
    for (const auto &sel : spreadSelections())
        bounds.emplace_back(sel->startTimestamp(), sel->endTimestamp());
    size_t i = 0;
    for (auto _ : state) {
        const auto &b = bounds[i++ % kSelections];
        benchmark::DoNotOptimize(std::lower_bound(begin, end, b.first));
        // The last point before the end is one before the first point at or after it. For an end
        // 10.25 past the first point, the search finds index 103 (10.3) and the step back gives
        // 102 (10.2). Each end lies at least 10 after the first point, so the step back cannot
        // leave the column.
        benchmark::DoNotOptimize(std::lower_bound(begin, end, b.second) - 1);
    }
}
MIRELO_BENCHMARK_ONCE(BM_BaselineLowerBound);

// The bounds lie half a step before points 1,000,000 and 1,100,000, so rounding of the large time
// values cannot move a point across them.
void BM_ExtractData(benchmark::State &state)
{
    auto channel = makeChannel(kLarge);
    // 10^5 points starting at point 10^6.
    auto sel = selection(1.6e9 + 100000.0 - 0.05, 1.6e9 + 110000.0 - 0.05);
    for (auto _ : state)
        benchmark::DoNotOptimize(channel->extractData(sel)->memptr());
    // Extracted once more after the loop, untimed, to report how many points a call returns; the
    // baseline copies 100,000.
    state.counters["points"] = double(channel->extractData(sel)->n_elem);
}
MIRELO_BENCHMARK(BM_ExtractData)->Unit(benchmark::kMicrosecond);

void BM_BaselineSubvec(benchmark::State &state)
{
    auto channel = makeChannel(kLarge);
    const Column &data = *channel->data();
    for (auto _ : state) {
        // Both ends of subvec are included, so this is 100,000 points. The column is allocated and
        // freed inside the timed loop.
        Column copy = data.subvec(1000000, 1099999);
        benchmark::DoNotOptimize(copy.memptr());
    }
}
MIRELO_BENCHMARK(BM_BaselineSubvec)->Unit(benchmark::kMicrosecond);

} // namespace
