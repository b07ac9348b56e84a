// Reading a 200,000-line laser log into its samples against parsing the same file alone with the
// CSV table reader (the least any reader of it does). Both read the file from the page cache.
#include "import/laserlogfilereader.h"
#include "tabular/csvdocument.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Must be a multiple of 100 for the last sample to be complete; it is also the item count of both
// benchmarks.
constexpr int s_lines = 200000;

// A log of 2,000 samples of 100 lines each (laser on for 98 of them).
const QString &logPath()
{
    // Declared before the path and made once, so the file is shared by both benchmarks and removed
    // at exit.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bench.log.csv"));
        QFile file(p);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write("Timestamp,Sequence Number,SubPoint Number,Vertex Number,Comment,X(um),Y(um),Intended X(um),"
                   "Intended Y(um),Scan Velocity (um/s),Laser State,Laser Rep. Rate (Hz),Spot Type,Spot Size (um),"
                   "Angle\n");
        const QDateTime start(QDate(2021, 3, 2), QTime(9, 0));
        QByteArray chunk;
        // Lines are 250 ms apart, so the log runs from 9:00 to 22:53:19.750 and stays within one
        // day.
        for (int i = 0; i < s_lines; ++i) {
            const int k = i % 100;
            const QByteArray name = k == 0 ? "Sample_" + QByteArray::number(i / 100) : QByteArray();
            const char *state = (k == 0 || k == 99) ? "Off" : "On";
            chunk += start.addMSecs(qint64(i) * 250).toString(QStringLiteral("yyyy-MM-dd H:mm:ss.zzz")).toUtf8() +
                     ",1,1,3," + name + "," + QByteArray::number(1000 + k) + ",500,0,0,10," + state +
                     ",20,Circle,50x50,0\n";
            // Written in pieces of about 1 MiB to keep the buffer small; the rest follows after
            // the loop.
            if (chunk.size() > (1 << 20)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk);
        return p;
    }();
    return path;
}

void BM_ReadLaserLog(benchmark::State &state)
{
    // Fetched before the loop, so writing the log isn't timed.
    const QString &path = logPath();
    NameMatching matching;
    matching.materials = QStringList{QStringLiteral("NIST610"), QStringLiteral("NIST612"), QStringLiteral("BCR2G")};
    for (auto _ : state) {
        const LogFileRecord file = readLaserLogFile(path, matching);
        benchmark::DoNotOptimize(file.samples.size());
    }
    state.SetItemsProcessed(state.iterations() * s_lines);
}
BENCHMARK(BM_ReadLaserLog)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(3.0);

void BM_CsvParseOnly(benchmark::State &state)
{
    const QString &path = logPath();
    for (auto _ : state) {
        // Constructed anew in each pass, so parsing and freeing the table are both measured.
        const CsvDocument document(path);
        benchmark::DoNotOptimize(document.rowCount());
    }
    // The same count as in BM_ReadLaserLog, so the two rates compare directly as lines per second.
    state.SetItemsProcessed(state.iterations() * s_lines);
}
BENCHMARK(BM_CsvParseOnly)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
