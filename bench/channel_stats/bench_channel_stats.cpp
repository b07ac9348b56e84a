// Channel statistics on 10^7 points against single passes over the same values: a sum (mean
// methods), a copy with a partial sort to the middle (median methods) and a log-and-sum pass
// (geometric methods).
#include "channels/timeseriesdata.h"
#include "channels/timeseriesstats.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "benchrule.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using Column = TimeSeriesData::Column;
using ColumnPtr = TimeSeriesData::ColumnPtr;

// A column of this many doubles takes 80 MB.
constexpr arma::uword kPoints = 10000000;

void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

// Built on the first call of fixture() and then shared, so a benchmark must leave the values as it
// found them. The order in the constructor matters: the settings location and names come first,
// then the data, then the groups, which need the session's store.
struct Fixture
{
    Fixture()
    {
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
        QCoreApplication::setApplicationName(QStringLiteral("bench_channel_stats"));
        qInstallMessageHandler(quietDebug);
        // A fixed seed gives the same values and the same outliers in each run, so times of
        // different runs compare like with like.
        arma::arma_rng::set_seed(7);
        // Positive values (the geometric methods need them) with 1% outliers ten times larger.
        Column values = arma::randu<Column>(kPoints) + 1.0;
        // The indices are drawn with repeats, so the distinct points among these 100,000 draws can
        // be somewhat fewer.
        const arma::uvec spikes = arma::randi<arma::uvec>(kPoints / 100, arma::distr_param(0, int(kPoints) - 1));
        values.elem(spikes) *= 10.0;
        // Taken after the outliers are in, so the baselines work on the same numbers as the
        // channel.
        raw = arma::conv_to<std::vector<double>>::from(values);
        const Column time = arma::regspace<Column>(0, double(kPoints) - 1);
        channel = QSharedPointer<TimeSeriesData>::create(QStringLiteral("Ca44"), TimeSeriesData::tsInput,
                                                         ColumnPtr::create(time), ColumnPtr::create(values));
        indices = arma::regspace<arma::Col<quint64>>(0, kPoints - 1);
        group = QSharedPointer<SelectionGroup>::create(Session().data(), QStringLiteral("G"), SelectionGroup::sgSample);
        // Times are the point numbers 0 to 9,999,999, so the bounds -1 and 10,000,000 enclose the
        // whole channel.
        whole = QSharedPointer<Selection>::create(group, -1.0, double(kPoints), false);
        smallGroup =
            QSharedPointer<SelectionGroup>::create(Session().data(), QStringLiteral("Spots"), SelectionGroup::sgSample);
        // Selection 0 runs from -0.5 to 9999.5 and holds points 0 to 9999, selection 1 runs on to
        // 19999.5 and holds 10000 to 19999. Neighbours meet at a half, where no point lies, so the
        // 1000 selections cover each point exactly once.
        for (int i = 0; i < 1000; ++i)
            smallGroup->addSelection(
                QSharedPointer<Selection>::create(smallGroup, i * 10000.0 - 0.5, i * 10000.0 + 9999.5, false));
    }
    QTemporaryDir home;
    std::vector<double> raw;
    QSharedPointer<TimeSeriesData> channel;
    arma::Col<quint64> indices;
    QSharedPointer<SelectionGroup> group, smallGroup;
    QSharedPointer<Selection> whole;
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_StatsIndices(benchmark::State &state)
{
    Fixture &f = fixture();
    const auto method = TimeSeriesData::StatsMethod(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(f.channel->stats(f.indices, method).value);
}
// The arguments are the numeric values of StatsMethod. A change in the order of that enum would
// change what is measured without a compile error.
MIRELO_BENCHMARK(BM_StatsIndices)->Arg(0)->Arg(1)->Arg(4)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_Mean(benchmark::State &state)
{
    Fixture &f = fixture();
    // mean() is given no method, so it is chosen through the session's store. That store is shared
    // by the whole process, which is why a fixed method is set again after the loop: benchmarks
    // that run later would otherwise inherit the last argument used here.
    Session().data()->setNormalStatsMethod(TimeSeriesData::StatsMethod(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(f.channel->mean(f.whole));
    Session().data()->setNormalStatsMethod(TimeSeriesData::smMean3SDOutlierRejection);
}
MIRELO_BENCHMARK(BM_Mean)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_GroupMeans(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.channel->means(f.smallGroup).memptr());
}
MIRELO_BENCHMARK(BM_GroupMeans)->Unit(benchmark::kMillisecond);

void BM_BaselineAccumulate(benchmark::State &state)
{
    Fixture &f = fixture();
    // The start value 0.0 makes the sum a double; an integer 0 would cut off the fraction at each
    // step.
    for (auto _ : state)
        benchmark::DoNotOptimize(std::accumulate(f.raw.begin(), f.raw.end(), 0.0));
}
MIRELO_BENCHMARK_ONCE(BM_BaselineAccumulate)->Unit(benchmark::kMillisecond);

void BM_BaselineCopyNthElement(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        // nth_element reorders its input, so each iteration needs a new copy; otherwise later ones
        // would start from partly sorted values and the shared raw column would be changed.
        std::vector<double> copy = f.raw;
        // Only the element at index 5,000,000 is put in its sorted place. With an even count that
        // is the upper of the two middle values, enough to stand for the cost of the partial sort.
        std::nth_element(copy.begin(), copy.begin() + copy.size() / 2, copy.end());
        benchmark::DoNotOptimize(copy[copy.size() / 2]);
    }
}
MIRELO_BENCHMARK(BM_BaselineCopyNthElement)->Unit(benchmark::kMillisecond);

// The smallest raw value is 1.0, so each logarithm is finite and not negative. The logs are
// written in one pass and summed in a second.
void BM_BaselineLogAccumulate(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        // Allocated inside the loop, uninitialised, as the geometric methods allocate theirs.
        const std::unique_ptr<double[]> logs(new double[f.raw.size()]);
        std::transform(f.raw.begin(), f.raw.end(), logs.get(), [](double v) { return std::log(v); });
        benchmark::DoNotOptimize(std::accumulate(logs.get(), logs.get() + f.raw.size(), 0.0));
    }
}
MIRELO_BENCHMARK(BM_BaselineLogAccumulate)->Unit(benchmark::kMillisecond);

} // namespace
