/*
 * Builds small export files as byte strings, runs the Nu Plasma importer on them and checks what
 * it announces, logs and stores. The helpers make heading lines, the column line and data rows;
 * join() turns them into bytes, which the test class writes to a fresh file. kit::runImport gets
 * the path, and its last argument tells whether the result goes into the session's store. The
 * recorded signals and log entries are then compared with values worked out from the same helpers.
 * The tests share one store and one set of settings, so init() must empty both before each run.
 */
#include "importerkit.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString s_plugin = QStringLiteral("NuPlasma2Importer");
// Five fields: the cycle, the time and three channels, each labelled with a collector and a mass.
// The tests expect a channel to take its name from the mass as written, so "L2 - 204.0" gives
// m204.0 and "H1 - 206" gives m206.
const QByteArray s_header = "Cycle,Time Stamp,L2 - 204.0,Ax - 208.0,H1 - 206";

QList<QByteArray> headLines(bool version, const QByteArray &startTime = "Start Time,14:07:35")
{
    QList<QByteArray> lines = {version ? "Nu Plasma export, Version 2" : "Nu Plasma export", "Analysis Information",
                               "===================="};
    if (version)
        lines << "Sample,rock"
              << "Operator,test";
    lines << "Date,05/03/2019" << startTime << "";
    return lines;
}

// Row i holds i + 1, the time 0.25 + 0.5 * i and the values 10 + i, 20 + i and 30 + i, so index 2
// reads "3,1.25,12,22,32". A value thus tells its row and its channel, which shows up a dropped
// row or a shifted column. Quarter and half seconds are exact in binary, so the text adds no
// rounding error.
QList<QByteArray> dataLines(int count)
{
    QList<QByteArray> lines;
    for (int i = 0; i < count; ++i)
        lines << QByteArray::number(i + 1) + "," + QByteArray::number(0.25 + 0.5 * i) + "," +
                     QByteArray::number(10 + i) + "," + QByteArray::number(20 + i) + "," + QByteArray::number(30 + i);
    return lines;
}

// The last line gets a line end too. A test that needs a file cut off inside its last row has to
// remove that end itself, as damagedRowsWarn() does.
QByteArray join(const QList<QByteArray> &lines, const QByteArray &eol = "\n")
{
    QByteArray out;
    for (const QByteArray &line : lines)
        out += line + eol;
    return out;
}

QByteArray standard(bool version = false, int count = 4, const QByteArray &eol = "\n")
{
    return join(headLines(version) + QList<QByteArray>{s_header} + dataLines(count), eol);
}

// The time is taken in the local zone, so the expected values fit only if the importer reads the
// file's times as local too. The unit is seconds since 1970, as in the time column the importer
// announces. The date is the 5th of March: "05/03/2019" in the heading is day first.
double seconds(int h, int m, int s)
{
    return double(QDateTime(QDate(2019, 3, 5), QTime(h, m, s)).toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table, and the
// slot of the same name without that ending then runs once for each row.
class TestNuPlasma : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts on through all tests and is not set back, so no two files written by file() share a
    // path. That matters because the store refuses a file it already holds, which
    // importIntoStore() brings about on purpose.
    int m_files = 0;

    QString file(const QByteArray &bytes)
    {
        return kit::writeFile(m_dir.filePath(QStringLiteral("nu%1.csv").arg(++m_files)), bytes);
    }

private Q_SLOTS:
    // Qt Test calls this before each test and before each row of a table. Without it, the numbers
    // of files and samples that importIntoStore() expects would depend on what ran earlier.
    void init()
    {
        QSettings().clear();
        Session().data()->reset();
    }

    // Every layout gives the same block in both modes; a probe leaves the store untouched.
    void layouts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("base");
        // One more than the number of data lines, because the importer adds a closing point: 4
        // lines give 5 rows, 100 lines give 101.
        QTest::addColumn<int>("rows");
        QTest::newRow("without Version") << standard(false) << seconds(14, 7, 35) << 5;
        QTest::newRow("with Version") << standard(true) << seconds(14, 7, 35) << 5;
        QTest::newRow("CR LF") << standard(true, 4, "\r\n") << seconds(14, 7, 35) << 5;
        // Seconds that the file does not give count as 0, so "14:07" stands for 14:07:00.
        QTest::newRow("without seconds") << join(headLines(false, "Start Time,14:07") + QList<QByteArray>{s_header} +
                                                 dataLines(4))
                                         << seconds(14, 7, 0) << 5;
        QTest::newRow("100 data lines") << standard(false, 100) << seconds(14, 7, 35) << 101;
        QList<QByteArray> above = headLines(false);
        // The new line goes in before the empty one. It starts with a number, as a data row does,
        // but comes before the column line, so it must not be counted and the rows stay at 5.
        above.insert(5, "12,3.5,");
        QTest::newRow("data-like line above the header")
            << join(above + QList<QByteArray>{s_header} + dataLines(4)) << seconds(14, 7, 35) << 5;
        QTest::newRow("block ends at an empty first field")
            << join(headLines(false) + QList<QByteArray>{s_header} + dataLines(4) + QList<QByteArray>{",,", "end"})
            << seconds(14, 7, 35) << 5;
    }

    void layouts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(double, base);
        QFETCH(int, rows);
        const QString path = file(bytes);
        const int before = Session().data()->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes);
        auto probe = kit::runImport(s_plugin, path, false);
        QCOMPARE(Session().data()->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes), before);
        auto load = kit::runImport(s_plugin, path, true);
        // Once both modes are known to announce the same, the checks below need to look at the
        // probe's signals only.
        QCOMPARE(probe->recorder->announcements(), load->recorder->announcements());

        const kit::Recorder &r = *probe->recorder;
        QCOMPARE(r.names().mid(0, 3), (QStringList{"task", "progress", "message"}));
        QCOMPARE(r.events.at(0).text, QStringLiteral("Nu Plasma II/III Importer"));
        QCOMPARE(r.events.at(1).text, QStringLiteral("10"));
        // A progress step sent without its message, or a message without a step, would make these
        // counts differ.
        QCOMPARE(r.count("message"), r.count("progress"));
        QCOMPARE(r.channels.value(0), (QStringList{"m204.0", "m208.0", "m206"}));
        const arma::vec &t = *r.times.value(0);
        QCOMPARE(t.n_rows, arma::uword(rows));
        // The loop stops before the closing point, which lies 0.001 s after the last real row and
        // holds NaN in the channels. With 5 rows the times after base are 0.25, 0.75, 1.25, 1.75
        // and then 1.751.
        for (int i = 0; i < rows - 1; ++i)
            QCOMPARE(t(i), base + 0.25 + 0.5 * i);
        QCOMPARE(t(rows - 1), t(rows - 2) + 0.001);
        // rows - 2 is the index of the last real row. With 5 rows it is 3, where dataLines() wrote
        // 20 + 3 = 23.
        QCOMPARE(r.data.value(0).value("m208.0")->at(rows - 2), 20.0 + rows - 2);
        QVERIFY(std::isnan(r.data.value(0).value("m206")->at(rows - 1)));
        // The start is the header time in whole seconds plus the first time stamp.
        QCOMPARE(r.starts.value(0).toMSecsSinceEpoch(), qint64((base + 0.25) * 1000));
        // The end is the closing point's time cut to whole milliseconds. A rounded value could
        // come out one higher.
        QCOMPARE(r.ends.value(0).toMSecsSinceEpoch(), qint64(t(rows - 1) * 1000));
        QCOMPARE(r.events.at(r.names().indexOf("sampleNames")).text, QFileInfo(path).fileName());
        QCOMPARE(r.events.at(r.names().indexOf("sizeInBytes")).text, QString::number(bytes.size()));
        QCOMPARE(r.tail(3),
                 (QStringList{"progress:100", "message:Finished loading nu plasma II/III sample data", "finished"}));
        QVERIFY(probe->mark.any(QStringLiteral("void NuPlasma2Importer::importData(bool) ended after ")));
    }

    void progressSteps()
    {
        auto r = kit::runImport(s_plugin, file(standard(false, 100)), false);
        // N = 101: a step every 5 lines, the lines being 7 (header) + 1 to 107.
        QStringList expected;
        // k is the number of lines read so far, 8 after the first data row and 107 after the last.
        // Steps fall on 10, 15 and so on up to 105, twenty in all, from 10 / 101 * 80 + 10 = 17.92
        // to 105 / 101 * 80 + 10 = 93.17. The texts have 17 digits, enough to tell any two doubles
        // apart, so the order of the operations has to match the importer's.
        for (int k = 8; k <= 107; ++k)
            if (k % 5 == 0)
                expected << QString::number(double(k) / 101.0 * 80.0 + 10.0, 'g', 17);
        QStringList got;
        // The fixed steps 10 at the start and 100 at the end do not come from the line count and
        // are left out.
        for (const kit::Event &e : r->recorder->events)
            if (e.name == QLatin1String("progress") && e.text != QLatin1String("10") && e.text != QLatin1String("100"))
                got << e.text;
        QCOMPARE(got, expected);
    }

    void probe()
    {
        const QByteArray banner = "Analysis Information\n====================\n";
        QVERIFY(kit::importer(s_plugin, file(standard()))->correctFormat());
        QVERIFY(!kit::importer(s_plugin, file("Analysis Information\n\n====================\n"))->correctFormat());
        QVERIFY(kit::importer(s_plugin, file(QByteArray("x\n").repeated(18) + banner))->correctFormat());
        QVERIFY(!kit::importer(s_plugin, file(QByteArray("x\n").repeated(19) + banner))->correctFormat());
        // The probe that the plugin declares is a check apart from correctFormat(), so files
        // accepted by the one are tried on the other, with the latest accepted position of the
        // banner among them.
        for (const QByteArray &accepted : {standard(), QByteArray("x\n").repeated(18) + banner})
            QVERIFY(kit::declaredProbePasses(s_plugin, file(accepted)));
    }

    // The ends of the format, with the exact texts; nothing is announced after an error.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QStringList>("tail");
        // Errors found while the headers and rows are read end with these three events. Errors
        // from the date converter have "A problem occurred" as their last message instead.
        const QStringList stopped = {"message:Reading file headers...", "progress:100", "finished"};
        const QString noHeader =
            QStringLiteral("Could not find the data headers in file \"%1\" in the first 100 lines of data.");
        QTest::newRow("no data lines") << join(headLines(false) + QList<QByteArray>{s_header})
                                       << QStringLiteral(
                                              "Could not load the file \"%1\" because mirelo could not find any "
                                              "lines of data within the file.")
                                       << stopped;
        QList<QByteArray> date = headLines(false);
        // Index 3 is the date line of a heading without the version text. The log quotes the whole
        // line as it stands in the file.
        date[3] = "Date,5-3-2019";
        QTest::newRow("bad date") << join(date + QList<QByteArray>{s_header} + dataLines(3))
                                  << QStringLiteral("Could not load the file \"%1\" due to an invalid date stamp "
                                                    "\"Date,5-3-2019\". It should be in the format dd/mm/yyyy.")
                                  << stopped;
        QTest::newRow("bad time") << join(headLines(false, "Start Time,14h07") + QList<QByteArray>{s_header} +
                                          dataLines(3))
                                  << QStringLiteral("Could not load the file \"%1\" due to an invalid time stamp "
                                                    "\"Start Time,14h07\".")
                                  << stopped;
        QList<QByteArray> early = headLines(false);
        // This date is well formed, so it gets past the check on its form and fails in the
        // converter. The log therefore shows date and time joined with spaces, not the line from
        // the file.
        early[3] = "Date,01/01/1970";
        QTest::newRow("before 1970-12-14")
            << join(early + QList<QByteArray>{s_header} + dataLines(3))
            << QStringLiteral(
                   "Could not load the file \"%1\" due to an impossible or invalid time stamp \"01 01 1970 14 "
                   "07 35\" using the date/time format dd MM yyyy hh mm ss. Please check the data import "
                   "locale in preferences or contact mirelo support.")
            << QStringList{"message:A problem occurred. Check messages.", "progress:100", "finished"};
        // The seconds reach the converter as "35.5", which "ss" does not take. The file is
        // refused; the half second is not dropped quietly.
        QTest::newRow("fraction of a second")
            << join(headLines(false, "Start Time,14:07:35.5") + QList<QByteArray>{s_header} + dataLines(3))
            << QStringLiteral(
                   "Could not load the file \"%1\" due to an impossible or invalid time stamp \"05 03 2019 14 "
                   "07 35.5\" using the date/time format dd MM yyyy hh mm ss. Please check the data import "
                   "locale in preferences or contact mirelo support.")
            << QStringList{"message:A problem occurred. Check messages.", "progress:100", "finished"};
        // The hour stays as written; the converter takes "hh" as two digits only.
        QTest::newRow("one-digit hour")
            << join(headLines(false, "Start Time,9:05") + QList<QByteArray>{s_header} + dataLines(3))
            << QStringLiteral(
                   "Could not load the file \"%1\" due to an impossible or invalid time stamp \"05 03 2019 9 "
                   "05 00\" using the date/time format dd MM yyyy hh mm ss. Please check the data import "
                   "locale in preferences or contact mirelo support.")
            << QStringList{"message:A problem occurred. Check messages.", "progress:100", "finished"};
        QList<QByteArray> first = headLines(false);
        // Lines count from 0 here. The search for the column line passes over the very first line,
        // so column names at the top of the file are not found.
        first[0] = "Cycle,Time Stamp,export";
        QTest::newRow("header on line 0") << join(first + dataLines(3)) << noHeader << stopped;
        QList<QByteArray> late = headLines(false);
        // Padding to 100 lines puts the column line at index 100, one past the indexes 0 to 99
        // that the search covers.
        while (late.size() < 100)
            late << "note";
        QTest::newRow("header on line 100")
            << join(late + QList<QByteArray>{s_header} + dataLines(3)) << noHeader << stopped;
        QTest::newRow("cut before the header")
            << join(headLines(false))
            << QStringLiteral(
                   "Could not load the file \"%1\" because mirelo could not find any lines of data within the file.")
            << stopped;
        // A lone number without a comma does not count as a data row, so the log speaks of no
        // lines of data. Compare "1,0.5" in shortRowsAreLeftOut(), which counts as a row that does
        // not fit.
        QTest::newRow("1-field rows under 4 channels")
            << join(headLines(false) + QList<QByteArray>{s_header, "1", "2", "3"})
            << QStringLiteral(
                   "Could not load the file \"%1\" because mirelo could not find any lines of data within the "
                   "file.")
            << stopped;
        // Empty bytes tell failures() to use a path where nothing was written. The importer stops
        // before it reads, so no message comes between the task and the two closing events.
        QTest::newRow("missing file") << QByteArray()
                                      << QStringLiteral("Could not load the file %1 for the following reason: ")
                                      << QStringList{"task:Nu Plasma II/III Importer", "progress:100", "finished"};
    }

    void failures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, logged);
        QFETCH(QStringList, tail);
        const QString path = bytes.isEmpty() ? m_dir.filePath("missing.csv") : file(bytes);
        // A failure must look the same with and without the store: the same entry, the same last
        // events, no announcement and no "Loaded" entry.
        for (const bool add : {false, true}) {
            auto r = kit::runImport(s_plugin, path, add);
            QVERIFY2(r->mark.any(logged.arg(path)), qPrintable(r->mark.messages().join('\n')));
            QVERIFY(r->recorder->announcements().isEmpty());
            QCOMPARE(r->recorder->tail(tail.size()), tail);
            QVERIFY(!r->mark.any(QStringLiteral("Loaded ")));
        }
    }

    // Rows with fields missing are left out, never filled with zeros; with none left the file is refused.
    void shortRowsAreLeftOut()
    {
        // The first row has two of the five fields and is dropped. The other two stay and the
        // closing point makes three, so index 0 of m204.0 is the 7 of cycle 2 and index 1 of m206
        // is the 6 of cycle 3.
        auto r = kit::runImport(
            s_plugin, file(join(headLines(false) + QList<QByteArray>{s_header, "1,0.5", "2,1.5,7,8,9", "3,2.5,4,5,6"})),
            false);
        QCOMPARE(r->recorder->times.value(0)->n_rows, arma::uword(3));
        QCOMPARE(r->recorder->data.value(0).value("m204.0")->at(0), 7.0);
        QCOMPARE(r->recorder->data.value(0).value("m206")->at(1), 6.0);

        // Rows that are there but do not fit get a text of their own, with their number, unlike a
        // file that has no rows.
        const QString none = file(join(headLines(false) + QList<QByteArray>{s_header, "1,0.5", "2,1.5,7"}));
        auto refused = kit::runImport(s_plugin, none, false);
        QVERIFY(refused->recorder->announcements().isEmpty());
        QVERIFY(refused->mark.any(
            QStringLiteral("Could not load the file \"%1\" because none of its 2 data rows fits the header.")
                .arg(none)));
    }

    // A carriage return inside a column name loses that channel: said, with the column.
    void unreadableColumnIsWarned()
    {
        QByteArray header = s_header;
        // With the carriage return inside, the label no longer reads as a collector and a mass.
        // The warning quotes it with that character taken out, and counts both the line (7) and
        // the column (5) from 1.
        header.replace("H1 - 206", "H1 -\r 206");
        const QString path = file(join(headLines(false) + QList<QByteArray>{header} + dataLines(4)));
        auto r = kit::runImport(s_plugin, path, false);
        QCOMPARE(r->recorder->channels.value(0), (QStringList{"m204.0", "m208.0"}));
        const QString warning = QStringLiteral("1 columns of the column line (line 7) of %1 name no collector and "
                                               "mass, and their values were not read: column 5 (\"H1 - 206\").")
                                    .arg(path);
        QCOMPARE(r->mark.warnings(), QStringList{warning});
        QCOMPARE(r->recorder->warnings, QStringList{warning});
    }

    // An empty first field still ends the reading, but the data lines after it are named in a
    // warning; what is not a number, or missing, reads as 0 with one warning. Either way the
    // import ends with the warning form of its finish message.
    void damagedRowsWarn_data()
    {
        QTest::addColumn<QList<QByteArray>>("rows");
        QTest::addColumn<bool>("lineEnd");
        // The real rows that remain. The test adds one for the closing point.
        QTest::addColumn<int>("kept");
        // The time at index 2 shows whether the rows up to there are in place: t0 + 1.25 when they
        // are, and t0 alone when that row's time was read as 0.
        QTest::addColumn<double>("thirdTime");
        QTest::addColumn<QString>("warning");
        const double t0 = seconds(14, 7, 35);
        QTest::newRow("empty first field mid-file")
            << dataLines(20) + QList<QByteArray>{",,,,"} + dataLines(40).mid(20) << true << 20 << t0 + 1.25
            << QStringLiteral("20 data lines after line 28 of %1 were not read.");
        QList<QByteArray> letter = dataLines(4);
        letter[2] = "3,1.2S,12,22,32";
        QTest::newRow("letter in a time stamp")
            << letter << true << 4 << t0
            << QStringLiteral("1 fields of %1 were not numbers and were read as 0 (first at line 10).");
        QList<QByteArray> cut = dataLines(4);
        cut[3] = "4,1.75,13";
        QTest::newRow("row cut short")
            << cut << true << 3 << t0 + 1.25
            << QStringLiteral("1 rows of %1 had fewer fields than the header and were left out (lines 11).");
        QList<QByteArray> number = dataLines(4);
        // Cutting "33" to "3" leaves five fields that all read as numbers, so the row itself looks
        // sound. What gives the damage away is the line end that is gone, which is why lineEnd is
        // false for this row of the table.
        number[3].chop(1);
        QTest::newRow("file cut inside a number")
            << number << false << 3 << t0 + 1.25
            << QStringLiteral(
                   "The last row of %1 (line 11) was left out: the file ends inside it, so it is cut short.");
    }

    void damagedRowsWarn()
    {
        QFETCH(QList<QByteArray>, rows);
        QFETCH(bool, lineEnd);
        QFETCH(int, kept);
        QFETCH(double, thirdTime);
        QFETCH(QString, warning);
        QByteArray bytes = join(headLines(false) + QList<QByteArray>{s_header} + rows);
        if (!lineEnd)
            bytes.chop(1);
        const QString path = file(bytes);
        auto r = kit::runImport(s_plugin, path, false);
        QCOMPARE(r->recorder->times.value(0)->n_rows, arma::uword(kept + 1));
        QCOMPARE(r->recorder->times.value(0)->at(2), thirdTime);
        QCOMPARE(r->mark.warnings(), QStringList{warning.arg(path)});
        QCOMPARE(
            r->recorder->tail(2).value(0),
            QStringLiteral("message:Finished loading nu plasma II/III sample data with warnings. Check messages."));
    }

    // A row with more fields than the header (an inserted field, a decimal comma) is left out with
    // a warning naming its line; its values never shift into the next channels.
    void extraFieldRowIsLeftOut()
    {
        QList<QByteArray> rows = dataLines(4);
        // The time 0.75 written with a decimal comma makes six fields. Read by position, this row
        // would give the time 0, 75 for m204.0 and 21 for m206.
        rows[1] = "2,0,75,11,21,31";
        const QString path = file(join(headLines(false) + QList<QByteArray>{s_header} + rows));
        auto r = kit::runImport(s_plugin, path, false);
        const double t0 = seconds(14, 7, 35);
        // Near 1.55e9 seconds, neighbouring doubles lie about 2.4e-7 apart. A tolerance of 1e-6
        // leaves room for that and still tells the closing point from the row 0.001 s before it.
        QVERIFY(arma::approx_equal(*r->recorder->times.value(0), arma::vec{t0 + 0.25, t0 + 1.25, t0 + 1.75, t0 + 1.751},
                                   "absdiff", 1e-6));
        const arma::vec m206 = *r->recorder->data.value(0).value("m206");
        // head(3) leaves out the closing point, whose NaN equals nothing. The value 31 of the
        // dropped row must not appear.
        QVERIFY(arma::approx_equal(m206.head(3), arma::vec{30, 32, 33}, "absdiff", 0.0));
        QCOMPARE(
            r->mark.warnings(),
            QStringList{
                QStringLiteral("1 rows of %1 had more fields than the header and were left out (lines 9).").arg(path)});
        QCOMPARE(
            r->recorder->tail(2).value(0),
            QStringLiteral("message:Finished loading nu plasma II/III sample data with warnings. Check messages."));
    }

    // Bytes after the data rows that are no rows are named, not dropped without a word.
    void garbageTailWarns()
    {
        const QString path = file(join(headLines(false) + QList<QByteArray>{s_header} + dataLines(2)) +
                                  QByteArray("\x8f\x01zz\n\xfe\xff\n"));
        auto r = kit::runImport(s_plugin, path, false);
        QCOMPARE(r->recorder->times.value(0)->n_rows, arma::uword(3));
        QCOMPARE(r->mark.warnings(),
                 QStringList{QStringLiteral("2 lines after line 9 of %1 are not data rows and were not read (lines "
                                            "10-11).")
                                 .arg(path)});
    }

    void importIntoStore()
    {
        const QString path = file(standard(true));
        DataManager *store = Session().data();
        // -1 stands for a signal that did not come, which 0 could not show.
        int samplesWhenFileAdded = -1;
        QMetaObject::Connection c = connect(store, &DataManager::dataFileAdded, this,
                                            [&] { samplesWhenFileAdded = store->samplesMetaDataList().size(); });
        auto r = kit::runImport(s_plugin, path, true);
        // The lambda holds references to locals of this function while its context object lives
        // on, so the connection has to go before the function returns.
        disconnect(c);
        // The store announces the file before its sample is in, so a listener to dataFileAdded
        // cannot count on finding the sample.
        QCOMPARE(samplesWhenFileAdded, 0);
        const auto files = store->importedMassSpecFiles();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0]->numberOfDataPoints(), 5);
        QCOMPARE(files[0]->machineName(), QStringLiteral("Nu Plasma II/III"));
        QCOMPARE(files[0]->listOfSamples(), QList<QString>{QFileInfo(path).fileName()});
        QCOMPARE(files[0]->startDateTime().toMSecsSinceEpoch(), qint64((seconds(14, 7, 35) + 0.25) * 1000));
        const auto samples = store->samplesMetaDataList();
        QCOMPARE(samples.size(), 1);
        QCOMPARE(samples[0]->sampleName(), QFileInfo(path).fileName());
        const auto loaded = r->mark.find(QStringLiteral("Loaded 5 data points from %1.").arg(path));
        QVERIFY(loaded);
        QCOMPARE(loaded->origin(), QStringLiteral("Nu Plasma II/III import module"));
        const auto ax = store->timeSeries("m208.0", TimeSeriesData::AllTimeSeriesTypes);
        QCOMPARE(ax->property("Units").toString(), QStringLiteral("V"));
        QCOMPARE(ax->property("Collector").toString(), QStringLiteral("Ax"));
        QCOMPARE(store->timeSeries("m204.0", TimeSeriesData::AllTimeSeriesTypes)->property("Collector").toString(),
                 QStringLiteral("L2"));

        // The same file again: refused by the store, no records, the failure message.
        auto again = kit::runImport(s_plugin, path, true);
        QCOMPARE(store->importedMassSpecFiles().size(), 1);
        QCOMPARE(again->recorder->tail(3),
                 (QStringList{"progress:100", "message:Couldn't load data. Check messages.", "finished"}));
        QVERIFY(!again->mark.any(QStringLiteral("Loaded ")));
    }

    // Damaged copies may be read or refused, so no fixed result is expected. What must hold is
    // that the import ends with finished, and that each announced block has as many values in
    // every channel as it has times.
    void seededSweep()
    {
        const QList<QByteArray> copies = kit::damagedCopies(standard(true, 6), 200, 21u);
        for (int i = 0; i < copies.size(); ++i) {
            auto r = kit::runImport(s_plugin, file(copies.at(i)), false);
            const QString at = QString::number(i);
            QVERIFY2(r->recorder->names().last() == QLatin1String("finished"), qPrintable(at));
            for (int n = 0; n < r->recorder->times.size(); ++n) {
                const arma::uword rows = r->recorder->times.value(n)->n_rows;
                // The least a block can hold is one real row and the closing point.
                QVERIFY2(rows >= 2, qPrintable(at));
                for (const auto &v : r->recorder->data.value(n))
                    QVERIFY2(v->n_rows == rows, qPrintable(at));
            }
        }
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code that moc makes for it has to be
// included here, after the class; without it the program would not link.
MIRELO_TEST(TestNuPlasma)
#include "tst_nuplasma.moc"
