/*
 * Reduces trace-element and U-Pb sessions, exports them through the Excel and text plug-ins, and
 * checks every table against values the test works out itself or reads from the session's results.
 * Data, selections and results live in the global Session(), so a session must be imported and its
 * scheme run before an export, and must stay loaded while the tables are checked. One helper does
 * both exports and fills a Readback with the rows seen by the project's own readers and by a
 * Python process. The checkers then walk those rows, find the selection each one names and compare
 * its cells. Where the input data are not available, the test is skipped.
 */
#include "celltexts.h"
#include "testpaths.h"
#include "testregistry.h"

#include "exportreadback.h"
#include "lodcheck.h"
#include "realdatasession.h"
#include "simulatedsession.h"
#include "zirconsession.h"

#include "channels/timeseriesstats.h"
#include "helpers/concordia.h"
#include "plugins/abstractexporter.h"
#include "plugins/pluginmanager.h"
#include "records/mirelosamplemetadata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

using readback::Rows;

namespace {

// Every option of the export form on (the statistics of every kind, both formats, all groups, the outputs).
QVariantMap everyOption()
{
    QVariantMap options;
    for (const char *key :
         {"stats",        "timeseries", "excel",        "csv",       "mean",       "median",          "points",
          "se",           "sd",         "basic2SE",     "prop2SE",   "rmInc2SE",   "seFallback",      "outliers",
          "longerich",    "howell",     "pettke",       "maskLODs",  "groupstats", "excludeCompSels", "rmvalues",
          "reportRMVals", "qaqc",       "log",          "startTime", "endTime",    "duration",        "comment",
          "spotxy",       "spotz",      "spotxyz_cols", "spotsize"})
        options.insert(QLatin1String(key), true);
    options.insert(QStringLiteral("groups"), QStringLiteral("All;"));
    options.insert(QStringLiteral("channels"), QStringLiteral("Outputs;"));
    // Masked cells of the Results sheet carry this text in place of a number; traceElements
    // searches for the same literal, so change both together.
    options.insert(QStringLiteral("maskLODString"), QStringLiteral("BelowLOD"));
    options.insert(QStringLiteral("sorting"), QStringLiteral("by group then time"));
    return options;
}

// Runs one export to its end and tells whether it worked. An unknown plug-in name gives false just
// as a failed export does. Each call makes its own exporter, so no setting carries over from one
// export to the next.
bool exportSucceeds(const QString &name, const QString &fileName, const QVariantMap &options)
{
    std::unique_ptr<AbstractExporter> exporter(Plugins().createExporter(name));
    if (!exporter)
        return false;
    exporter->setFileName(fileName);
    exporter->setConfig(
        ExportConfig(QStringLiteral("test"), QDateTime::currentDateTime(), QDateTime::currentDateTime(), 1, options));
    // The export works asynchronously, so failed() is asked only after the wait. The wait also
    // keeps the exporter alive until the work is done, since the unique_ptr destroys it on return.
    exporter->exportDataAsync();
    exporter->waitForFinished();
    return !exporter->failed();
}

// The median after rejecting points that are not strictly within 3 median absolute deviations of the first
// median (a point at the band's edge is rejected).
double medianWithMadRejection(std::vector<double> x)
{
    // Takes its vector by value, so sorting leaves the caller's order alone. An empty vector gives
    // NaN, an odd count the middle value, an even count the mean of the middle two: {1, 2, 4, 9}
    // gives 3.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n == 0 ? std::nan("") : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    };
    const double m = median(x);
    std::vector<double> deviations;
    for (double v : x)
        deviations.push_back(std::fabs(v - m));
    const double mad = median(deviations);
    // With a deviation of zero the strict comparison below would reject every point, so the first
    // median stands. The negated form also catches NaN: empty input makes both m and mad NaN and
    // returns NaN.
    if (!(mad > 1e-300))
        return m;
    std::vector<double> kept;
    // For {1, 2, 3, 4, 100} the median is 3, the deviations are 2, 1, 0, 1, 97 and their median is
    // 1. Points less than 3 away from 3 stay, 100 goes, and the result is the median of {1, 2, 3,
    // 4}, which is 2.5. A point at 6 would be rejected too.
    for (double v : x)
        if (std::fabs(v - m) < 3.0 * mad)
            kept.push_back(v);
    return median(kept);
}

// The finite points of the channel in [start, end) of the selection.
std::vector<double> pointsIn(const TimeSeriesData &channel, const Selection &selection)
{
    std::vector<double> out;
    const arma::vec &t = *channel.time();
    const arma::vec &v = *channel.data();
    // The end is excluded, so two adjoining selections do not share a point. Data are indexed by
    // the time vector's positions, so both vectors must have the same length.
    for (arma::uword i = 0; i < t.n_elem; ++i)
        if (t[i] >= selection.startTimestamp() && t[i] < selection.endTimestamp() && std::isfinite(v[i]))
            out.push_back(v[i]);
    return out;
}

// The accepted values of a material file: name -> (value, uncertainty, units).
QHash<QString, std::tuple<double, double, QString>> materialFile(const QString &name)
{
    QHash<QString, std::tuple<double, double, QString>> values;
    // An unreadable file gives an empty hash, which checkResults tests for on the accepted-value
    // lines. The adjacent string literals join before testPath sees them; the material's name must
    // equal the file's base name.
    QFile file(testPath(MIRELO_SOURCE_DIR "/resources/reference_materials/") + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return values;
    for (const QJsonValue &r :
         QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("Results")).toArray()) {
        const QJsonObject o = r.toObject();
        // A name that occurs twice keeps its last entry, and a missing number reads as 0. The size
        // of the hash is later compared with the number of rows the export lists.
        values.insert(o.value(QStringLiteral("Name")).toString(),
                      {o.value(QStringLiteral("Value")).toDouble(), o.value(QStringLiteral("Uncertainty")).toDouble(),
                       o.value(QStringLiteral("Units")).toString()});
    }
    return values;
}

// What an export of the session holds, read back three ways.
struct Readback
{
    // Filled step by step by exportAndReadBack. If a check fails on the way, the later members
    // stay empty, so a caller that goes on to index rows has to look at the test's state first.
    QString workbook;
    QString base;
    // In the order of the workbook's sheets, which is compared with the expected titles as a
    // whole.
    QStringList sheets;
    QHash<QString, Rows> sheet; // by title, our reader
    QHash<QString, Rows> text;  // by key, our reader
    QJsonObject independent;    // openpyxl and csv
};

} // namespace

// The test functions share one output folder and the global session. The helpers use QVERIFY and
// QCOMPARE, which on failure return from the helper alone: the calling test function runs on
// unless it asks QTest::currentTestFailed().
class TestExportRealData : public QObject
{
    Q_OBJECT

private:
    // Collects the exports of all test functions and is removed with the object. Each export needs
    // a name of its own, or its tables would mix with those of an earlier one. As older csv files
    // lie here too, they are looked up by name and not counted.
    QTemporaryDir m_folder;
    QTemporaryDir m_old;
    // Stays empty when the simulation in initTestCase fails; the "old" rows of
    // uPbTablesOfEachCorrection are then skipped.
    QString m_oldFolder;

    // Exports with every option into the folder, then reads every table back with both readers and checks
    // that the workbook, the csv files and the independent reading agree.
    void exportAndReadBack(const QString &name, const QList<QPair<QString, QString>> &tables, Readback &out,
                           const QVariantMap &options = everyOption())
    {
        out.workbook = m_folder.filePath(name + QStringLiteral(".xlsx"));
        out.base = m_folder.filePath(name);
        // The same options go to two separate exports, one for the workbook and one for the csv
        // files, so anything taken from the clock differs between the two.
        QVERIFY(exportSucceeds(QStringLiteral("ExcelExporter"), out.workbook, options));
        QVERIFY(exportSucceeds(QStringLiteral("TextExporter"), out.base + QStringLiteral(".csv"), options));

        out.sheets = readback::sheetNames(out.workbook);
        qInfo().noquote() << name + QStringLiteral(".xlsx sheets:") << out.sheets.join(QStringLiteral(", "));
        QStringList titles;
        for (const auto &table : tables)
            titles << table.second;
        // A list comparison: a missing, an additional or a reordered sheet fails. Callers
        // therefore give the tables in the order of the workbook.
        QCOMPARE(out.sheets, titles);
        QString error;
        out.independent = readback::independent(out.workbook, m_folder.path(), &error);
        QVERIFY2(!out.independent.isEmpty(), qPrintable(error));
        const QJsonObject sheets = out.independent.value(QStringLiteral("sheets")).toObject();
        const QJsonObject files = out.independent.value(QStringLiteral("csv")).toObject();
        // A QJsonObject sorts its keys, so the sheet order cannot be checked on this side. The
        // equal count here and the lookup of each title below together show that both readers
        // found the same sheets.
        QCOMPARE(sheets.keys().size(), titles.size());

        for (const auto &table : tables) {
            const QString &key = table.first, &title = table.second;
            const Rows ours = readback::sheet(out.workbook, title);
            QVERIFY2(!ours.isEmpty(), qPrintable(title));
            out.sheet.insert(title, ours);
            QVERIFY2(sheets.contains(title), qPrintable(title));
            // Numbers must agree to a relative 1e-15 and other cells as text. A cell that one
            // reader takes for a number and the other for text counts as a difference, so the cell
            // types are checked along with the values.
            const QString other =
                readback::independentDifference(ours, readback::rowsOf(sheets.value(title).toArray()));
            QVERIFY2(other.isEmpty(), qPrintable(title + QStringLiteral(": ") + other));
            if (key == QLatin1String("timeseries"))
                continue; // one file per selection, checked by the caller
            const QString file = name + QLatin1Char('_') + key + QStringLiteral(".csv");
            QVERIFY2(QFileInfo::exists(m_folder.filePath(file)), qPrintable(file));
            const Rows text = readback::csv(m_folder.filePath(file));
            out.text.insert(key, text);
            // The log's times are taken at each export: compare its messages only.
            if (key != QLatin1String("log")) {
                const QString differs = readback::difference(ours, text);
                QVERIFY2(differs.isEmpty(), qPrintable(file + QStringLiteral(": ") + differs));
            }
            QVERIFY2(files.contains(file), qPrintable(file));
            // Our csv reader returns text cells, so this comparison goes character by character,
            // without any numeric tolerance.
            const QString csvOther =
                readback::independentDifference(text, readback::rowsOf(files.value(file).toArray()));
            QVERIFY2(csvOther.isEmpty(), qPrintable(file + QStringLiteral(": ") + csvOther));
        }
        // Both exports had the "csv" option on. The workbook export must not leave a csv file
        // beside its workbook, such as te.xlsx.csv.
        QVERIFY(!QFileInfo::exists(out.workbook + QStringLiteral(".csv")));
    }

    // Every row of a table names its group and its selection.
    static void namesInEveryRow(const Rows &table, const QString &title)
    {
        // Row 0 is the header. The columns 0 and 1 checked here are the ones selectionOf later
        // uses to find the selection.
        for (int i = 1; i < table.size(); ++i) {
            QVERIFY2(!table.at(i).value(0).toString().isEmpty(),
                     qPrintable(QStringLiteral("%1 row %2").arg(title).arg(i)));
            QVERIFY2(!table.at(i).value(1).toString().isEmpty(),
                     qPrintable(QStringLiteral("%1 row %2").arg(title).arg(i)));
        }
    }

    // The selection a row names: by its name, else by the file and ablation number the export made.
    static QSharedPointer<Selection> selectionOf(const QString &group, const QString &label)
    {
        const auto g = Session().data()->selectionGroup(group);
        if (!g)
            return nullptr;
        // A name takes precedence over a made-up label, and the first match wins, so names have to
        // be unique within a group.
        for (const auto &s : g->selections())
            if (s->name() == label)
                return s;
        for (const auto &sample : Session().data()->samplesMetaDataList()) {
            // The number starts again for each sample and counts every selection of the group
            // whose middle lies within the sample's time span, both ends included. Named ones
            // count as well: if the first of three has a name, the next unnamed one is "#2". The
            // result depends on the order in which the group holds its selections.
            int n = 0;
            for (const auto &s : g->selections()) {
                if (s->midTimestamp() < sample->startTimestamp() || s->midTimestamp() > sample->endTimestamp())
                    continue;
                ++n;
                if (s->name().isEmpty() && QStringLiteral("%1 #%2").arg(sample->sampleName()).arg(n) == label)
                    return s;
            }
        }
        return nullptr;
    }

    // Medians against the test's own median, the group lines and the group-statistics sheet against the
    // test's mean and 2SD of the selections' results, the accepted-value lines against the material files.
    void checkResults(const Readback &r)
    {
        const Rows &results = r.sheet.value(QStringLiteral("Results"));
        namesInEveryRow(results, QStringLiteral("Results"));
        const QVector<QVariant> &header = results.first();
        const auto channels = Session().data()->timeSeriesList(TimeSeriesData::tsOutput, QVariantMap());
        int medians = 0, groupLines = 0, acceptedLines = 0, unnamed = 0;
        // Collects the selections of the rows passed so far. A "Group mean" line is checked
        // against this list, so it has to come after the rows of its group; the sorting "by group
        // then time" keeps a group's rows together.
        QHash<QString, QList<QSharedPointer<Selection>>> rowsOfGroup;
        for (int i = 1; i < results.size(); ++i) {
            const QString group = results.at(i).value(0).toString();
            const QString label = results.at(i).value(1).toString();
            if (label == QLatin1String("Group mean")) {
                ++groupLines;
                for (const auto &channel : channels) {
                    // The column with the channel's plain name holds the mean. A missing column
                    // gives -1, and value(-1) yields an invalid variant that reads as 0, so a lost
                    // column fails against any mean other than 0.
                    const int at = readback::column(results, channel->name());
                    const int sd = readback::column(results, channel->name() + QStringLiteral(" 2SD"));
                    std::vector<double> values;
                    for (const auto &s : rowsOfGroup.value(group)) {
                        // Non-finite results are left out of the expected mean, and a channel
                        // without a finite result in the group is not checked on this line.
                        const double v = Session().results()->result(s, channel).value();
                        if (std::isfinite(v))
                            values.push_back(v);
                    }
                    if (values.empty())
                        continue;
                    const arma::vec x(values);
                    QVERIFY2(readback::near(results.at(i).value(at).toDouble(), arma::mean(x), 1e-12),
                             qPrintable(group + QLatin1Char(' ') + channel->name()));
                    // arma::stddev divides by n - 1, so one value has no spread to compare. Values
                    // 1 and 3 give a mean of 2 and a 2SD of 2.83.
                    if (x.n_elem > 1)
                        QVERIFY(readback::near(results.at(i).value(sd).toDouble(), 2.0 * arma::stddev(x), 1e-9));
                }
                continue;
            }
            if (label.startsWith(QLatin1String("Accepted values"))) {
                ++acceptedLines;
                // The group's name serves as the material's name here, so an accepted-value line
                // under a group without a material file fails.
                const auto file = materialFile(group);
                QVERIFY2(!file.isEmpty(), qPrintable(group));
                for (const auto &channel : channels) {
                    const QVariant cell = results.at(i).value(readback::column(results, channel->name()));
                    if (channel->name() == QLatin1String("Final Pb206/U238"))
                        QVERIFY(readback::near(cell.toDouble(), std::get<0>(file.value(QStringLiteral("206Pb/238U"))),
                                               1e-15));
                    // Concentrations are compared only where the file gives the element in ppm; an
                    // entry in another unit would need converting first, so it is passed over.
                    const QString element = channel->property("Element").toString();
                    if (channel->name().endsWith(QLatin1String("_ppm")) && file.contains(element) &&
                        std::get<2>(file.value(element)) == QLatin1String("ppm"))
                        QVERIFY2(readback::near(cell.toDouble(), std::get<0>(file.value(element)), 1e-12),
                                 qPrintable(channel->name()));
                }
                continue;
            }
            const QSharedPointer<Selection> selection = selectionOf(group, label);
            QVERIFY2(selection, qPrintable(group + QStringLiteral(" / ") + label));
            // Counted before the baseline rows are left out, so an unnamed baseline selection
            // would count as well.
            unnamed += selection->name().isEmpty() ? 1 : 0;
            rowsOfGroup[group] << selection;
            if (selection->group()->type() == SelectionGroup::sgBaseline)
                continue;
            for (const auto &channel : channels) {
                const int at = int(header.indexOf(channel->name() + QStringLiteral(" Median")));
                // Column 0 holds the group's name, so a real median column has a positive index;
                // -1 means that the title is missing.
                QVERIFY(at > 0);
                const double expected = medianWithMadRejection(pointsIn(*channel, *selection));
                const QVariant cell = results.at(i).value(at);
                // A selection without a finite point in this channel has no median, and its cell
                // must be empty rather than 0 or "nan".
                if (!std::isfinite(expected)) {
                    QVERIFY(cell.toString().isEmpty());
                    continue;
                }
                // Used only in the failure message, to show the program's own point and outlier
                // counts beside the test's. The expected value stays independent of it.
                const TimeSeriesStats st = channel->stats(selection, TimeSeriesData::smMedianMAD3SDOutlierRejection);
                QVERIFY2(readback::near(cell.toDouble(), expected, 1e-12),
                         qPrintable(QStringLiteral("%1 %2: %3 vs %4 (%5 points here, %6 / %7 / %8 there, value %9)")
                                        .arg(label, channel->name(), cell.toString())
                                        .arg(expected, 0, 'g', 17)
                                        .arg(pointsIn(*channel, *selection).size())
                                        .arg(st.noOfPoints)
                                        .arg(st.numFinitePoints)
                                        .arg(st.noOfOutliers)
                                        .arg(st.value, 0, 'g', 17)));
                ++medians;
            }
        }
        // The loop would pass without comparing anything if the export wrote no such rows. These
        // counters make an empty check fail.
        QVERIFY(medians > 0);
        QVERIFY(groupLines > 0);
        QVERIFY(acceptedLines > 0);
        // Reached only when every check above held, because a failed QVERIFY leaves the function
        // earlier. traceElements reads it after this call.
        m_unnamedRows = unnamed;

        // The group-statistics sheet.
        const Rows &stats = r.sheet.value(QStringLiteral("Group statistics"));
        QCOMPARE(texts(stats.first().mid(0, 6)), (QStringList{"Group", "Channel", "N", "Mean", "2SD", "2SE"}));
        int checked = 0;
        for (int i = 1; i < stats.size(); ++i) {
            const auto group = Session().data()->selectionGroup(stats.at(i).value(0).toString());
            const auto channel =
                Session().data()->timeSeries(stats.at(i).value(1).toString(), TimeSeriesData::tsOutput);
            std::vector<double> values;
            for (const auto &s : group->selections()) {
                const double v = Session().results()->result(s, channel).value();
                if (std::isfinite(v))
                    values.push_back(v);
            }
            // N counts the finite results only. It is checked for every row, also for those with
            // fewer than two values, where the spread cannot be.
            QCOMPARE(stats.at(i).value(2).toInt(), int(values.size()));
            if (values.size() < 2)
                continue;
            const arma::vec x(values);
            const double sd2 = 2.0 * arma::stddev(x);
            QVERIFY(readback::near(stats.at(i).value(3).toDouble(), arma::mean(x), 1e-12));
            QVERIFY(readback::near(stats.at(i).value(4).toDouble(), sd2, 1e-9));
            // The standard error is the spread divided by the square root of N: a 2SD of 4 from
            // four selections gives a 2SE of 2.
            QVERIFY(readback::near(stats.at(i).value(5).toDouble(), sd2 / std::sqrt(double(x.n_elem)), 1e-9));
            ++checked;
        }
        QVERIFY(checked > 0);

        // The list of reference-material values is the material files.
        const Rows &materials = r.sheet.value(QStringLiteral("RM values"));
        // Counts the rows of each material. Every row is looked up in its material's file, and the
        // counts are then compared with the number of entries there, so a left-out row shows as
        // well as a wrong one.
        QHash<QString, int> listed;
        for (int i = 1; i < materials.size(); ++i) {
            const QString material = materials.at(i).value(0).toString();
            const auto file = materialFile(material);
            const QString quantity = materials.at(i).value(1).toString();
            QVERIFY2(file.contains(quantity), qPrintable(material + QLatin1Char(' ') + quantity));
            QVERIFY(readback::near(materials.at(i).value(2).toDouble(), std::get<0>(file.value(quantity)), 1e-15));
            QVERIFY(readback::near(materials.at(i).value(3).toDouble(), std::get<1>(file.value(quantity)), 1e-15));
            QCOMPARE(materials.at(i).value(4).toString(), std::get<2>(file.value(quantity)));
            ++listed[material];
        }
        // Goes through the session's materials and not the sheet's, so a material that the sheet
        // leaves out altogether is found: its count reads as 0.
        for (const QString &material : Session().RMs()->referenceMaterialNames())
            QCOMPARE(listed.value(material), materialFile(material).size());
    }

    // One file per selection of the results in the time-series folder, each with the sheet's rows.
    void checkTimeSeries(const Readback &r, int selections)
    {
        const Rows &stacked = r.sheet.value(QStringLiteral("Time series"));
        namesInEveryRow(stacked, QStringLiteral("Time series"));
        const QDir folder(r.base + QStringLiteral("_timeseries"));
        const QStringList files = folder.entryList({QStringLiteral("*.csv")}, QDir::Files);
        // The caller passes the number of selections of all groups, baselines included, as each of
        // them gets a file.
        QCOMPARE(files.size(), selections);
        int rows = 0;
        for (const QString &file : files) {
            const Rows text = readback::csv(folder.filePath(file));
            QVERIFY(text.size() > 1);
            QCOMPARE(text.first().value(0).toString(), QStringLiteral("Time (s)"));
            // The header of each file is not counted, nor is that of the sheet. Two files with 10
            // and 15 points call for 26 rows in the sheet.
            rows += text.size() - 1;
        }
        QCOMPARE(rows, stacked.size() - 1);
    }

    // How many selection rows of the last checked Results sheet belong to a selection without a
    // name.
    int m_unnamedRows = 0;

    // The limits of the results against their recomputation from the raw counts: every sample selection
    // and channel within 10 % (the reduction's splines and per-point yield against the test's means);
    // the figures go to the test's output.
    static void checkLimitsOfDetection(const terealdata::RealSession &session)
    {
        // Built from the raw exports, the windows and the reference values alone, so the
        // recomputed limits do not use the channels that the scheme made.
        const terealdata::IndependentReduction hand(session.exports, session.windows, Session().RMs());
        int checked = 0;
        for (const auto &pair : session.made) {
            const terealdata::Window &w = pair.second;
            if (!w.group.startsWith(QLatin1String("Sample")))
                continue;
            for (const QString &ch : terealdata::kChannels) {
                // Ca43 is the internal standard from which the recomputation takes the yield of
                // the sample, so it gets no limit of its own here.
                if (ch == QLatin1String("Ca43"))
                    continue;
                const auto out = Session().data()->timeSeries(ch + QStringLiteral("_ppm"), TimeSeriesData::tsOutput);
                const Result r = Session().results()->result(pair.first, out);
                const lodcheck::Limits mine = lodcheck::independent(session, hand, w, ch);
                qInfo().noquote() << QStringLiteral(
                                         "LOD %1 %2-%3 s %4: Longerich %5 (%6) Howell %7 (%8) Pettke %9 (%10) ppm")
                                         .arg(w.file)
                                         .arg(w.from)
                                         .arg(w.to)
                                         .arg(ch)
                                         .arg(r.LOD_Longerich(), 0, 'g', 4)
                                         .arg(mine.longerich, 0, 'g', 4)
                                         .arg(r.LOD_Howell(), 0, 'g', 4)
                                         .arg(mine.howell, 0, 'g', 4)
                                         .arg(r.LOD_Pettke(), 0, 'g', 4)
                                         .arg(mine.pettke, 0, 'g', 4);
                // A limit of 0.105 against 0.100 passes and 0.120 fails. If the test's own value
                // is zero or not finite, the quotient is infinite, NaN or 0, and the comparison is
                // false as well, so a failed recomputation cannot pass.
                const auto within = [](double program, double test) {
                    return std::isfinite(program) && std::fabs(program / test - 1.0) < 0.10;
                };
                QVERIFY2(within(r.LOD_Longerich(), mine.longerich), qPrintable(ch + QLatin1Char(' ') + w.file));
                // The test's Howell limit equals its Longerich one unless the baseline's standard
                // deviation is exactly zero, where lodcheck puts 7 in its place.
                QVERIFY2(within(r.LOD_Howell(), mine.howell), qPrintable(ch + QLatin1Char(' ') + w.file));
                QVERIFY2(within(r.LOD_Pettke(), mine.pettke), qPrintable(ch + QLatin1Char(' ') + w.file));
                ++checked;
            }
        }
        QVERIFY(checked > 0);
    }

private Q_SLOTS:
    // Qt Test calls this once before the other test functions, so the plug-ins are found and the
    // simulated session is written before any of them needs it.
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        Plugins().findPlugins();
        QVERIFY(m_old.isValid());
        // A simulation that fails gives a warning only. The other tests do not depend on it, and
        // m_oldFolder stays empty to mark it as not there.
        const QString problem = upbsim::simulateOld(m_old.path());
        if (problem.isEmpty())
            m_oldFolder = m_old.filePath(QStringLiteral("session"));
        else
            qWarning("%s", qPrintable(problem));
    }

    // The trace-elements run of latools-test, exported with every option and read back.
    void traceElements()
    {
        terealdata::RealSession session;
        if (!session.available())
            QSKIP(qPrintable(session.missing()));
        QVERIFY(session.load());
        session.useMaterials();
        // The text names what went wrong and is empty on success, so it serves as the failure
        // message too. The materials are set up before this import, and the selections made after
        // it.
        const QString refused = session.importAll();
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        session.makeSelections();
        // The third sample's selections have no name: their rows name the file and the ablation.
        for (const auto &s : session.groups.value(QStringLiteral("Sample-3"))->selections())
            s->setName(QString());
        QVERIFY(session.runScheme(true, false));
        // Looks at the session's results directly, ahead of the export, so a wrong limit is
        // reported apart from a fault in writing the tables.
        checkLimitsOfDetection(session);

        Readback r;
        // Each pair is the key that names the csv file and the title of the sheet: "groupstats" is
        // read from te_groupstats.csv and from the sheet "Group statistics".
        exportAndReadBack(QStringLiteral("te"),
                          {{"results", "Results"},
                           {"groupstats", "Group statistics"},
                           {"rmvalues", "RM values"},
                           {"qaqc", "QAQC"},
                           {"log", "Log"},
                           {"timeseries", "Time series"}},
                          r);
        checkResults(r);
        // The three selections of Sample-3 whose names were cleared above. Their rows are found
        // only through the label made from file and number.
        QCOMPARE(m_unnamedRows, 3);
        const Rows &results = r.sheet.value(QStringLiteral("Results"));
        // Looks for the labels literally, as selectionOf builds them by the same rule and by
        // itself would not show that these three are the ones written.
        for (const char *label : {"A1-10.D #1", "A1-10.D #2", "A1-10.D #3"}) {
            bool found = false;
            for (const auto &row : results)
                found = found || row.value(1).toString() == QLatin1String(label);
            QVERIFY2(found, label);
        }
        // Baselines, reference materials and samples together, since the export ran over all
        // groups.
        int selections = 0;
        for (const auto &g : Session().data()->selectionGroups())
            selections += g->selections().size();
        checkTimeSeries(r, selections);

        // No laser log: the spot columns are there and empty.
        for (const char *title : {"Spot Size", "Start X", "Start Y", "Start Z", "End X", "End Y", "End Z"}) {
            const int at = readback::column(results, QLatin1String(title));
            // Needed before the loop: a column that is missing gives -1, and value(-1) is empty
            // too, so the cells alone cannot tell an empty column from an absent one.
            QVERIFY2(at >= 0, title);
            for (int i = 1; i < results.size(); ++i)
                QVERIFY(results.at(i).value(at).toString().isEmpty());
        }
        // Every option on: the propagated column falls back to the basic 2SE, and the log says why.
        const int prop = readback::column(results, QStringLiteral("Mg24_ppm 2SE(prop)"));
        const int basic = readback::column(results, QStringLiteral("Mg24_ppm 2SE"));
        // Compared as text, so the two cells must have the same digits or both be empty. The
        // group's line is left out, as it does not describe a single selection.
        for (int i = 1; i < results.size(); ++i)
            if (results.at(i).value(1).toString() != QLatin1String("Group mean"))
                QCOMPARE(results.at(i).value(prop).toString(), results.at(i).value(basic).toString());
        bool explained = false;
        // In the log sheet, column 1 names the source of an entry and column 3 holds its message.
        for (const auto &row : r.sheet.value(QStringLiteral("Log")))
            explained = explained || (row.value(1).toString() == QLatin1String("Export") &&
                                      row.value(3).toString().startsWith(QLatin1String("2SE(prop) of Mg24_ppm")));
        QVERIFY(explained);
        // Below-limit masking: a masked mean is below its Longerich limit.
        const int mean = readback::column(results, QStringLiteral("Mn55_ppm"));
        const int lod = readback::column(results, QStringLiteral("Mn55_ppm LOD (Longerich)"));
        // The mask text replaces the mean, so the mean can no longer be read from the row. What
        // can be checked is that the row states a positive limit beside it.
        for (int i = 1; i < results.size(); ++i)
            if (results.at(i).value(mean).toString() == QLatin1String("BelowLOD"))
                QVERIFY(results.at(i).value(lod).toDouble() > 0.0);
    }

    // The U-Pb run of the simulated zircon session: the tables for concordia programs besides.
    void uPb()
    {
        zircon::Session session;
        if (!session.available())
            QSKIP("the simulated zircon session is not beside this checkout");
        const QString built = session.build();
        QVERIFY2(built.isEmpty(), qPrintable(built));

        Readback r;
        // With U-Pb channels in the session the two concordia tables come in between the group
        // statistics and the reference values.
        exportAndReadBack(QStringLiteral("upb"),
                          {{"results", "Results"},
                           {"groupstats", "Group statistics"},
                           {"upb_wetherill", "U-Pb Wetherill"},
                           {"upb_terawasserburg", "U-Pb Tera-Wasserburg"},
                           {"rmvalues", "RM values"},
                           {"qaqc", "QAQC"},
                           {"log", "Log"},
                           {"timeseries", "Time series"}},
                          r);
        checkResults(r);

        const Rows &w = r.sheet.value(QStringLiteral("U-Pb Wetherill"));
        const Rows &tw = r.sheet.value(QStringLiteral("U-Pb Tera-Wasserburg"));
        namesInEveryRow(w, QStringLiteral("U-Pb Wetherill"));
        namesInEveryRow(tw, QStringLiteral("U-Pb Tera-Wasserburg"));
        // The column order of the two input formats, the ages beside.
        QCOMPARE(texts(w.first().mid(2, 5)),
                 (QStringList{"207Pb/235U", "207Pb/235U 2s abs", "206Pb/238U", "206Pb/238U 2s abs", "rho"}));
        QCOMPARE(texts(tw.first().mid(2, 5)),
                 (QStringList{"238U/206Pb", "238U/206Pb 2s abs", "207Pb/206Pb", "207Pb/206Pb 2s abs", "rho"}));
        QCOMPARE(w.first().value(7).toString(), QStringLiteral("206Pb/238U age (Ma)"));
        // That is 25: the header and 24 rows, each of which must name a selection of the session
        // in the loop below.
        QCOMPARE(w.size(), 6 + 2 + 2 + 2 + 12 + 1);
        QCOMPARE(tw.size(), w.size());
        const auto channel = [](const char *name) {
            return Session().data()->timeSeries(QLatin1String(name), TimeSeriesData::AllTimeSeriesTypes);
        };
        for (int i = 1; i < w.size(); ++i) {
            const auto s = selectionOf(w.at(i).value(0).toString(), w.at(i).value(1).toString());
            QVERIFY(s);
            QVERIFY(readback::near(w.at(i).value(2).toDouble(),
                                   Session().results()->result(s, channel("Final Pb207/U235")).value(), 1e-15));
            QVERIFY(readback::near(w.at(i).value(4).toDouble(),
                                   Session().results()->result(s, channel("Final Pb206/U238")).value(), 1e-15));
            QVERIFY(readback::near(
                w.at(i).value(6).toDouble(),
                Session().results()->associatedResult(s, QStringLiteral("rho 206Pb/238U v 207Pb/235U")).value(),
                1e-15));
            // The Tera-Wasserburg errors and rho from the same covariance as the Wetherill ones.
            const double a = w.at(i).value(3).toDouble() / 2.0 / w.at(i).value(2).toDouble();
            // The table holds absolute 2s errors, so half of one over its value is the relative 1s
            // error: 0.01 on 0.5 gives 0.01. Here a belongs to 207Pb/235U and b to 206Pb/238U.
            const double b = w.at(i).value(5).toDouble() / 2.0 / w.at(i).value(4).toDouble();
            const double rho = w.at(i).value(6).toDouble();
            const double X = tw.at(i).value(2).toDouble(), Y = tw.at(i).value(4).toDouble();
            // X is 1/y, so its relative variance is b². Y is x/y times a constant, so its relative
            // variance is a² + b² - 2ρab, and the two share b² - ρab. With a = 0.02, b = 0.01 and
            // ρ = 0.5 this gives 0.0001, 0.0003 and 0, thus a rho of 0 in the Tera-Wasserburg
            // table.
            const double covXX = b * b, covYY = a * a + b * b - 2.0 * rho * a * b, covXY = b * b - rho * a * b;
            QVERIFY(readback::near(tw.at(i).value(3).toDouble(), 2.0 * X * std::sqrt(covXX), 1e-12));
            QVERIFY(readback::near(tw.at(i).value(5).toDouble(), 2.0 * Y * std::sqrt(covYY), 1e-12));
            QVERIFY(readback::near(tw.at(i).value(6).toDouble(), covXY / std::sqrt(covXX * covYY), 1e-12));
            QVERIFY(std::fabs(tw.at(i).value(6).toDouble()) <= 1.0);
            // From column 7 on, the ages and what follows describe the spot and not the diagram,
            // so both tables must show the same text.
            QCOMPARE(texts(tw.at(i).mid(7)), texts(w.at(i).mid(7)));
        }
        int selections = 0;
        for (const auto &g : Session().data()->selectionGroups())
            selections += g->selections().size();
        checkTimeSeries(r, selections);
    }

    // The tables for concordia programs, read by openpyxl and the csv module, after a run with and without
    // each common-lead correction: the ratios the run made, a Tera-Wasserburg row that is its Wetherill
    // row transformed, and one concordia age from either.
    void uPbTablesOfEachCorrection_data()
    {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("method");
        // Two sessions times three methods make six runs. The tag "old" stands for the session
        // written by initTestCase and "shared" for the folder that upbsim names.
        for (const char *method : {"None", "204Pb", "207Pb"}) {
            QTest::addRow("shared, %s", method) << QStringLiteral("shared") << QString::fromLatin1(method);
            QTest::addRow("3300-3500 Ma, %s", method) << QStringLiteral("old") << QString::fromLatin1(method);
        }
    }

    void uPbTablesOfEachCorrection()
    {
        QFETCH(QString, session);
        QFETCH(QString, method);
        const QString folder = session == QLatin1String("shared") ? upbsim::sharedFolder() : m_oldFolder;
        // The empty name is tested first because QDir takes an empty path for the current
        // directory, which exists.
        if (folder.isEmpty() || !QDir(folder).exists())
            QSKIP("no such simulated session");
        QList<upbsim::Spot> spots;
        const QString problem = upbsim::importSession(folder, spots);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        UPbGeochronology scheme;
        upbsim::configure(scheme, method);
        // Runs the scheme on a worker thread and returns when it has finished, so the results can
        // be read from this thread directly afterwards.
        upbrealdata::run(scheme);
        QVERIFY(scheme.finishedSuccessfully());

        QVariantMap options;
        // Without "groupstats", "rmvalues", "qaqc" and "timeseries", so only the four tables
        // listed below are expected.
        for (const char *key : {"stats", "excel", "csv", "mean", "se", "basic2SE", "prop2SE", "log"})
            options.insert(QLatin1String(key), true);
        options.insert(QStringLiteral("groups"), QStringLiteral("All;"));
        options.insert(QStringLiteral("channels"), QStringLiteral("Outputs;"));
        options.insert(QStringLiteral("sorting"), QStringLiteral("by group then time"));
        Readback r;
        // Session and method are part of the name because all six runs write into the same folder.
        const QString name = QStringLiteral("tables-%1-%2").arg(session, method);
        exportAndReadBack(name,
                          {{"results", "Results"},
                           {"upb_wetherill", "U-Pb Wetherill"},
                           {"upb_terawasserburg", "U-Pb Tera-Wasserburg"},
                           {"log", "Log"}},
                          r, options);
        // A failed check inside the helper has only ended the helper. Going on would index rows of
        // a Readback that may be half filled.
        if (QTest::currentTestFailed())
            return;
        const QJsonObject sheets = r.independent.value(QStringLiteral("sheets")).toObject();
        // Taken from openpyxl's reading, so the checks that follow see what another program would
        // get from the workbook.
        const Rows w = readback::rowsOf(sheets.value(QStringLiteral("U-Pb Wetherill")).toArray());
        const Rows tw = readback::rowsOf(sheets.value(QStringLiteral("U-Pb Tera-Wasserburg")).toArray());
        QCOMPARE(tw.size(), w.size());
        QVERIFY(w.size() > 10);

        const bool corrected = method != QLatin1String("None");
        // A corrected run keeps its ratios in channels with this ending beside the uncorrected
        // ones. The lambda adds it to every name, so the same checks serve all three methods.
        const QString suffix = corrected ? QStringLiteral(" Pbc") : QString();
        const auto channel = [&suffix](const char *name) {
            return Session().data()->timeSeries(QLatin1String(name) + suffix, TimeSeriesData::AllTimeSeriesTypes);
        };
        const auto x = channel("Final Pb207/U235"), y = channel("Final Pb206/U238");
        const auto number = [](const QVariant &cell) {
            return readback::isNumber(cell) ? cell.toDouble() : std::nan("");
        };
        ResultsManager *results = Session().results();
        int moved = 0;
        QHash<QString, QList<int>> groups;
        for (int i = 1; i < w.size(); ++i) {
            const QString where =
                QStringLiteral("%1 / %2").arg(w.at(i).value(0).toString(), w.at(i).value(1).toString());
            const auto s = selectionOf(w.at(i).value(0).toString(), w.at(i).value(1).toString());
            QVERIFY2(s, qPrintable(where));
            // The ratios of the run, with the correction when it was on.
            const Result rx = results->result(s, x), ry = results->result(s, y);
            QVERIFY2(readback::near(number(w.at(i).value(2)), rx.value(), 1e-15), qPrintable(where));
            QVERIFY2(readback::near(number(w.at(i).value(4)), ry.value(), 1e-15), qPrintable(where));
            const double rho =
                results->associatedResult(s, QStringLiteral("rho 206Pb/238U v 207Pb/235U") + suffix).value();
            QVERIFY2(readback::near(number(w.at(i).value(6)), rho, 1e-15), qPrintable(where));
            // The uncertainty column says which 2SE was written, and which correction.
            const bool propagated = rx.hasPropagatedUncertainty() && std::isfinite(rx.propagatedUncertainty()) &&
                                    ry.hasPropagatedUncertainty() && std::isfinite(ry.propagatedUncertainty());
            // One choice for the whole row: propagated errors count only if both ratios have a
            // finite one, otherwise both columns hold the basic 2SE. A 204Pb run then reads
            // "propagated 2SE, 204Pb-corrected".
            const QString said = (propagated ? QStringLiteral("propagated 2SE") : QStringLiteral("basic 2SE")) +
                                 (corrected ? QStringLiteral(", %1-corrected").arg(method) : QString());
            QCOMPARE(w.at(i).value(13).toString(), said);
            QCOMPARE(tw.at(i).value(13).toString(), said);
            QVERIFY2(readback::near(number(w.at(i).value(5)),
                                    propagated ? ry.propagatedUncertainty() : ry.uncertaintyAs2SE(), 1e-15),
                     qPrintable(where));
            if (corrected) {
                const Result before =
                    results->result(s, Session().data()->timeSeries(QStringLiteral("Final Pb206/U238"),
                                                                    TimeSeriesData::AllTimeSeriesTypes));
                // Counts the spots whose 206Pb/238U the correction changed by more than one part
                // in a million. From 0.05 to 0.0499 counts; a difference by rounding does not.
                moved += std::fabs(ry.value() / before.value() - 1) > 1e-6 ? 1 : 0;
            }

            // One spot: the Tera-Wasserburg row is the Wetherill row transformed.
            const double X = number(tw.at(i).value(2)), Y = number(tw.at(i).value(4));
            const double wx = number(w.at(i).value(2)), wy = number(w.at(i).value(4));
            // Rows without finite ratios are not put into their group either, so the concordia
            // ages below are worked out from usable rows only.
            if (!std::isfinite(wx) || !std::isfinite(wy))
                continue;
            // X is 238U/206Pb, so an X of 20 belongs to a 206Pb/238U of 0.05. In the next check,
            // 207Pb/206Pb times the uranium ratio times 206Pb/238U gives back 207Pb/235U.
            QVERIFY2(readback::near(1.0 / X, wy, 1e-9), qPrintable(where));
            QVERIFY2(readback::near(Y * upbt::kU * wy, wx, 1e-9), qPrintable(where));
            groups[w.at(i).value(0).toString()] << i;
        }
        if (corrected)
            QVERIFY(moved >= 2);

        // The concordia age of each spot and of each group from either table. In the Wetherill diagram: the
        // Tera-Wasserburg rows taken back exactly (x = Y U / X, y = 1 / X, the covariance by the same
        // transform) give the Wetherill rows' age. In its own diagram the Tera-Wasserburg form differs from
        // the Wetherill form to second order in the errors (and by the search's own precision), a spot
        // off concordia more: checked on the reference zircons.
        const auto concordia = [&number](const Rows &table, const QList<int> &rows, bool fromTeraWasserburg,
                                         bool inTeraWasserburg) {
            // Both tables have the same layout in columns 2 to 6 (value, 2s, value, 2s, rho), so
            // one reading serves both. The errors are halved because the age calculation is given
            // 1s errors.
            const arma::uword n = arma::uword(rows.size());
            arma::vec a(n), b(n), sa(n), sb(n), rho(n);
            for (arma::uword k = 0; k < n; ++k) {
                const QVector<QVariant> &row = table.at(rows.at(int(k)));
                a[k] = number(row.value(2));
                sa[k] = number(row.value(3)) / 2.0;
                b[k] = number(row.value(4));
                sb[k] = number(row.value(5)) / 2.0;
                rho[k] = number(row.value(6));
                if (fromTeraWasserburg && !inTeraWasserburg) {
                    const double relX = sa[k] / a[k], relY = sb[k] / b[k];
                    // As x is Y/X times a constant, its relative variance is that of a quotient.
                    // With relX = 0.01, relY = 0.02 and rho = 0 it is 0.0005, so relx is 0.0224,
                    // and the new rho is 0.0001 / (0.0224 × 0.01), about 0.45.
                    const double relx = std::sqrt(relY * relY + relX * relX - 2.0 * rho[k] * relX * relY);
                    // Both new values are taken before a and b are overwritten, since each of them
                    // needs the old a. In the same way relx above uses the old rho, which the next
                    // line replaces.
                    const double x = b[k] * upbt::kU / a[k], y = 1.0 / a[k];
                    rho[k] = (relX * relX - rho[k] * relX * relY) / (relx * relX);
                    a[k] = x;
                    sa[k] = relx * x;
                    b[k] = y;
                    sb[k] = relX * y;
                }
            }
            return MireloHelpers::calculateConcAge(a, b, sa, sb, rho, inTeraWasserburg, 0.95).age;
        };
        double exact = 0.0, diagrams = 0.0;
        for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
            const bool reference = group.key().startsWith(QLatin1String("Z_"));
            // First the whole group together, then each spot alone: a group of six rows gives
            // seven ages to compare.
            QList<QList<int>> sets{group.value()};
            for (int row : group.value())
                sets << QList<int>{row};
            for (const QList<int> &rows : qAsConst(sets)) {
                const double ageW = concordia(w, rows, false, false);
                const double back = concordia(tw, rows, true, false);
                // Two NaN ages count as agreement, so a set without a concordia age passes if
                // neither table gives one. The finite check below keeps such a set out of the
                // reported maximum.
                QVERIFY2(readback::near(back, ageW, 1e-9), qPrintable(QStringLiteral("%1, row %2: %3 Ma against %4 Ma")
                                                                          .arg(group.key())
                                                                          .arg(rows.first())
                                                                          .arg(back, 0, 'g', 12)
                                                                          .arg(ageW, 0, 'g', 12)));
                if (std::isfinite(ageW))
                    exact = std::max(exact, std::fabs(back / ageW - 1));
                if (!reference)
                    continue;
                const double ageTW = concordia(tw, rows, true, true);
                // The wider tolerance of 2e-4 is 0.08 Ma at an age of 400 Ma. It allows for the
                // difference between the two diagrams, whereas the 1e-9 above compares the same
                // diagram twice.
                QVERIFY2(readback::near(ageTW, ageW, 2e-4), qPrintable(group.key()));
                diagrams = std::max(diagrams, std::fabs(ageTW / ageW - 1));
            }
        }
        qInfo("%s, %s: concordia ages of the two tables differ by %.3g in one diagram, %.3g between the two",
              qPrintable(session), qPrintable(method), exact, diagrams);

        // "Propagated" unticked: the basic 2SE in every row, and said so.
        options.remove(QStringLiteral("prop2SE"));
        // The scheme is not run again: the results are the same, and only the export's options
        // differ. The "-basic" name keeps these files apart from the first set.
        Readback basic;
        exportAndReadBack(name + QStringLiteral("-basic"),
                          {{"results", "Results"},
                           {"upb_wetherill", "U-Pb Wetherill"},
                           {"upb_terawasserburg", "U-Pb Tera-Wasserburg"},
                           {"log", "Log"}},
                          basic, options);
        const Rows plain = readback::rowsOf(basic.independent.value(QStringLiteral("sheets"))
                                                .toObject()
                                                .value(QStringLiteral("U-Pb Wetherill"))
                                                .toArray());
        // The choice of uncertainty must not change which spots are written.
        QCOMPARE(plain.size(), w.size());
        for (int i = 1; i < plain.size(); ++i) {
            const auto s = selectionOf(plain.at(i).value(0).toString(), plain.at(i).value(1).toString());
            QVERIFY(s);
            QCOMPARE(plain.at(i).value(13).toString(),
                     QStringLiteral("basic 2SE") +
                         (corrected ? QStringLiteral(", %1-corrected").arg(method) : QString()));
            // Unlike in the first export, the results' own propagated errors are not asked about:
            // both error columns must hold the basic 2SE even where a propagated one exists.
            QVERIFY(readback::near(number(plain.at(i).value(3)), results->result(s, x).uncertaintyAs2SE(), 1e-15));
            QVERIFY(readback::near(number(plain.at(i).value(5)), results->result(s, y).uncertaintyAs2SE(), 1e-15));
        }
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so the moc output has to be included here,
// after the class, or its meta-object would be missing at link time.
MIRELO_TEST(TestExportRealData)
#include "tst_exportrealdata.moc"
