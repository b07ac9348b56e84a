// Reading speed of the Agilent import against the bare file read and a bare number parse, on a
// 100 MB export made of a real export's header and its rows repeated with rising times.
#include "agilentimporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bareparse.h"
#include "benchrule.h"

#include <vector>

namespace {

// Decimal megabytes. The size is checked only between whole blocks of repeated rows, so the file
// ends at the first full block that reaches or passes this value.
constexpr qint64 s_targetBytes = 100LL * 1000 * 1000;

// Built once, through largeExport(), and shared by the three benchmarks. The temporary folder owns
// the generated file, so path is usable only as long as this object lives.
struct Export
{
    QTemporaryDir dir;
    QString path;
    // Empty means the export was written and imported in full; ready() tests it before each
    // benchmark.
    QString error;

    Export()
    {
        // QCoreApplication keeps a reference to argc and the argv pointers, so they are static
        // like the application itself.
        static int argc = 1;
        static char name[] = "bench_agilentimport";
        static char *argv[] = {name, nullptr};
        // Settings of a folder of the benchmark's own, never the user's.
        qputenv("HOME", QFile::encodeName(dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral(".config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral(".local/share"))));
        QStandardPaths::setTestModeEnabled(true);
        // A default QSettings object finds its file through these two names, so they are set
        // before the value is stored below.
        QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
        QCoreApplication::setApplicationName(QStringLiteral("bench_agilentimport"));
        static QCoreApplication app(argc, argv);
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));

        QFile source(QStringLiteral(MIRELO_AGILENT_EXPORT));
        if (!source.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("The export %1 is not there.").arg(source.fileName());
            return;
        }
        const QList<QByteArray> lines = source.readAll().split('\n');
        QByteArray header;
        for (int i = 0; i < 4 && i < lines.size(); ++i)
            header += lines.at(i) + '\n';
        // Each row is kept from its first comma on, so that a new time can be put in front.
        // Reading stops at the first line that does not begin with a number and a comma, such as
        // the empty piece after the last newline.
        QList<QByteArray> rows;
        double period = 0.0;
        for (int i = 4; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int comma = line.indexOf(',');
            bool ok = false;
            const double time = line.left(comma).toDouble(&ok);
            if (!ok || comma < 0)
                break;
            rows << line.mid(comma);
            period = time;
        }
        period += 0.5;

        path = dir.filePath(QStringLiteral("large.csv"));
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(header);
        QByteArray block;
        for (int repeat = 0; out.size() < s_targetBytes; ++repeat) {
            block.clear();
            for (int i = 0; i < rows.size(); ++i) {
                // Spreads the rows evenly over one period. With 3 rows ending at 1.5 the period is
                // 2.0 and the step 0.5: the first block gets 0.5, 1.0, 1.5 and the next 2.5, 3.0,
                // 3.5, so times also rise from block to block. Three decimals are written, so much
                // smaller steps than 0.001 would print as equal times.
                const double time = repeat * period + (i + 1) * (period / (rows.size() + 1));
                block += QByteArray::number(time, 'f', 3) + rows.at(i) + "\r\n";
            }
            out.write(block);
        }
        out.close();

        // The import must read the whole export, or its time means nothing.
        AgilentImporter importer;
        importer.setFileName(path);
        qulonglong points = 0;
        // The count stays 0 if the signal does not arrive during the import, and the check below
        // then reports it as an error.
        QObject::connect(&importer, &AbstractImporter::time,
                         [&points](const QSharedPointer<arma::vec> &time) { points = time->n_elem; });
        importer.importData(false);
        if (points < 1000000)
            error = QStringLiteral("The import of the large export read %1 points.").arg(points);
    }
};

// The first call writes and imports the large file, which is slow. Each benchmark calls ready()
// before its loop, so this work is never timed.
Export &largeExport()
{
    static Export e;
    return e;
}

bool ready(benchmark::State &state)
{
    if (!largeExport().error.isEmpty()) {
        state.SkipWithError(largeExport().error.toUtf8().constData());
        return false;
    }
    return true;
}

void agilent_a_readAll(benchmark::State &state)
{
    if (!ready(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(bareparse::readAll(largeExport().path).size());
    state.SetBytesProcessed(state.iterations() * QFile(largeExport().path).size());
}

// Reads the file again in each iteration, so the difference to the bare read is the cost of the
// parse.
void agilent_b_fromChars(benchmark::State &state)
{
    if (!ready(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(bareparse::parseFields(bareparse::readAll(largeExport().path)).size());
    state.SetBytesProcessed(state.iterations() * QFile(largeExport().path).size());
}

void agilent_c_importData(benchmark::State &state)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        // A new importer for each iteration, so none starts with what an earlier import left in
        // the object; building and destroying it is part of the time.
        AgilentImporter importer;
        importer.setFileName(largeExport().path);
        importer.importData(false);
    }
    state.SetBytesProcessed(state.iterations() * QFile(largeExport().path).size());
}

} // namespace

MIRELO_BENCHMARK(agilent_a_readAll)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK(agilent_b_fromChars)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK(agilent_c_importData)->Unit(benchmark::kMillisecond);
