// Reading speed of the text importers against the bare file read and a bare number parse.
#include "elementreader.h"
#include "icapreader.h"
#include "nuplasmareader.h"
#include "plugins/abstractimporter.h"
#include "xseriesreader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bareparse.h"
#include "benchrule.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

// A value takes at most 10 characters and a comma, so a row is about 340 bytes and a file of the
// target size has roughly 300000 rows.
constexpr int s_channels = 30;
constexpr qint64 s_targetBytes = 100LL * 1024 * 1024;

// The least that the readers need as their importer: it carries the file name and hands itself to
// the reader chosen by the kind, so that parsing is timed through the same entry points as a real
// import.
class BenchImporter : public AbstractImporter
{
public:
    // The registrations at the end pass these values as the numbers 0 to 3. Reordering them would
    // leave the benchmark labels naming the wrong format.
    enum Kind { ICAP, XSeries, NuPlasma, Element };
    explicit BenchImporter(Kind kind) : AbstractImporter(QStringLiteral("bench")), m_kind(kind) {}
    bool correctFormat() override { return true; }
    QString fileExtensions() override { return QStringLiteral(".csv"); }
    // The reader is a temporary that lives for one statement, so nothing of it carries over to the
    // next import. Element is the fallback for any value not tested before it.
    void importData(bool addToSession) override
    {
        if (m_kind == ICAP)
            ICAPReader(this, nullptr).importData(addToSession, QString(), QStringLiteral("bench"));
        else if (m_kind == XSeries)
            XSeriesReader(this, nullptr).importData(addToSession, QStringLiteral("bench"));
        else if (m_kind == NuPlasma)
            NuPlasmaReader(this, nullptr).importData(addToSession, QStringLiteral("bench"));
        else
            ElementReader(this, nullptr).importData(addToSession, QStringLiteral("bench"));
    }

private:
    Kind m_kind;
};

// One line of a time with 4 decimals and 30 values with 3. It ends in a bare newline, the only one
// in it, so callers that need CRLF can replace it.
QByteArray row(std::mt19937 &random, double time)
{
    QByteArray line = QByteArray::number(time, 'f', 4);
    std::uniform_real_distribution<double> counts(0.0, 999999.0);
    for (int c = 0; c < s_channels; ++c)
        line += ',' + QByteArray::number(counts(random), 'f', 3);
    return line + '\n';
}

// Starts with a comma, so it can follow the title of the first column directly. The names run from
// 7Li to 36Li and are all different.
QByteArray headerNames()
{
    QByteArray header;
    for (int c = 0; c < s_channels; ++c)
        header += ',' + QByteArray::number(c + 7) + "Li";
    return header;
}

// Writes one synthetic file per format, each about 100 MiB. Rows are added until the size reaches
// the target, so a file exceeds it by less than one row.
struct Files
{
    QTemporaryDir dir;
    QString icap;
    QString xseries;
    QString nuplasma;
    QString element;

    Files()
    {
        // QCoreApplication keeps references to argc and argv, so they must live as long as it
        // does; being static, all of them outlast this constructor.
        static int argc = 1;
        static char name[] = "bench_textimport";
        static char *argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        // The fixed seed gives the same numbers on every run. The four files draw from one
        // generator in turn, so changing the size or order of one changes the contents of those
        // after it.
        std::mt19937 random(7);
        icap = dir.filePath(QStringLiteral("icap.csv"));
        QFile a(icap);
        a.open(QIODevice::WriteOnly);
        QByteArray head =
            "Sample 1:03/15/2019 10:22:33 AM\r\nConfiguration:Machine=iCAP Q\r\nTime" + headerNames() + "\r\nInfo";
        // One field per channel, so the Info line has as many columns as the line of names above
        // it. The semicolon separates the two settings within a field.
        for (int c = 0; c < s_channels; ++c)
            head += ",dwell time=0.0100;xcal factor=1.0000";
        a.write(head + "\r\n");
        for (int i = 0; a.size() < s_targetBytes; ++i)
            a.write(row(random, i * 0.01).replace("\n", "\r\n"));
        a.close();

        xseries = dir.filePath(QStringLiteral("xseries.csv"));
        QFile b(xseries);
        b.open(QIODevice::WriteOnly);
        b.write("Time" + headerNames() + "\n");
        // The size limit is cumulative: run 0 stops at one third of the target, run 1 at two
        // thirds and run 2 at the whole. Times start again from 0 in each run.
        for (int run = 0; run < 3; ++run) {
            b.write(",Run" + QByteArray::number(run) + "    (Run: " + QByteArray::number(run + 1) +
                    ")    15/03/2009 1" + QByteArray::number(run) + ":22:33 AM\n");
            for (int i = 0; b.size() < s_targetBytes * (run + 1) / 3; ++i)
                b.write(row(random, i * 10.0));
            // The line of commas separates runs, so none follows the last one.
            if (run < 2)
                b.write(",,,,\n");
        }
        b.close();

        nuplasma = dir.filePath(QStringLiteral("nuplasma.csv"));
        QFile n(nuplasma);
        n.open(QIODevice::WriteOnly);
        QByteArray nuHead = "Nu Plasma export\r\nAnalysis Information\r\n====================\r\nDate,05/03/2019\r\n"
                            "Start Time,14:07:35\r\n\r\nCycle,Time Stamp";
        // The prefix repeats every ten channels, but the number after it does not: channel 12
        // becomes "C2 - 212.0", so the whole names are distinct.
        for (int c = 0; c < s_channels; ++c)
            nuHead += ",C" + QByteArray::number(c % 10) + " - " + QByteArray::number(200 + c) + ".0";
        n.write(nuHead + "\r\n");
        // This format has a cycle column before the time, counted from 1, so it is put in front of
        // the row that starts with the time.
        for (int i = 0; n.size() < s_targetBytes; ++i)
            n.write(QByteArray::number(i + 1) + "," + row(random, i * 0.2).replace("\n", "\r\n"));
        n.close();

        element = dir.filePath(QStringLiteral("run.FIN2"));
        QFile e(element);
        e.open(QIODevice::WriteOnly);
        QByteArray elementHead = "Finnigan MAT ELEMENT Raw Data\r\nMarch 05, 2015 9:03:07\r\nMethod: a.FIN\r\nTime";
        for (int c = 0; c < s_channels; ++c)
            elementHead += ",Li" + QByteArray::number(c + 1);
        e.write(elementHead + "\r\n");
        for (int i = 0; e.size() < s_targetBytes; ++i)
            e.write(row(random, 0.5 + i * 0.2).replace("\n", "\r\n"));
        e.close();
    }
};

// The first call writes all four files, even if only one format is run. The benchmarks call it
// while choosing their path, before the timed loop.
Files &files()
{
    static Files f;
    return f;
}

// The lower bound for an import: the bytes are read and only their count is used.
void benchRead(benchmark::State &state, int kindNumber)
{
    const auto kind = BenchImporter::Kind(kindNumber);
    const QString path = kind == BenchImporter::ICAP       ? files().icap
                         : kind == BenchImporter::XSeries  ? files().xseries
                         : kind == BenchImporter::NuPlasma ? files().nuplasma
                                                           : files().element;
    for (auto _ : state)
        benchmark::DoNotOptimize(bareparse::readAll(path).size());
    // Bytes are counted from the size on disk, in the same way in all three functions, so their
    // throughputs can be compared directly for one format.
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

// The read is part of each iteration, so the cost of parsing alone is the difference from
// benchRead on the same file.
void benchReadAndParse(benchmark::State &state, int kindNumber)
{
    const auto kind = BenchImporter::Kind(kindNumber);
    const QString path = kind == BenchImporter::ICAP       ? files().icap
                         : kind == BenchImporter::XSeries  ? files().xseries
                         : kind == BenchImporter::NuPlasma ? files().nuplasma
                                                           : files().element;
    for (auto _ : state)
        benchmark::DoNotOptimize(bareparse::parseFields(bareparse::readAll(path)).size());
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

void benchImport(benchmark::State &state, int kindNumber)
{
    const auto kind = BenchImporter::Kind(kindNumber);
    const QString path = kind == BenchImporter::ICAP       ? files().icap
                         : kind == BenchImporter::XSeries  ? files().xseries
                         : kind == BenchImporter::NuPlasma ? files().nuplasma
                                                           : files().element;
    for (auto _ : state) {
        // Made anew for each iteration, so no importer state passes from one import to the next;
        // its construction is timed too.
        BenchImporter importer(kind);
        importer.setFileName(path);
        importer.importData(false);
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

} // namespace

// The last argument is the BenchImporter::Kind as a number, and must agree with the format in the
// label. The letters a, b and c mark the three stages: read, read and parse, full import.
MIRELO_BENCHMARK_CAPTURE(benchRead, icap_a_readAll, 0)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK_CAPTURE(benchReadAndParse, icap_b_fromChars, 0)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK_CAPTURE(benchImport, icap_c_importData, 0)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK_CAPTURE(benchRead, xseries_a_readAll, 1)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK_CAPTURE(benchReadAndParse, xseries_b_fromChars, 1)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK_CAPTURE(benchImport, xseries_c_importData, 1)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK_CAPTURE(benchRead, nuplasma_a_readAll, 2)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK_CAPTURE(benchReadAndParse, nuplasma_b_fromChars, 2)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK_CAPTURE(benchImport, nuplasma_c_importData, 2)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK_CAPTURE(benchRead, element_a_readAll, 3)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK_CAPTURE(benchReadAndParse, element_b_fromChars, 3)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK_CAPTURE(benchImport, element_c_importData, 3)->Unit(benchmark::kMillisecond);
