// Reading speed of the Neoma importer against a bare stream-reader pass over the same file.
#include "neomareader.h"
#include "plugins/abstractimporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include "benchrule.h"

namespace {

// Writes one large spreadsheet XML file and times two ways through it: a plain QXmlStreamReader
// pass that only adds up text lengths, and NeomaReader driven by a minimal importer. sheet()
// writes the file at its first call and both benchmarks read that same copy, which is removed with
// its temporary folder when the program ends. Each benchmark reports the number of data rows
// beside its time.
constexpr int s_channels = 20;
constexpr qint64 s_targetBytes = 50LL * 1024 * 1024;

// The least that gives NeomaReader an AbstractImporter to work for: correctFormat() accepts
// anything, and importData() hands on to a reader that lives for that one call.
class BenchImporter : public AbstractImporter
{
public:
    BenchImporter() : AbstractImporter(QStringLiteral("bench")) {}
    bool correctFormat() override { return true; }
    QString fileExtensions() override { return QStringLiteral(".xml"); }
    void importData(bool addToSession) override
    {
        NeomaReader(this, nullptr).importData(addToSession, QStringLiteral("bench"));
    }
};

// Columns count from 1. The text goes in unescaped, so callers must pass none of XML's special
// characters.
QByteArray cell(int column, const char *type, const QByteArray &text)
{
    return "<Cell ss:Index=\"" + QByteArray::number(column) + "\"><Data ss:Type=\"" + type + "\">" + text +
           "</Data></Cell>";
}

struct Sheet
{
    QTemporaryDir dir;
    QString path;
    int rows = 0;

    Sheet()
    {
        // Static because QCoreApplication keeps a reference to argc, and argv must stay valid as
        // long as the application object lives.
        static int argc = 1;
        static char name[] = "bench_neomaimport";
        static char *argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        path = dir.filePath(QStringLiteral("run.xml"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray head = "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
                          "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                          "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n<Worksheet><Table>\n"
                          "<Row ss:Index=\"1\">" +
                          cell(1, "String", "Sample ListIndex") + cell(2, "String", "Timestamp") +
                          cell(3, "String", "Label");
        for (int c = 0; c < s_channels; ++c)
            head += cell(4 + c, "String", "1:" + QByteArray::number(80 + c) + "SrValue");
        file.write(head + "</Row>\n");
        const QDateTime start(QDate(2019, 3, 15), QTime(10, 0));
        // About 34 k rows of 20 channels in 200 samples once the file reaches its size.
        for (rows = 0; file.size() < s_targetBytes; ++rows) {
            // Row 170, for instance, gets ss:Index 173, list index 2, label S1 and the time
            // 10:00:17.000, since 170 rows of 100 ms make one sample.
            QByteArray row =
                "<Row ss:Index=\"" + QByteArray::number(rows + 3) + "\">" +
                cell(1, "Number", QByteArray::number(rows / 170 + 1)) +
                cell(2, "DateTime", start.addMSecs(qint64(rows) * 100).toString("yyyy-MM-ddThh:mm:ss.zzz").toUtf8()) +
                cell(3, "String", "S" + QByteArray::number(rows / 170));
            // In row 100, channel 2 holds 1000.5 + 2 + 100 % 97 = 1005.500.
            for (int c = 0; c < s_channels; ++c)
                row += cell(4 + c, "Number", QByteArray::number(1000.5 + c + rows % 97, 'f', 3));
            file.write(row + "</Row>\n");
        }
        file.write("</Table></Worksheet>\n</Workbook>\n");
    }
};

Sheet &sheet()
{
    static Sheet s;
    return s;
}

void bareStreamPass(benchmark::State &state)
{
    for (auto _ : state) {
        QFile file(sheet().path);
        file.open(QIODevice::ReadOnly | QIODevice::Text);
        QXmlStreamReader xml(&file);
        qint64 characters = 0;
        while (!xml.atEnd()) {
            // name() leaves out any namespace prefix. readElementText() moves on to the end tag,
            // so the loop goes on behind the element.
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Data"))
                characters += xml.readElementText().size();
        }
        benchmark::DoNotOptimize(characters);
    }
    state.counters["rows"] = sheet().rows;
}

void neomaImport(benchmark::State &state)
{
    for (auto _ : state) {
        // A new importer for each pass, so its construction and destruction are timed as well.
        BenchImporter importer;
        importer.setFileName(sheet().path);
        importer.importData(false);
    }
    state.counters["rows"] = sheet().rows;
}

} // namespace

MIRELO_BENCHMARK(bareStreamPass)->Unit(benchmark::kMillisecond);
MIRELO_BENCHMARK(neomaImport)->Unit(benchmark::kMillisecond);
