/*
 * Exports a small made-up session through the exporter plugins, reads the written files back as
 * tables of cells and compares them with known texts and numbers. Before each test, init() empties
 * the settings and rebuilds the session; the test then chooses options, runExporter() carries one
 * export through to its end, and the readback functions load what was written. Session, plugins,
 * settings and log are global and shared by the tests, so whatever a test changes in the session
 * has to be undone by the rebuild. The output folder lives as long as the test object, which is
 * why the tests use different file names.
 */
#include "celltexts.h"
#include "exportreadback.h"
#include "testregistry.h"

#include "channels/timeseriesdata.h"
#include "log/log.h"
#include "plugins/abstractexporter.h"
#include "plugins/pluginmanager.h"
#include "records/laserlogsample.h"
#include "records/mirelosamplemetadata.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "tabular/csvdocument.h"
#include "tabular/xlsxdocument.h"
#include "tabular/xlsxworksheet.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

using Table = QVector<QVector<QVariant>>;

// Base of every time here, in seconds. It is a whole number, so adding whole offsets and
// converting to milliseconds stay exact.
const double s_epoch = 1.6e9;

// Registers a channel with one step: points 0 to 49 hold the lower value, points 50 to 99 the
// upper one. The returned pointer is the registered object itself, so it can serve to look up a
// result.
QSharedPointer<TimeSeriesData> addChannel(TimeSeriesData::TimeSeriesType type, const QString &name, double below,
                                          double above)
{
    // regspace includes both ends, so offsets 0 to 99 make 100 times, as many as there are data
    // points. The two lengths must be changed together.
    auto time = QSharedPointer<arma::vec>::create(arma::regspace(s_epoch, s_epoch + 99.0));
    auto data = QSharedPointer<arma::vec>::create(100);
    data->head(50).fill(below);
    data->tail(50).fill(above);
    auto channel = QSharedPointer<TimeSeriesData>::create(name, type, time, data);
    Session().data()->registerTimeSeries(type, channel, false);
    return channel;
}

// The selection covers 10 s from start, counted from s_epoch. The starts used here (0, 10, 60, 80)
// keep each selection clear of the step at 50 s, so its points are constant and its standard
// deviation is 0. Knowing its group does not put a selection into it; addSelection does.
QSharedPointer<Selection> addSelection(const QSharedPointer<SelectionGroup> &group, double start, const QString &name)
{
    auto selection = QSharedPointer<Selection>::create(group, s_epoch + start, s_epoch + start + 10.0, false);
    selection->setName(name);
    group->addSelection(selection);
    return selection;
}

// Channels that are 5 (50 for the output) before 50 s and 7 (70) after; a baseline, a glass selection
// before 50 s and two sample selections after, the later one named first; a Longerich limit of 60 ppm on the
// glass (the others' limits are infinite: no sensitivity is known).
void buildSession()
{
    // Data and results are both emptied first, because the session is one object that outlives a
    // test, and names, links and limits set by an earlier test must not show up in the next.
    DataManager *data = Session().data();
    data->reset();
    Session().results()->clear();
    addChannel(TimeSeriesData::tsInput, QStringLiteral("Sr88"), 5.0, 7.0);
    addChannel(TimeSeriesData::tsIntermediate, QStringLiteral("Sr88"), 5.0, 7.0);
    const auto output = addChannel(TimeSeriesData::tsOutput, QStringLiteral("Sr88_ppm"), 50.0, 70.0);
    const auto gas = data->createSelectionGroup(QStringLiteral("Gas"), SelectionGroup::sgBaseline);
    const auto glass = data->createSelectionGroup(QStringLiteral("Glass"), SelectionGroup::sgReferenceMaterial);
    const auto zircon = data->createSelectionGroup(QStringLiteral("Zircon"), SelectionGroup::sgSample);
    addSelection(gas, 0.0, QStringLiteral("b1"));
    const auto g1 = addSelection(glass, 10.0, QStringLiteral("g1"));
    g1->setComment(QStringLiteral("first glass"));
    addSelection(zircon, 60.0, QStringLiteral("z2"));
    addSelection(zircon, 80.0, QStringLiteral("a1"));
    // The limit lies between the output's two levels: 60 is above the 50 of g1, so masking has a
    // value to hide.
    Session().results()->result_ptr(g1, output)->setLOD_Longerich(60.0);
}

// Only the options differ between runs; name, times and count are fixed fillers.
ExportConfig configWith(const QVariantMap &options)
{
    return ExportConfig(QStringLiteral("test"), QDateTime::currentDateTime(), QDateTime::currentDateTime(), 1, options);
}

// The outcome of one export. The signals are counted rather than noted as a flag, so that a second
// finished() is noticed as well as an absent one.
struct Run
{
    bool failed = false;
    int finished = 0;
};

// Runs one export from start to end. File name and configuration are set before the start, and
// failed() is read only after the wait, when the asynchronous work is over. If no exporter has the
// given name, the result is failed with a count of -1, which counting signals cannot produce.
Run runExporter(const QString &name, const QString &fileName, const QVariantMap &options)
{
    std::unique_ptr<AbstractExporter> exporter(Plugins().createExporter(name));
    if (!exporter)
        return Run{true, -1};
    Run run;
    // Connected before the export starts, so that an early signal is counted too. Without a
    // receiver object the lambda is called directly by the emitting thread, so the count needs no
    // running event loop.
    QObject::connect(exporter.get(), &AbstractExporter::finished, [&run] { ++run.finished; });
    exporter->setFileName(fileName);
    exporter->setConfig(configWith(options));
    exporter->exportDataAsync();
    exporter->waitForFinished();
    run.failed = exporter->failed();
    // Puts the reason into the test output. The count is checked first because an empty log has no
    // last entry to index.
    if (run.failed && MiLog().messageCount() > 0)
        qInfo().noquote() << "export failed:" << MiLog().entryAt(MiLog().messageCount() - 1)->message();
    return run;
}

// The tolerance is relative for large numbers and absolute for small ones: 7e-11 around 70, but
// 1e-12 around 0, where a relative one would shrink to nothing. NaN on either side gives false,
// and so do two equal infinities, since their difference is NaN; callers deal with such values
// beforehand.
bool close(double a, double b)
{
    return std::fabs(a - b) <= 1e-12 * std::fmax(1.0, std::fabs(b));
}

// Lets the test rows list their options in braces. An option that is not listed is absent from the
// map, not false, and a repeated key keeps its last value.
QVariantMap optionMap(std::initializer_list<std::pair<const char *, QVariant>> entries)
{
    QVariantMap map;
    for (const auto &entry : entries)
        map.insert(QLatin1String(entry.first), entry.second);
    return map;
}

} // namespace

// QtTest pairs each test with the function of the same name ending in _data and runs it once per
// row, calling init() before each row.
class TestResultExporters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, ahead of all tests; createExporter() is asked for exporters by name afterwards.
    void initTestCase() { Plugins().findPlugins(); }

    void init()
    {
        // Stored settings would otherwise carry over from earlier tests or runs and could change
        // what is exported.
        QSettings().clear();
        buildSession();
        // Without this check, a temporary folder that could not be created would look like a
        // failure of the exporter.
        QVERIFY(m_folder.isValid());
    }

    // Both formats hold the results manager's figures, which are the channels' known means.
    void valuesOfTheResultsManager_data()
    {
        // The file's extension also decides how the test reads the table back and which text it
        // expects for NaN.
        QTest::addColumn<QString>("exporter");
        QTest::addColumn<QString>("file");
        QTest::newRow("workbook") << "ExcelExporter"
                                  << "results.xlsx";
        QTest::newRow("text") << "TextExporter"
                              << "results.csv";
    }

    // Checks header, row order and cells in turn. Each cell is compared with the results manager,
    // and a few also with fixed numbers, so that a wrong figure in the manager itself does not
    // pass just because the exporter repeats it.
    void valuesOfTheResultsManager()
    {
        QFETCH(QString, exporter);
        QFETCH(QString, file);
        const QString path = m_folder.filePath(file);
        const Run run = runExporter(exporter, path,
                                    optionMap({{"stats", true},
                                               {"mean", true},
                                               {"sd", true},
                                               {"se", true},
                                               {"points", true},
                                               {"sorting", "by group then time"}}));
        QVERIFY(!run.failed);
        QCOMPARE(run.finished, 1);

        const bool text = file.endsWith(QLatin1String("csv"));
        // The text exporter writes one file per table and puts the table's kind before the
        // extension, so results.csv becomes results_results.csv. The workbook keeps the given
        // name.
        const Table table =
            text ? readback::csv(m_folder.filePath(QStringLiteral("results_results.csv"))) : readback::sheet(path);
        // Two columns for the selection and four for each of three channels, 14 in all. The type
        // stands in brackets where two exported channels share a name, as the input and the
        // intermediate Sr88 do; Sr88_ppm needs none.
        QStringList header{"Group", "Selection"};
        for (const char *channel : {"Sr88 (Input)", "Sr88 (Intermediate)", "Sr88_ppm"})
            for (const char *suffix : {"", " 2SD", " 2SE", " N"})
                header << QLatin1String(channel) + QLatin1String(suffix);
        // value(0) gives an empty row for an empty table, so the comparison fails instead of the
        // index running out of range.
        QCOMPARE(texts(table.value(0)), header);
        // The header and four selections. This has to hold before the loop below uses at(i + 1).
        QCOMPARE(table.size(), 5);

        // Group name order, then time: Gas, Glass, Zircon z2 before a1.
        const QStringList order{"Gas/b1", "Glass/g1", "Zircon/z2", "Zircon/a1"};
        // Input means in row order: b1 and g1 lie before the step, z2 and a1 after it.
        const QList<double> means{5.0, 5.0, 7.0, 7.0};
        // The columns are matched to this list by position, so its order has to be that of the
        // header: input, intermediate, output.
        const auto channels = Session().data()->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap());
        for (int i = 0; i < order.size(); ++i) {
            const QVector<QVariant> &row = table.at(i + 1);
            QCOMPARE(row.at(0).toString() + QLatin1Char('/') + row.at(1).toString(), order.at(i));
            // Finds the selection behind a row by its names. This works because names are unique
            // within a group; if none matches, the pointer stays null and the check after the loop
            // stops the test.
            const QSharedPointer<SelectionGroup> group = Session().data()->selectionGroup(row.at(0).toString());
            QSharedPointer<Selection> selection;
            for (const auto &s : group->selections())
                if (s->name() == row.at(1).toString())
                    selection = s;
            QVERIFY(selection);
            for (int c = 0; c < channels.size(); ++c) {
                const Result result = Session().results()->result(selection, channels.at(c));
                // Same order as the header's suffixes: mean, 2SD, 2SE, N.
                const double expected[] = {result.value(), result.uncertainty(Result::Basic, Result::AbsTwoStdDev),
                                           result.uncertainty(Result::Basic, Result::AbsTwoSE),
                                           double(result.noOfPoints())};
                for (int k = 0; k < 4; ++k) {
                    // Two leading columns, then four per channel: c = 2 and k = 1 give column 11,
                    // the 2SD of Sr88_ppm.
                    const QVariant cell = row.at(2 + 4 * c + k);
                    // NaN equals nothing, so close() would reject it even when the export is
                    // right; the cell's text is compared instead.
                    if (std::isnan(expected[k])) {
                        // Non-finite: an empty cell of the workbook, "NaN" in the csv.
                        QCOMPARE(cell.toString(), text ? QStringLiteral("NaN") : QString());
                        continue;
                    }
                    QVERIFY2(close(cell.toDouble(), expected[k]), qPrintable(QStringLiteral("%1 column %2: %3 vs %4")
                                                                                 .arg(order.at(i))
                                                                                 .arg(2 + 4 * c + k)
                                                                                 .arg(cell.toString())
                                                                                 .arg(expected[k])));
                }
            }
            const double mean = means.at(i);
            // Column 2 is the input's mean and column 10 (2 + 4 * 2) the output's, which is ten
            // times as large: 5 and 50, or 7 and 70. Column 3, the input's 2SD, is 0 because the
            // points are constant.
            QVERIFY(close(row.at(2).toDouble(), mean));
            QVERIFY(close(row.at(10).toDouble(), 10.0 * mean));
            QVERIFY(close(row.at(3).toDouble(), 0.0));
            QVERIFY(row.at(5).toInt() > 0);
        }
    }

    // What each option adds or takes away, on the text export.
    void options_data()
    {
        // Header and data rows are kept apart; each data row is written as its cells joined by
        // commas, so no expected cell may itself contain one.
        QTest::addColumn<QVariantMap>("chosen");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("rows");

        // The mean is asked for as well, to show that without "stats" it adds no column.
        QTest::newRow("statistics off: selections only")
            << optionMap({{"stats", false}, {"mean", true}}) << QStringList{"Group", "Selection"}
            << QStringList{"Gas,b1", "Glass,g1", "Zircon,z2", "Zircon,a1"};
        // "Samples;" and "Outputs;" choose by type rather than by name. Sorting by label puts a1
        // before z2, although a1 is the later selection.
        QTest::newRow("samples by label, outputs")
            << optionMap({{"stats", true},
                          {"mean", true},
                          {"groups", "Samples;"},
                          {"channels", "Outputs;"},
                          {"sorting", "by label then time"}})
            << QStringList{"Group", "Selection", "Sr88_ppm"} << QStringList{"Zircon,a1,70", "Zircon,z2,70"};
        // With "stats" on but no statistic chosen there are no channel columns. g1 runs from 10 to
        // 20 s after s_epoch; the expected times are formatted here in local time, so the row does
        // not depend on the machine's time zone.
        QTest::newRow("selection columns")
            << optionMap({{"stats", true},
                          {"groups", "Glass;"},
                          {"startTime", true},
                          {"endTime", true},
                          {"duration", true},
                          {"comment", true}})
            << QStringList{"Group", "Selection", "Start Time", "End Time", "Duration (s)", "Comment"}
            << QStringList{
                   QStringLiteral("Glass,g1,%1,%2,10,first glass")
                       .arg(QDateTime::fromMSecsSinceEpoch(qint64(s_epoch + 10.0) * 1000).toString(Qt::ISODateWithMs),
                            QDateTime::fromMSecsSinceEpoch(qint64(s_epoch + 20.0) * 1000).toString(Qt::ISODateWithMs))};
        // g1 has 50 against a limit of 60 and is replaced by the chosen text, while the limit
        // itself is still written. The zircons' infinite limits mask nothing: their 70 stays.
        QTest::newRow("limit of detection masks the value below it")
            << optionMap({{"stats", true},
                          {"mean", true},
                          {"longerich", true},
                          {"maskLODs", true},
                          {"maskLODString", "BelowLOD"},
                          {"channels", "Sr88_ppm;"},
                          {"groups", "Reference Materials;Samples;"},
                          {"sorting", "by time"}})
            << QStringList{"Group", "Selection", "Sr88_ppm", "Sr88_ppm LOD (Longerich)"}
            << QStringList{"Glass,g1,BelowLOD,60", "Zircon,z2,70,Inf", "Zircon,a1,70,Inf"};
        // Counts, ratios and ages have no limit of detection: no such column.
        QTest::newRow("limits of detection for concentrations only")
            << optionMap({{"stats", true},
                          {"mean", true},
                          {"longerich", true},
                          {"howell", true},
                          {"pettke", true},
                          {"channels", "Inputs;"},
                          {"groups", "Reference Materials;"}})
            << QStringList{"Group", "Selection", "Sr88"} << QStringList{"Glass,g1,5"};
        // Choosing kinds of 2SE replaces the plain 2SE column with one column per kind. Nothing
        // was propagated in this session, so the fallback puts the basic 2SE, 0 for constant
        // points, into the propagated column; it does not reach the column including the reference
        // material, which stays NaN.
        QTest::newRow("2SE kinds: propagated falls back to basic")
            << optionMap({{"stats", true},
                          {"se", true},
                          {"prop2SE", true},
                          {"rmInc2SE", true},
                          {"seFallback", true},
                          {"channels", "Sr88_ppm;"},
                          {"groups", "Glass;"}})
            << QStringList{"Group", "Selection", "Sr88_ppm 2SE(prop)", "Sr88_ppm 2SE(incl. RM)"}
            << QStringList{"Glass,g1,0,NaN"};
        // The same session without the fallback: the cell holds a text instead of a number.
        QTest::newRow("2SE kinds: propagated unavailable says so")
            << optionMap(
                   {{"stats", true}, {"se", true}, {"prop2SE", true}, {"channels", "Sr88_ppm;"}, {"groups", "Glass;"}})
            << QStringList{"Group", "Selection", "Sr88_ppm 2SE(prop)"} << QStringList{"Glass,g1,not propagated"};
        // options() recognises this row by its tag and links the two zircons before the export.
        // Only the linked selection remains; z2 and a1 have no rows of their own.
        QTest::newRow("linked selections' parts left out")
            << optionMap({{"stats", true},
                          {"mean", true},
                          {"excludeCompSels", true},
                          {"channels", "Sr88_ppm;"},
                          {"groups", "Zircon;"}})
            << QStringList{"Group", "Selection", "Sr88_ppm"} << QStringList{"Zircon,z2 + a1,70"};
        // The extra row follows its group's selections and bears the text "Group mean" in place of
        // a selection name. Both zircons are 70, so the mean is 70 and its 2SD is 0.
        QTest::newRow("group mean after the group")
            << optionMap({{"stats", true},
                          {"mean", true},
                          {"sd", true},
                          {"groupstats", true},
                          {"channels", "Sr88_ppm;"},
                          {"groups", "Zircon;"}})
            << QStringList{"Group", "Selection", "Sr88_ppm", "Sr88_ppm 2SD"}
            << QStringList{"Zircon,z2,70,0", "Zircon,a1,70,0", "Zircon,Group mean,70,0"};
    }

    // Exports one row's options as text and compares the whole table. The rows share one file
    // name, so each overwrites the last; checking for failure first keeps an older file from being
    // read as the new result.
    void options()
    {
        QFETCH(QVariantMap, chosen);
        QFETCH(QStringList, header);
        QFETCH(QStringList, rows);
        const QString path = m_folder.filePath(QStringLiteral("options.csv"));
        // The tag is compared as text, so it has to be changed here whenever the row is renamed;
        // otherwise the row would run with unlinked selections.
        if (QTest::currentDataTag() == QLatin1String("linked selections' parts left out"))
            linkZircons();
        QVERIFY(!runExporter(QStringLiteral("TextExporter"), path, chosen).failed);
        // The chosen name is only a stem: options_results.csv is written, not options.csv.
        QVERIFY(!QFile::exists(path));
        const Table table = readback::csv(m_folder.filePath(QStringLiteral("options_results.csv")));
        QCOMPARE(texts(table.value(0)), header);
        QStringList lines;
        for (int i = 1; i < table.size(); ++i)
            lines << texts(table.at(i)).join(QLatin1Char(','));
        QCOMPARE(lines, rows);
    }

    // Every table of both formats: a sheet per kind in the workbook, a file per kind named after the chosen
    // name in the csv, the time series one file per selection; unnamed selections named after their file
    // and ablation; laser positions and spot size where the log has them, empty elsewhere.
    void tablesOfEveryKind()
    {
        DataManager *data = Session().data();
        // The sample spans all 100 points, so the selections fall inside it and an unnamed one can
        // be named after it.
        data->appendSampleToSampleList(QSharedPointer<MireloSampleMetaData>::create(
            QStringLiteral("run.D"), s_epoch, s_epoch + 99.0, QDir(m_folder.path())));
        // From 79 to 91 s the spot encloses a1 (80 to 90 s) and touches no other selection, so
        // only a1's row may show a size and a position.
        auto spot = QSharedPointer<LaserLogSample>::create(QStringLiteral("spot 1"), s_epoch + 79.0, s_epoch + 91.0,
                                                           QDir(m_folder.path()));
        spot->setSpotWidth(50.0);
        spot->setStartX(1.5);
        spot->setStartY(-2.0);
        spot->setStartZ(0.25);
        spot->setEndX(1.5);
        spot->setEndY(-2.0);
        spot->setEndZ(0.25);
        data->appendLogSampleToLogSampleList(spot);
        const auto zircon = data->selectionGroup(QStringLiteral("Zircon"));
        // Without a name it has to appear as "run.D #1", both in the tables and as the name of its
        // time series file.
        zircon->selections().first()->setName(QString()); // z2

        // Groups and channels can be chosen by name as well as by type. Gas is left out, so b1
        // must not appear anywhere below.
        QVariantMap options = optionMap({{"groups", "Glass;Zircon;"},
                                         {"channels", "Sr88_ppm;"},
                                         {"maskLODString", "BelowLOD"},
                                         {"sorting", "by group then time"}});
        for (const char *key :
             {"stats", "timeseries", "mean", "median", "points", "se", "sd", "basic2SE", "prop2SE", "outliers",
              "longerich", "groupstats", "rmvalues", "reportRMVals", "qaqc", "log", "spotxy", "spotz", "spotsize"})
            options.insert(QLatin1String(key), true);
        // The workbook is given its extension, the text export a bare stem; the kind is then
        // appended to the stem, as in every_results.csv.
        const QString workbook = m_folder.filePath(QStringLiteral("every.xlsx"));
        QVERIFY(!runExporter(QStringLiteral("ExcelExporter"), workbook, options).failed);
        QVERIFY(
            !runExporter(QStringLiteral("TextExporter"), m_folder.filePath(QStringLiteral("every")), options).failed);

        const QStringList sheets = XlsxDocument(workbook).sheetNames();
        // The parentheses around the list are needed: the macro would otherwise take the commas
        // inside the braces as separators of its arguments.
        QCOMPARE(sheets, (QStringList{"Results", "Group statistics", "RM values", "QAQC", "Log", "Time series"}));
        for (const char *key : {"results", "groupstats", "rmvalues", "qaqc", "log"})
            QVERIFY2(QFile::exists(m_folder.filePath(QStringLiteral("every_%1.csv").arg(QLatin1String(key)))), key);
        // Sorted by name, so the expected list does not depend on the order in which the files
        // were written.
        const QStringList series =
            QDir(m_folder.filePath(QStringLiteral("every_timeseries"))).entryList(QDir::Files, QDir::Name);
        QCOMPARE(series, (QStringList{"a1.csv", "g1.csv", "run.D #1.csv"}));

        const Table results = readback::csv(m_folder.filePath(QStringLiteral("every_results.csv")));
        // Only the leading columns are compared here. The rows are g1, the Glass mean, the unnamed
        // zircon, a1 and the Zircon mean, which makes a1 row 4 in the checks that follow.
        QCOMPARE(texts(results.value(0)).mid(0, 4), (QStringList{"Group", "Selection", "Spot Size", "Spot x,y,z"}));
        QCOMPARE(texts(results.value(1)).mid(0, 4), (QStringList{"Glass", "g1", "", ""}));
        QCOMPARE(texts(results.value(2)).mid(0, 4), (QStringList{"Glass", "Group mean", "", ""}));
        QCOMPARE(texts(results.value(3)).mid(0, 4), (QStringList{"Zircon", "run.D #1", "", ""}));
        QCOMPARE(texts(results.value(4)).mid(0, 4), (QStringList{"Zircon", "a1", "50", "(1.500, -2.000, 0.250)"}));
        QCOMPARE(texts(results.value(5)).mid(0, 2), (QStringList{"Zircon", "Group mean"}));
        // The propagated 2SE: not there, and the log says why.
        const int prop = int(results.first().indexOf(QStringLiteral("Sr88_ppm 2SE(prop)")));
        // If the column were not there, indexOf would give -1 and value(-1) an empty cell, so the
        // comparison fails without a crash.
        QCOMPARE(results.value(1).value(prop).toString(), QStringLiteral("not propagated"));
        bool explained = false;
        // Column 3 of the log table holds the message; one matching row anywhere is enough.
        for (const QVector<QVariant> &row : readback::csv(m_folder.filePath(QStringLiteral("every_log.csv"))))
            explained = explained || row.value(3).toString().startsWith(QStringLiteral("2SE(prop) of Sr88_ppm"));
        QVERIFY(explained);
        // The median of constant points is the constant.
        QCOMPARE(results.value(4).value(int(results.first().indexOf(QStringLiteral("Sr88_ppm Median")))).toString(),
                 QStringLiteral("70"));
        // The same table in the workbook; its infinite limits are empty cells, "Inf" in the csv.
        const Table sheet = readback::sheet(workbook);
        // The index found in the csv is used for the workbook too, which relies on both formats
        // having the same column order.
        const int lod = int(results.first().indexOf(QStringLiteral("Sr88_ppm LOD (Longerich)")));
        QCOMPARE(results.value(4).value(lod).toString(), QStringLiteral("Inf"));
        QVERIFY(sheet.value(4).value(lod).toString().isEmpty());
        // value() also returns an empty cell for a row that does not exist, so the row counts are
        // compared as well.
        QCOMPARE(sheet.size(), results.size());
    }

    // A folder that is not there: no file, the failure told by failed() and the log, finished once.
    void missingFolder_data()
    {
        QTest::addColumn<QString>("exporter");
        QTest::newRow("workbook") << "ExcelExporter";
        QTest::newRow("text") << "TextExporter";
    }

    // The subfolder "missing" is never created, so neither format can open its file.
    void missingFolder()
    {
        QFETCH(QString, exporter);
        const QString path = m_folder.filePath(QStringLiteral("missing/results"));
        // The log is not emptied between tests; the count taken now shows whether this export
        // added an entry.
        const unsigned long logged = MiLog().messageCount();
        const Run run = runExporter(exporter, path, optionMap({{"stats", true}, {"mean", true}}));
        QVERIFY(run.failed);
        // A failed export still has to signal its end, once. The count also tells this failure
        // from an exporter that could not be created, for which it would be -1.
        QCOMPARE(run.finished, 1);
        QVERIFY(!QFile::exists(path));
        QVERIFY(MiLog().messageCount() > logged);
        // The newest entry must name the path, so that a user can tell which file was not written.
        QVERIFY(MiLog().entryAt(MiLog().messageCount() - 1)->message().contains(path));
    }

private:
    // The two zircon selections linked into one named "z2 + a1".
    static void linkZircons()
    {
        const auto zircon = Session().data()->selectionGroup(QStringLiteral("Zircon"));
        // Holds the two parts as they were before linking. The group is asked for its selections
        // again afterwards, so that the linked one is found among them.
        const auto parts = zircon->selections();
        parts.at(0)->link(parts.at(1));
        for (const auto &s : zircon->selections())
            if (s->isLinked())
                s->setName(QStringLiteral("z2 + a1"));
    }

    // Deleted with its contents when the test object is destroyed.
    QTemporaryDir m_folder;
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// here, after the class.
MIRELO_TEST(TestResultExporters)
#include "tst_resultexporters.moc"
