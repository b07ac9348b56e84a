/*
 * Times saving and loading a session of 25 large input channels, through the application's
 * exporter and reader and through the bare h5 layer. The channels are put into the process-wide
 * session once, and writeBare turns them into a plain file that is both the write baseline and the
 * input of the two read benchmarks. Those readers depend on its layout: the name list, the flag on
 * each column, the separate time columns and the shared index time. Each benchmark has its own
 * temporary directory and prepares its input before the timed loop.
 */
#include "channelgroupreader.h"
#include "channels/columnbounds.h"
#include "h5/h5file.h"
#include "hdfsessionexporter.h"
#include "session/sessionmanager.h"
#include "sessionlayout.h"
#include "store/datamanager.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "benchrule.h"

namespace {

// A column of doubles takes 8 MB. With 25 data columns, 5 own time columns and the index time, a
// file holds 31 columns, about 248 MB.
constexpr arma::uword s_points = 1000000;
constexpr int s_onIndex = 20;
constexpr int s_ownTime = 5;

// Pads the number to two digits, giving Ch00 to Ch24, so names have equal length and sort in
// numeric order.
QString channelName(int i)
{
    return QStringLiteral("Ch%1").arg(i, 2, 10, QLatin1Char('0'));
}

// 20 inputs on the index time and 5 with their own time, in the process-wide session.
void fillSession()
{
    // The benchmarks share one session and their functions can be called several times in a run;
    // the flag keeps the channels from being registered again.
    static bool filled = false;
    if (filled)
        return;
    filled = true;
    DataManager *data = Session().data();
    auto index = DataManager::ColumnPtr::create(arma::linspace(1.7e9, 1.7e9 + 1e5, s_points));
    data->setIndexTime(index);
    for (int i = 0; i < s_onIndex + s_ownTime; ++i) {
        auto values = DataManager::ColumnPtr::create(arma::randu<arma::vec>(s_points) * 1e6);
        // The first 20 channels share the index pointer itself, which is what writeBare tests for.
        // The others get a shifted copy, channel 20 by 0.2 and channel 24 by 0.24, so their times
        // differ in content too.
        auto time = i < s_onIndex ? index : DataManager::ColumnPtr::create(*index + 0.01 * i);
        data->registerTimeSeries(TimeSeriesData::tsInput,
                                 DataManager::ChannelPtr::create(channelName(i), TimeSeriesData::tsInput, time, values),
                                 true);
    }
}

// The same columns with the h5 layer alone: data, flag and properties, "_time" off the index time.
void writeBare(const QString &path)
{
    DataManager *data = Session().data();
    // Declared before the file, so it is released after it: every h5 call in this function, the
    // final close included, happens under the lock.
    h5::Lock lock;
    h5::File file(path, h5::File::Truncate);
    {
        // The inner scope releases the groups and data sets before file.close(), since HDF5 keeps
        // a file open for as long as objects in it are open.
        h5::Group inputs = file.createGroup(QStringLiteral("Inputs"));
        QStringList names;
        for (const auto &channel : data->timeSeriesList(TimeSeriesData::tsInput, QVariantMap())) {
            // Left out of the name list as well as of the data, so the readers, which go by that
            // list, never ask for it.
            if (channel->name() == QLatin1String("TotalBeam"))
                continue;
            h5::DataSet set = inputs.createDataSet(channel->name(), channel->data()->memptr(), channel->data()->n_elem);
            // Compares pointers, not samples: a column with equal times in another allocation
            // would still get its own "_time" data set.
            const bool onIndex = channel->time() == data->indexTime();
            set.writeAttribute(QStringLiteral("UsesIndexTime"), std::int32_t(onIndex));
            set.writeAttribute(QStringLiteral("Properties"), QStringLiteral("{}"));
            if (!onIndex)
                inputs.createDataSet(channel->name() + QStringLiteral("_time"), channel->time()->memptr(),
                                     channel->time()->n_elem);
            names << channel->name();
        }
        // BM_ReadColumnsBare splits at the same semicolon, so a channel name must not contain one.
        inputs.writeAttribute(QStringLiteral("Names"), names.join(QLatin1Char(';')));
        file.createGroup(QStringLiteral("Special"))
            .createDataSet(QStringLiteral("IndexTime"), data->indexTime()->memptr(), data->indexTime()->n_elem);
    }
    file.close();
}

void BM_SaveSession(benchmark::State &state)
{
    fillSession();
    QTemporaryDir dir;
    HDFSessionExporter writer;
    // The name stays the same for all iterations, so from the second one on a save meets the file
    // of the save before.
    writer.setFileName(dir.filePath(QStringLiteral("bench.mi4")));
    for (auto _ : state)
        writer.exportData();
}

void BM_WriteColumnsBare(benchmark::State &state)
{
    fillSession();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bare.h5"));
    for (auto _ : state)
        writeBare(path);
}

void BM_ReadChannelGroup(benchmark::State &state)
{
    fillSession();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bare.h5"));
    writeBare(path);
    // A manager apart from the session's, so that resetting it leaves the channels of fillSession
    // in place for the other benchmarks.
    DataManager target;
    for (auto _ : state) {
        // As the restore does first: the previous channels go before the new ones are read.
        target.reset();
        h5::Lock lock;
        const h5::File file(path, h5::File::ReadOnly);
        const h5::Group inputs = file.getGroup(QStringLiteral("Inputs"));
        const QString names = inputs.getAttribute(QStringLiteral("Names")).readString();
        // The index is read first and its bounds are handed on with it, because the reader needs
        // both for the channels that have no time column of their own.
        ColumnBounds indexBounds(ColumnBounds::TimeValues);
        const auto index = ChannelGroupReader::readColumn(
            file.getGroup(QStringLiteral("Special")).getDataSet(QStringLiteral("IndexTime")), indexBounds);
        ChannelGroupReader(&target, index, indexBounds).read(inputs, TimeSeriesData::tsInput, names);
    }
}

void BM_ReadColumnsBare(benchmark::State &state)
{
    fillSession();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bare.h5"));
    writeBare(path);
    for (auto _ : state) {
        h5::Lock lock;
        const h5::File file(path, h5::File::ReadOnly);
        const h5::Group inputs = file.getGroup(QStringLiteral("Inputs"));
        const QStringList names = inputs.getAttribute(QStringLiteral("Names")).readString().split(QLatin1Char(';'));
        // The memory is left uninitialised because readDoubles fills all of it; zeroing would add
        // a pass to the baseline. The length is taken from s_points, not from the file, so it must
        // match what fillSession registered.
        auto index = DataManager::ColumnPtr::create(s_points, arma::fill::none);
        file.getGroup(QStringLiteral("Special"))
            .getDataSet(QStringLiteral("IndexTime"))
            .readDoubles(index->memptr(), s_points);
        // A channel needs its bounds: each column read is scanned once, as the reader scans it.
        ColumnBounds indexBounds(ColumnBounds::TimeValues);
        indexBounds.add(index->memptr(), index->n_elem);
        QList<DataManager::ColumnPtr> columns;
        std::vector<ColumnBounds> bounds;
        for (const QString &name : names) {
            const h5::DataSet set = inputs.getDataSet(name);
            auto column = DataManager::ColumnPtr::create(s_points, arma::fill::none);
            set.readDoubles(column->memptr(), s_points);
            // Data and time columns each get their own entry, so a pass ends with 25 + 5 = 30
            // bounds, besides those of the index.
            bounds.emplace_back(ColumnBounds::DataValues);
            bounds.back().add(column->memptr(), column->n_elem);
            // Kept until the end of the iteration, so all columns are in memory together as in a
            // loaded session. They are freed inside the timed loop, the counterpart of the reset()
            // in BM_ReadChannelGroup.
            columns << column;
            if (set.getAttribute(QStringLiteral("UsesIndexTime")).readInt() == 0) {
                auto time = DataManager::ColumnPtr::create(s_points, arma::fill::none);
                inputs.getDataSet(name + QStringLiteral("_time")).readDoubles(time->memptr(), s_points);
                bounds.emplace_back(ColumnBounds::TimeValues);
                bounds.back().add(time->memptr(), time->n_elem);
                columns << time;
            }
        }
        benchmark::DoNotOptimize(columns);
        benchmark::DoNotOptimize(bounds.data());
    }
}

} // namespace

MIRELO_BENCHMARK(BM_SaveSession)->Unit(benchmark::kMillisecond);
// The digest a session file carries: SHA-256 of every byte after the 512-byte user block, read back
// from the file as the writer does.
QByteArray sha256AfterUserBlock(const QString &path)
{
    QFile file(path);
    // A file that can't be opened or positioned gives an empty array, not the digest of no data.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(512))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads from the current position to the end of the device, so the seek above is what excludes
    // the user block.
    hash.addData(&file);
    return hash.result();
}

// The bare write into a new file, its digest, and the rename over the previous one, as the writer's
// safe save does.
void BM_WriteColumnsBareReplacing(benchmark::State &state)
{
    fillSession();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bare.h5"));
    const QString fresh = dir.filePath(QStringLiteral("fresh.h5"));
    for (auto _ : state) {
        // The rename below takes the fresh name away, so this creates a new file each time.
        // writeBare has closed it on return, so the digest is computed from the complete file.
        writeBare(fresh);
        benchmark::DoNotOptimize(sha256AfterUserBlock(fresh));
        // Both names are in one directory and thus on one file system, where a rename replaces the
        // target without copying data. In the first iteration there is no target yet.
        std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData());
    }
}

// The digest alone, of a file of the session's size: the part of a save that the format adds.
void BM_Sha256OfTheFile(benchmark::State &state)
{
    fillSession();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bare.h5"));
    // Written once outside the loop; only opening, reading and hashing are timed.
    writeBare(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(sha256AfterUserBlock(path));
}

MIRELO_BENCHMARK(BM_WriteColumnsBare)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK(BM_WriteColumnsBareReplacing)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK_ONCE(BM_Sha256OfTheFile)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK(BM_ReadChannelGroup)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK(BM_ReadColumnsBare)->Unit(benchmark::kMillisecond);
