/*
 * Runs the X Series importer on small exports built in memory and compares the events it announces
 * and the warnings it logs with exact expected ones. Most tests take the text of threeRuns, change
 * or cut it at a known place, write it under a fresh name with file() and pass it to
 * kit::runImport, whose result holds the recorded events and data and the logged messages. The
 * literals they search for and the line numbers they expect depend on that text. Settings and
 * store are shared by all tests, so init() clears both before each of them.
 */
#include "importerkit.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString s_plugin = QStringLiteral("XSeriesImporter");

QByteArray run(const QByteArray &caption, const QByteArray &stamp, int rows, int firstValue)
{
    // The caption line starts with a comma and has four blanks before the stamp. Row times are in
    // milliseconds, and the three channels lie 100 apart: with firstValue 10 the rows go from
    // "0,10,110,210" to "3000,13,113,213". With 0 rows just the caption line is left.
    QByteArray out = "," + caption + "    " + stamp + "\n";
    for (int i = 0; i < rows; ++i)
        out += QByteArray::number(i * 1000) + "," + QByteArray::number(firstValue + i) + "," +
               QByteArray::number(firstValue + 100 + i) + "," + QByteArray::number(firstValue + 200 + i) + "\n";
    return out;
}

// Three runs of four data lines under one header, comma lines between them.
QByteArray threeRuns(const QByteArray &header = "Time,7Li,9Be,11B")
{
    return header + "\n" + run("Blank    (Run: 1)", "15/03/2009 10:22:33 AM", 4, 10) + ",,,,\n" +
           run("Std1    (Run: 2)", "15/03/2009 10:32:33 AM", 4, 20) + ",,,,\n" +
           run("Sample    (Run: 3)", "15/03/2009 10:42:33 AM", 4, 30);
}

double seconds(int y, int mo, int d, int h, int mi, int s)
{
    // Read as local time, so the expected values hold in whatever time zone the tests run.
    return double(QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toMSecsSinceEpoch()) / 1000.0;
}

QByteArray withoutFinalLineFeed(QByteArray bytes)
{
    // Takes off all line feeds at the end, not just one, so the text ends within its last line.
    while (bytes.endsWith('\n'))
        bytes.chop(1);
    return bytes;
}

} // namespace

class TestXSeries : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts the files written, so that each gets a name of its own and a test can hold several at
    // once.
    int m_files = 0;

    QString file(const QByteArray &bytes)
    {
        return kit::writeFile(m_dir.filePath(QStringLiteral("xseries%1.csv").arg(++m_files)), bytes);
    }

    // Run n (from 0) of threeRuns: ends at its stamp, four rows a second apart and a break point.
    static void checkRun(const kit::Recorder &r, int n, double stamp, double firstValue)
    {
        // The row at 3000 ms falls on the stamp and the others lie before it: a stamp of 10:22:33
        // puts the first row at 10:22:30. The fifth time is the break point, 0.001 s after the
        // last row.
        const arma::vec expected = {stamp - 3, stamp - 2, stamp - 1, stamp, stamp + 0.001};
        QVERIFY(arma::approx_equal(*r.times.value(n), expected, "absdiff", 1e-6));
        const arma::vec li = *r.data.value(n).value("Li7");
        QCOMPARE(li.n_rows, arma::uword(5));
        QCOMPARE(li(0), firstValue);
        QCOMPARE(li(3), firstValue + 3);
        // The break point holds no number, so its row cannot be taken for a measurement.
        QVERIFY(std::isnan(li(4)));
        // B11 is the third channel, 200 above the first: for the first run its last row is 213. A
        // shifted column would show here.
        QCOMPARE(r.data.value(n).value("B11")->at(3), firstValue + 203);
        QCOMPARE(r.starts.value(n).toMSecsSinceEpoch(), qint64((stamp - 3) * 1000));
        QCOMPARE(r.ends.value(n).toMSecsSinceEpoch(), qint64(stamp * 1000));
        // Counted from the first to the last row, without the break point.
        QCOMPARE(r.durations.value(n), 3.0);
    }

private Q_SLOTS:
    void init()
    {
        // Drops a date format that an earlier test has set; the tests that do not set one expect
        // the default order of day, month, year.
        QSettings().clear();
        Session().data()->reset();
    }

    // One and three runs, "Time" and "Region", with and without a final line feed, CR LF: every
    // run gives all its lines, identically in both modes; a probe leaves the store untouched.
    void layouts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("runs");
        QTest::addColumn<QStringList>("channels");
        const QStringList plain = {"Li7", "Be9", "B11"};
        // A single run that ends with its last row, without a comma line; the next row adds that
        // line to show that it makes no difference.
        const QByteArray one = "Time,7Li,9Be,11B\n" + run("Blank    (Run: 1)", "15/03/2009 10:22:33 AM", 4, 10);
        QTest::newRow("one run") << one << 1 << plain;
        QTest::newRow("one run, closing comma line") << one + ",,,,\n" << 1 << plain;
        QTest::newRow("three runs") << threeRuns() << 3 << plain;
        QTest::newRow("three runs, trailing blank lines") << threeRuns() + "\n\n\n" << 3 << plain;
        QTest::newRow("Region header") << threeRuns("Region,7Li,9Be,11B") << 3 << plain;
        QTest::newRow("CR LF") << threeRuns().replace("\n", "\r\n") << 3 << plain;
        // Blank columns are accepted here because no named column follows them; the channels stay
        // the same three. A blank column between channels is refused, as
        // unreadableColumnLineIsRefused shows.
        QTest::newRow("blank columns after the channels") << threeRuns("Time,7Li,9Be,11B,,") << 3 << plain;
    }

    void layouts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, runs);
        QFETCH(QStringList, channels);
        const QString path = file(bytes);
        const int before = Session().data()->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes);
        // The last argument decides about the store: with false the import announces everything
        // but must leave the number of series as it was.
        auto probe = kit::runImport(s_plugin, path, false);
        QCOMPARE(Session().data()->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes), before);
        auto load = kit::runImport(s_plugin, path, true);
        QCOMPARE(probe->recorder->announcements(), load->recorder->announcements());

        const kit::Recorder &r = *probe->recorder;
        // The first five events belong to the whole file. The ten of the first run follow at
        // indexes 5 to 14, so the second run starts at 15.
        QCOMPARE(r.names().mid(0, 5), (QStringList{"task", "progress", "message", "progress", "message"}));
        QCOMPARE(r.events.at(0).text, QStringLiteral("X-Series II Importer"));
        QCOMPARE(r.events.at(2).text, QStringLiteral("Reading file headers..."));
        QCOMPARE(r.events.at(4).text, QStringLiteral("Loading sample data..."));
        QCOMPARE(r.channels.size(), runs);
        QStringList perRun = {"progress",  "message", "sampleNames", "channelNames", "sizeInBytes",
                              "startTime", "endTime", "duration",    "data",         "time"};
        QCOMPARE(r.names().mid(5, 10), perRun);
        QCOMPARE(r.events.at(5).text, QStringLiteral("15"));
        QCOMPARE(r.events.at(6).text, QStringLiteral("Loading sample Blank    (Run: 1)"));
        QCOMPARE(r.events.at(7).text, QStringLiteral("Blank"));
        // Four rows and the break point make 5; with 3 channels of 8 bytes each that is 120. The
        // time column is not counted.
        QCOMPARE(r.events.at(9).text, QString::number(5 * channels.size() * 8));
        QCOMPARE(r.channels.value(0), channels);
        const double stamps[] = {seconds(2009, 3, 15, 10, 22, 33), seconds(2009, 3, 15, 10, 32, 33),
                                 seconds(2009, 3, 15, 10, 42, 33)};
        for (int n = 0; n < runs; ++n)
            checkRun(r, n, stamps[n], 10.0 * (n + 1));
        if (runs == 3) {
            // The runs share the range from 15 to 95: run n of 3, counted from 0, starts at n / 3
            // * 80 + 15, which is 15 for the first and about 41.67 for the second.
            QCOMPARE(r.events.at(15).text, QString::number(1.0 / 3.0 * 80 + 15, 'g', 17));
            QCOMPARE(r.events.at(16).text, QStringLiteral("Loading sample Std1    (Run: 2)"));
        }
        QCOMPARE(r.tail(3), (QStringList{"progress:100", "message:Finished loading sample data", "finished"}));
        QVERIFY(r.warnings.isEmpty());
        QVERIFY(probe->mark.any(QStringLiteral("void XSeriesImporter::importData(bool) ended after ")));
        QCOMPARE(probe->mark.find(QStringLiteral("void XSeriesImporter::importData(bool) ended after "))->origin(),
                 QString());
    }

    // Channels are placed by position: a column line with a column that names no isotope is
    // refused, never read with made-up names.
    void unreadableColumnLineIsRefused_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("warning");
        // Columns are counted from 1 with the time column as the first. XYZ is just as unreadable
        // as ABC, but the warning names the first bad column alone.
        QTest::newRow("letters only") << QByteArray("Time,7Li,ABC,XYZ")
                                      << QStringLiteral("column 3 (\"ABC\") names no isotope.");
        QTest::newRow("blank column between channels")
            << QByteArray("Time,7Li,9Be,11B,,ABC") << QStringLiteral("column 5 (\"\") names no isotope.");
        QTest::newRow("shuffled line") << QByteArray("LB,Ti971,m,e1ieB")
                                       << QStringLiteral("column 2 (\"Ti971\") names no isotope.");
    }

    void unreadableColumnLineIsRefused()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, warning);
        const QString path = file(threeRuns(header));
        // Run with storing switched on, so that the empty store checked below shows that the
        // refusal came before anything was stored.
        auto r = kit::runImport(s_plugin, path, true);
        QCOMPARE(r->mark.warnings(),
                 QStringList{QStringLiteral("Could not load the file \"%1\" as its column line (line 1) cannot be "
                                            "read: ")
                                 .arg(path) +
                             warning});
        QVERIFY(r->recorder->announcements().isEmpty());
        QCOMPARE(Session().data()->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes), 0);
        QCOMPARE(r->recorder->tail(3),
                 (QStringList{"progress:100", "message:Couldn't load data. Check messages.", "finished"}));
    }

    // A run keeps every line with a final line feed. Without one the file ends inside the last
    // run, whose last rows and end may be lost: the run is left out, with a warning, not moved in
    // time by what it lost; the runs before are as they were.
    void runTheFileEndsInsideIsLeftOut_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QTest::newRow("no final line feed") << withoutFinalLineFeed(threeRuns()) << 18;
        // Drops the line feed and the last two digits, so 233 reads as 2. The row still has all
        // its fields and valid numbers, and just the missing line feed tells that something is
        // lost.
        QTest::newRow("cut inside a number") << threeRuns().chopped(3) << 18;
        QTest::newRow("cut before the end of the run") << threeRuns().left(threeRuns().indexOf("2000,32") + 4) << 17;
    }

    void runTheFileEndsInsideIsLeftOut()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        // The sound file is imported first as the measure for the runs before the cut.
        auto whole = kit::runImport(s_plugin, file(threeRuns()), false);
        QCOMPARE(whole->recorder->times.value(2)->n_rows, arma::uword(5));
        QCOMPARE(whole->recorder->data.value(2).value("Li7")->at(3), 33.0);
        const QString path = file(bytes);
        auto cut = kit::runImport(s_plugin, path, false);
        QCOMPARE(cut->recorder->count("sampleNames"), 2);
        for (int n = 0; n < 2; ++n) {
            // The tolerance is 0: the runs before the damaged one must come out exactly as from
            // the sound file.
            QVERIFY(
                arma::approx_equal(*cut->recorder->times.value(n), *whole->recorder->times.value(n), "absdiff", 0.0));
            QCOMPARE(cut->recorder->starts.value(n), whole->recorder->starts.value(n));
        }
        const QString warning = QStringLiteral("Run 3 of the file \"%1\" was left out: the file ends inside it (line "
                                               "%2), so its last rows and its end, at which its time stamp places "
                                               "it, are lost.")
                                    .arg(path)
                                    .arg(line);
        // The same text has to reach both the log and the listener of the import, and it must be
        // the only warning.
        QCOMPARE(cut->mark.warnings(), QStringList{warning});
        QCOMPARE(cut->recorder->warnings, QStringList{warning});
        QCOMPARE(cut->recorder->tail(2).value(0),
                 QStringLiteral("message:Finished loading sample data with warnings. Check messages."));
    }

    // A run whose last row is left out still ends at its stamp: the time of that row places it.
    void runWithItsLastRowLeftOutKeepsItsPlace()
    {
        QByteArray bytes = threeRuns();
        // The row keeps its time but loses two channels. Three rows are left, at 3, 2 and 1 s
        // before the stamp, with the break point just after the last. Placing the run by its last
        // kept row instead would move it one second later.
        bytes.replace("3000,13,113,213", "3000,13");
        const QString path = file(bytes);
        auto r = kit::runImport(s_plugin, path, false);
        const double stamp = seconds(2009, 3, 15, 10, 22, 33);
        QVERIFY(arma::approx_equal(*r->recorder->times.value(0),
                                   arma::vec{stamp - 3, stamp - 2, stamp - 1, stamp - 1 + 0.001}, "absdiff", 1e-6));
        QCOMPARE(
            r->recorder->warnings,
            QStringList{QStringLiteral("1 rows of %1 had fewer fields than the header and were left out (lines 6).")
                            .arg(path)});
    }

    // The edge cases of the format: runs that are read, skipped or refused, with the exact texts.
    void edgeCases_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // An empty format leaves the default in force, and an empty logged text is not checked. A
        // %1 in the logged text stands for the path of the file.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("samples");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("finalMessage");
        const QString ok = QStringLiteral("Finished loading sample data");
        const QString skipped = QStringLiteral("Finished loading sample data with warnings. Check messages.");
        const QString failed = QStringLiteral("Couldn't load data. Check messages.");
        const QByteArray header = "Time,7Li,9Be,11B\n";
        // The AM at the end is missing, which is enough for the stamp not to be recognised. The
        // run is left out and the one before it is kept.
        const QByteArray noSeconds = ",Std 1    (Run: 2)    15/03/2009 10:22:33";
        QTest::newRow("stamp without anything after the seconds")
            << header + run("Blank    (Run: 1)", "15/03/2009 10:20:33 AM", 3, 1) + ",,,,\n" + noSeconds +
                   "\n0,1,2,3\n1000,1,2,3\n"
            << QString() << QStringList{"Blank"}
            << QStringLiteral("Could not load the file \"%1\" due to an unrecognised time stamp \"") + noSeconds + "\"."
            << skipped;
        QTest::newRow("sample name up to the first blank")
            << header + run("Std 1    (Run: 1)", "15/03/2009 10:22:33 AM", 3, 1) << QString() << QStringList{"Std"}
            << QString() << ok;
        // The stamp has the right form but is refused for its date. The message shows it with
        // blanks in place of the slashes and colons, which is why the date formats are written
        // with blanks too.
        QTest::newRow("impossible stamp between good runs")
            << header + run("A    (Run: 1)", "15/03/2009 10:22:33 AM", 3, 1) + ",,,,\n" +
                   run("B    (Run: 2)", "01/01/1970 00:00:01 AM", 3, 1) + ",,,,\n" +
                   run("C    (Run: 3)", "15/03/2009 10:42:33 AM", 3, 1)
            << QString() << QStringList{"A", "C"}
            << QStringLiteral("Could not load the file \"%1\" due to an impossible or invalid time stamp \"01 01 1970 "
                              "00 00 01 AM\" using the date/time format dd MM yyyy hh mm ss. Please check the data "
                              "import locale in preferences or contact mirelo support.")
            << skipped;
        // The run is numbered by its place in the file, counted from 1, and the run after it is
        // read as usual.
        QTest::newRow("run without data lines is skipped")
            << header + run("A    (Run: 1)", "15/03/2009 10:22:33 AM", 0, 1) + ",,,,\n" +
                   run("B    (Run: 2)", "15/03/2009 10:32:33 AM", 3, 1)
            << QString() << QStringList{"B"}
            << QStringLiteral("Could not load run 1 of the file \"%1\" as it holds no data lines.") << skipped;
        // Without "(Run: n)" the caption does not start a run, so the file holds none and the
        // import fails as a whole.
        QTest::newRow("no run mark") << header + run("Blank", "15/03/2009 10:22:33 AM", 3, 1) << QString()
                                     << QStringList()
                                     << QStringLiteral("Could not load the file \"%1\" as it holds no runs.") << failed;
        // A skipped run ends in a warning while others remain; when it was the only one, the
        // import has failed.
        QTest::newRow("every run skipped") << header + run("A    (Run: 1)", "15/03/2009 10:22:33", 3, 1) << QString()
                                           << QStringList() << QString() << failed;
        QTest::newRow("month names with a changed format")
            << header + run("A    (Run: 1)", "15 Mar 2009 10:22:33 AM", 3, 1) << QStringLiteral("dd MMM yyyy hh mm ss")
            << QStringList{"A"} << QString() << ok;
        // The run is read under its name, but the additional marks are enough for the finish
        // message to speak of warnings.
        QTest::newRow("surplus run marks")
            << header + run("A    (Run: 1) (Run: 7) (Run: 8)", "15/03/2009 10:22:33 AM", 3, 1) << QString()
            << QStringList{"A"} << QString() << skipped;
        // The comma line counts as the end of run 1 although it stands above the caption, so that
        // run has no lines of its own and nothing is read.
        QTest::newRow("comma line before the first run")
            << header + ",,,,\n" + run("A    (Run: 1)", "15/03/2009 10:22:33 AM", 3, 1) << QString() << QStringList()
            << QStringLiteral("Could not load run 1 of the file \"%1\" as it holds no data lines.") << failed;
    }

    void edgeCases()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, format);
        QFETCH(QStringList, samples);
        QFETCH(QString, logged);
        QFETCH(QString, finalMessage);
        // Set before the importer runs; init() removes it again before the next data row.
        if (!format.isEmpty())
            QSettings().setValue(QStringLiteral("xSeriesDateFormat"), format);
        auto r = kit::runImport(s_plugin, file(bytes), false);
        QStringList announced;
        // Takes the names from the events in the order in which they were announced, so the
        // comparison also checks the order of the runs.
        for (const kit::Event &e : r->recorder->events)
            if (e.name == QLatin1String("sampleNames"))
                announced << e.text;
        QCOMPARE(announced, samples);
        // The message has to be logged exactly once, not once per pass over the file or per run.
        if (!logged.isEmpty())
            QCOMPARE(r->mark.count(logged.arg(r->importer->fileName())), 1);
        QCOMPARE(r->recorder->tail(3),
                 (QStringList{"progress:100", QStringLiteral("message:") + finalMessage, "finished"}));
        QVERIFY(!r->mark.any(QStringLiteral("Loaded ")));
    }

    // A stamp with milliseconds: they are dropped from the row times, the run ends at its stamp.
    void millisecondsOfTheStampAreDropped()
    {
        QSettings().setValue(QStringLiteral("xSeriesDateFormat"), QStringLiteral("dd MM yyyy hh mm ss.zzz"));
        // The rows lie at 0 and 2500 ms, so unshifted they are at base and base + 2.5 s.
        const QByteArray bytes = "Time,7Li\n,A    (Run: 1)    15/03/2009 10:22:33.750 AM\n0,1\n2500,2\n,,,,\n";
        auto r = kit::runImport(s_plugin, file(bytes), false);
        const double base = seconds(2009, 3, 15, 10, 22, 33);
        // Before the shift row 1 is base + 2.5 s; the end lies 1.75 s after the stamp, so D = 1.
        QVERIFY(arma::approx_equal(*r->recorder->times.value(0), arma::vec{base - 1, base + 1.5, base + 1.501},
                                   "absdiff", 1e-6));
        QCOMPARE(r->recorder->durations.value(0), 1.0);
        // The start and the row times differ here: the start keeps the 750 ms of the stamp and
        // lies at base - 0.25 s, while the first row is at base - 1 s.
        QCOMPARE(r->recorder->starts.value(0).toMSecsSinceEpoch(), qint64(base * 1000) + 750 - 1000);
        QCOMPARE(r->recorder->ends.value(0).toMSecsSinceEpoch(), qint64((base + 1.5) * 1000));
    }

    void sizeInBytesCountsRowsAndChannels()
    {
        QByteArray bytes = "Time";
        for (int c = 0; c < 10; ++c)
            bytes += "," + QByteArray::number(c + 1) + "Li";
        bytes += "\n,A    (Run: 1)    15/03/2009 10:22:33 AM\n";
        // 99 rows and the break point make 100; with 10 channels of 8 bytes each that is 8000.
        for (int i = 0; i < 99; ++i)
            bytes += QByteArray::number(i * 10) + ",1,2,3,4,5,6,7,8,9,10\n";
        auto r = kit::runImport(s_plugin, file(bytes), false);
        QCOMPARE(r->recorder->events.at(9).name, QStringLiteral("sizeInBytes"));
        QCOMPARE(r->recorder->events.at(9).text, QStringLiteral("8000"));
    }

    void probeWithinFiveLines()
    {
        for (const int line : {5, 6}) {
            QByteArray bytes;
            for (int i = 1; i < line; ++i)
                bytes += "free text\n";
            bytes += threeRuns();
            auto importer = kit::importer(s_plugin, file(bytes));
            QCOMPARE(importer->correctFormat(), line == 5);
            // The probe declared for the plugin is checked as well, but just for the file that the
            // importer accepts.
            if (line == 5)
                QVERIFY(kit::declaredProbePasses(s_plugin, importer->fileName()));
        }
    }

    void changedDateFormatTakesEffect()
    {
        // Month first: under the default format 15 would be the month, so the first import finds
        // no valid stamp. The same file is read once the format is changed, which shows that the
        // setting is not kept from the first import.
        const QString path = file("Time,7Li,9Be,11B\n" + run("A    (Run: 1)", "03/15/2009 10:22:33 AM", 3, 1));
        auto refused = kit::runImport(s_plugin, path, false);
        QCOMPARE(refused->recorder->count("sampleNames"), 0);
        QSettings().setValue(QStringLiteral("xSeriesDateFormat"), QStringLiteral("MM dd yyyy hh mm ss"));
        auto read = kit::runImport(s_plugin, path, false);
        QCOMPARE(read->recorder->count("sampleNames"), 1);
        QCOMPARE(read->recorder->ends.value(0).toMSecsSinceEpoch(), qint64(seconds(2009, 3, 15, 10, 22, 33) * 1000));
    }

    // Damaged files: structural damage ends with its error and never "Loaded"; values that are not
    // numbers read as 0, rows with fields missing are left out.
    // What the runs kept of a damaged file is said in one warning (or, for a run skipped, in its
    // own), and the import ends with the warning form of its finish message.
    void damagedRowsWarn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("secondValue");
        QTest::addColumn<QString>("warning");
        const QByteArray good = threeRuns();
        QByteArray letter = good;
        letter.replace("1000,11,111", "1000,1l,111");
        QTest::newRow("letter in a value")
            << letter << 0.0 << QStringLiteral("1 fields of %1 were not numbers and were read as 0 (first at line 4).");
        QByteArray empty = good;
        empty.replace("1000,11,111", "1000,,111");
        QTest::newRow("empty value") << empty << 0.0
                                     << QStringLiteral(
                                            "1 fields of %1 were not numbers and were read as 0 (first at line 4).");
        QByteArray cutRow = good;
        cutRow.replace("1000,11,111,211", "1000,11");
        QTest::newRow("row with fields missing")
            << cutRow << 12.0
            << QStringLiteral("1 rows of %1 had fewer fields than the header and were left out (lines 4).");
        // Cuts in the first row of the third run, right after its time, so the run has no complete
        // line. It is reported as a run without its lines, not as one the file ends inside.
        QTest::newRow("file cut before the last run's lines")
            << good.left(good.indexOf("0,30,130") + 2) << 11.0
            << QStringLiteral("Could not load 1 of the 3 runs of the file \"%1\": their start or end lines are "
                              "missing.");
        QByteArray stamp = good;
        // The time of day is gone, so the second run cannot be placed and is left out; the first
        // run keeps its values.
        stamp.replace("15/03/2009 10:32:33 AM", "15/03/2009");
        QTest::newRow("run without a time stamp")
            << stamp << 11.0
            << QStringLiteral("Could not load the file \"%1\" due to an unrecognised time stamp \",Std1    (Run: 2)  "
                              "  15/03/2009\".");
    }

    // A row with more fields than the header (an inserted field, a decimal comma) is left out with
    // a warning naming its line; its values never shift into the next channels.
    void extraFieldRowIsLeftOut()
    {
        QByteArray bytes = threeRuns();
        // Five fields against four in the header, as if 11 had been split in two. Read by
        // position, 111 would land in the B11 channel.
        bytes.replace("1000,11,111,211", "1000,1,1,111,211");
        const QString path = file(bytes);
        auto r = kit::runImport(s_plugin, path, false);
        const arma::vec li = *r->recorder->data.value(0).value("Li7");
        const arma::vec b = *r->recorder->data.value(0).value("B11");
        // Three rows and the break point.
        QCOMPARE(li.n_elem, arma::uword(4));
        QVERIFY(arma::approx_equal(li.head(3), arma::vec{10, 12, 13}, "absdiff", 0.0));
        QVERIFY(arma::approx_equal(b.head(3), arma::vec{210, 212, 213}, "absdiff", 0.0));
        // The row left out belongs to the first run; the second must be whole and in its place.
        checkRun(*r->recorder, 1, seconds(2009, 3, 15, 10, 32, 33), 20);
        QCOMPARE(
            r->mark.warnings(),
            QStringList{
                QStringLiteral("1 rows of %1 had more fields than the header and were left out (lines 4).").arg(path)});
        QCOMPARE(r->recorder->tail(2).value(0),
                 QStringLiteral("message:Finished loading sample data with warnings. Check messages."));
    }

    // A column line that names no channel is refused; a damaged run caption leaves its lines out,
    // and says which.
    void garbledHeaderAndCaption()
    {
        // The line has no comma, so there is no column after the first that could name a channel.
        QByteArray garbled = threeRuns("A9NgFS;#[GJdGNX_");
        const QString refusedPath = file(garbled);
        auto refused = kit::runImport(s_plugin, refusedPath, true);
        QCOMPARE(refused->mark.warnings(),
                 QStringList{QStringLiteral("Could not load the file \"%1\" as its column line (line 1) names no "
                                            "channels: \"A9NgFS;#[GJdGNX_\".")
                                 .arg(refusedPath)});
        QVERIFY(refused->recorder->announcements().isEmpty());
        QCOMPARE(refused->recorder->tail(3),
                 (QStringList{"progress:100", "message:Couldn't load data. Check messages.", "finished"}));

        QByteArray caption = threeRuns();
        caption.replace("Sample    (Run: 3)    15/03/2009 10:42:33 AM", "1.2.3");
        const QString path = file(caption);
        auto r = kit::runImport(s_plugin, path, false);
        QCOMPARE(r->recorder->count("sampleNames"), 2);
        QCOMPARE(r->mark.warnings(),
                 QStringList{QStringLiteral("4 data lines of the file \"%1\" belong to no run and were left out "
                                            "(lines 15-18); the caption of their run may be damaged.")
                                 .arg(path)});
        QCOMPARE(r->recorder->tail(2).value(0),
                 QStringLiteral("message:Finished loading sample data with warnings. Check messages."));
    }

    void damagedRowsWarn()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(double, secondValue);
        QFETCH(QString, warning);
        const QString path = file(bytes);
        auto r = kit::runImport(s_plugin, path, false);
        QCOMPARE(r->recorder->data.value(0).value("Li7")->at(1), secondValue);
        // The whole list is compared, so the damage has to give this one warning and no other.
        QCOMPARE(r->mark.warnings(), QStringList{warning.arg(path)});
        QCOMPARE(r->recorder->tail(2).value(0),
                 QStringLiteral("message:Finished loading sample data with warnings. Check messages."));
    }

    void corruptInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("runs");
        const QByteArray good = threeRuns();
        // Eight bytes are exactly "Time,7Li": a readable column line with one channel, and nothing
        // after it.
        QTest::newRow("cut in the first line") << good.left(8) << 0;
        QTest::newRow("cut in the start line") << good.left(good.indexOf("(Run: 1)") + 4) << 0;
        // The file ends inside the first run, in the row "1000,1". That run is left out, and there
        // is no earlier one to keep.
        QTest::newRow("cut in a data line") << good.left(good.indexOf("1000,11") + 6) << 0;
        QByteArray marker = good;
        // The mark is recognised by its exact spelling: with a small r the second caption starts
        // no run, and the first and third remain.
        marker[marker.indexOf("(Run: 2)") + 1] = 'r';
        QTest::newRow("flipped run mark") << marker << 2;
        QByteArray date = good;
        date[date.indexOf("15/03/2009 10:32") + 4] = 'x';
        QTest::newRow("flipped date") << date << 2;
        QByteArray field = good;
        // "#Be" names no isotope, and one such column refuses the whole file.
        field[field.indexOf("9Be")] = '#';
        QTest::newRow("flipped header field") << field << 0;
        QByteArray separator = good;
        // Changes the first comma line, the one between runs 1 and 2, so that it no longer
        // separates them.
        separator[separator.indexOf(",,,,")] = ';';
        QTest::newRow("flipped separator") << separator << 2;
        QByteArray wide = "Time";
        for (int c = 0; c < 5000; ++c)
            wide += "," + QByteArray::number(c % 999 + 1) + char('A' + c / 999);
        // Every row lacks most of the header's fields: no run is read.
        QTest::newRow("5000 header columns over 3-field rows") << wide + "\n" + good.mid(good.indexOf('\n') + 1) << 0;
    }

    void corruptInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, runs);
        auto r = kit::runImport(s_plugin, file(bytes), false);
        QCOMPARE(r->recorder->count("sampleNames"), runs);
        QCOMPARE(r->recorder->names().last(), QStringLiteral("finished"));
        QVERIFY(!r->mark.any(QStringLiteral("Loaded ")));
        // Whatever was left out, the channels of a run must stay as long as its times, or values
        // and times would no longer belong together.
        for (int n = 0; n < runs; ++n) {
            const arma::uword rows = r->recorder->times.value(n)->n_rows;
            for (const auto &v : r->recorder->data.value(n))
                QCOMPARE(v->n_rows, rows);
        }
        if (QTest::currentDataTag() == QByteArray("flipped separator")) {
            // The first two runs are read as one up to the next separator: the separator reads as a
            // row of zeros, the start line of the second run is left out as a short row.
            QCOMPARE(r->recorder->times.value(0)->n_rows, arma::uword(10));
        }
    }

    void seededSweep()
    {
        // The copies come from a fixed seed, so a failing index stands for the same copy in each
        // run. No outcome is expected of a single copy; the checks are rules that hold for any
        // input.
        const QList<QByteArray> copies = kit::damagedCopies(threeRuns(), 200, 20u);
        for (int i = 0; i < copies.size(); ++i) {
            auto r = kit::runImport(s_plugin, file(copies.at(i)), false);
            const QString at = QString::number(i);
            QVERIFY2(r->recorder->names().last() == QLatin1String("finished"), qPrintable(at));
            QVERIFY2(!r->mark.any(QStringLiteral("Loaded ")), qPrintable(at));
            for (int n = 0; n < r->recorder->times.size(); ++n) {
                const arma::uword rows = r->recorder->times.value(n)->n_rows;
                // A run that is announced has at least one row and its break point; a run without
                // rows must have been skipped.
                QVERIFY2(rows >= 2, qPrintable(at));
                for (const auto &v : r->recorder->data.value(n))
                    QVERIFY2(v->n_rows == rows, qPrintable(at));
            }
        }
    }
};

MIRELO_TEST(TestXSeries)
#include "tst_xseries.moc"
