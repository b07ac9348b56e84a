/*
 * Feeds small iCAP text files, sound and damaged, to the importer plug-in and checks the signals
 * it sends, the values it delivers and the texts it logs. A test starts from standardLines(),
 * changes a line with with(), picks the line ends with join() and writes the bytes through file().
 * kit::runImport() then runs the plug-in either as a probe, which adds nothing to the store, or as
 * a full load. The recorder of a run keeps the signals in order and its mark gives the log
 * entries. Settings and store are shared by the whole process, so init() clears both before each
 * case.
 */
#include "importerkit.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString s_plugin = QStringLiteral("iCAP Importer");
// One entry for each column of the header: the word "Channel" under "Time", then a dwell time and
// a factor for each of the three masses.
const QByteArray s_info = "Channel,dwell time=0.0100;xcal factor=1.2345,dwell time=0.0200;xcal factor=1.0000,"
                          "dwell time=0.0300;xcal factor=0.5000";

// Index 0 holds the sample name and stamp, 3 the header, 4 the channel information and 5 to 8 the
// data rows. The value of channel c in row r is 10 * c + r, counting channels from 1 and rows from
// 0, so 31 can only be the third channel in the second row.
QList<QByteArray> standardLines()
{
    return {"Sample 1:03/15/2019 10:22:33 AM",
            "Configuration:Machine=iCAP Q",
            "Operator:test",
            "Time,7Li|7Li,206Pb|206Pb,208Pb|208Pb",
            s_info,
            "0.0,10,20,30",
            "0.5,11,21,31",
            "1.0,12,22,32",
            "1.5,13,23,33"};
}

// The line end also follows the last line, so a file made here is complete. Tests of a cut file
// have to remove bytes from the result.
QByteArray join(const QList<QByteArray> &lines, const QByteArray &eol = "\n")
{
    QByteArray out;
    for (const QByteArray &line : lines)
        out += line + eol;
    return out;
}

QList<QByteArray> with(QList<QByteArray> lines, int index, const QByteArray &line)
{
    lines[index] = line;
    return lines;
}

// Takes the date and time as local time, so the expected values follow the time zone of the
// machine the test runs on.
double seconds(int y, int mo, int d, int h, int mi, int s)
{
    return double(QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toMSecsSinceEpoch()) / 1000.0;
}

// The stamp in the first standard line. The data rows count their seconds from here.
const double s_start = seconds(2019, 3, 15, 10, 22, 33);

} // namespace

class TestICAP : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Gives each file a name of its own, since the cases share one directory.
    int m_files = 0;

    QString file(const QByteArray &bytes)
    {
        return kit::writeFile(m_dir.filePath(QStringLiteral("icap%1.csv").arg(++m_files)), bytes);
    }

private Q_SLOTS:
    // Runs before each row of a data table too. Tests may therefore leave settings behind, and
    // layouts() can count on finding just its own sample in the store.
    void init()
    {
        QSettings().clear();
        Session().data()->reset();
    }

    // Every layout the format allows gives the same block, in both modes, and a probe leaves
    // the store as it was.
    void layouts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<double>("start");
        QTest::addColumn<QString>("masses");
        const QStringList plain = {"Li7", "Pb206", "Pb208"};
        // Each part is a channel name with the mass before the bar and the mass after it. Here the
        // two are the same.
        const QString pairs = QStringLiteral("Li7=7/7;Pb206=206/206;Pb208=208/208");
        QTest::newRow("LF") << join(standardLines()) << plain << s_start << pairs;
        QTest::newRow("CR LF") << join(standardLines(), "\r\n") << plain << s_start << pairs;
        QTest::newRow("CR CR LF") << join(standardLines(), "\r\r\n") << plain << s_start << pairs;
        // The extra lines, one of them with a blank and a carriage return, must not count as rows.
        QTest::newRow("trailing empty lines") << join(standardLines()) + "\n\n \r\n\n" << plain << s_start << pairs;
        // Without a bar there is no second mass, and the text of the masses is empty.
        QTest::newRow("without bar") << join(with(standardLines(), 3, "Time,7Li,206Pb,208Pb")) << plain << s_start
                                     << QString();
        // The oxide adds 16 to the mass: 48 becomes 64 and 75 becomes 91. The masses come sorted
        // by channel name, unlike the channels, and 208Pb is absent because it has no second part.
        QTest::newRow("shifted masses") << join(with(standardLines(), 3, "Time,48Ti|48Ti16O,75As|75As16O,208Pb"))
                                        << QStringList{"Ti48", "As75", "Pb208"} << s_start
                                        << QStringLiteral("As75=75/91;Ti48=48/64");
        QTest::newRow("dash date") << join(with(standardLines(), 0, "Sample 1:03-15-2019 10:22:33 AM")) << plain
                                   << s_start << pairs;
        // 10:22:33 PM is 22:22:33, thus 12 hours after the standard start. The 24-hour row below
        // must give the same moment.
        QTest::newRow("PM") << join(with(standardLines(), 0, "Sample 1:03/15/2019 10:22:33 PM")) << plain
                            << s_start + 12 * 3600 << pairs;
        QTest::newRow("24 h") << join(with(standardLines(), 0, "Sample 1:03/15/2019 22:22:33")) << plain
                              << s_start + 12 * 3600 << pairs;
        QTest::newRow("?? is AM") << join(with(standardLines(), 0, "Sample 1:03/15/2019 10:22:33 ??")) << plain
                                  << s_start << pairs;
        QList<QByteArray> twoHeaders = standardLines();
        twoHeaders.insert(2, "Time,1H,2H,3H");
        QTest::newRow("later Time line is the header") << join(twoHeaders) << plain << s_start << pairs;
        QList<QByteArray> blankInside = standardLines();
        // The first insert moves the following rows down by one, so index 6 is the place after the
        // 0.0 row and index 8 the place after the 0.5 row.
        blankInside.insert(6, "");
        blankInside.insert(8, " \r");
        QTest::newRow("blank lines inside the block") << join(blankInside) << plain << s_start << pairs;
    }

    void layouts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, channels);
        QFETCH(double, start);
        QFETCH(QString, masses);
        const QString path = file(bytes);

        const int before = Session().data()->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes);
        auto probe = kit::runImport(s_plugin, path, false);
        // A probe must not add channels to the store; the count is taken again before the load,
        // which may.
        QCOMPARE(Session().data()->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes), before);
        auto load = kit::runImport(s_plugin, path, true);
        // The import window shows what the probe announced, so a load that announced something
        // else would not match it.
        QCOMPARE(probe->recorder->announcements(), load->recorder->announcements());

        const kit::Recorder &r = *probe->recorder;
        // The three opening signals take the places 0 to 2 and the nine announcements 3 to 11. The
        // fixed indexes below, such as 3 for the sample name and 11 for the masses, depend on this
        // order.
        QCOMPARE(r.names().mid(0, 3), (QStringList{"task", "progress", "message"}));
        QCOMPARE(r.names().mid(3, 9), (QStringList{"sampleNames", "channelNames", "sizeInBytes", "startTime", "endTime",
                                                   "duration", "data", "time", "masses"}));
        QCOMPARE(r.events.at(3).text, QStringLiteral("Sample 1"));
        QCOMPARE(r.events.at(5).text, QString::number(bytes.size()));
        QCOMPARE(r.channels.value(0), channels);
        QCOMPARE(r.events.at(11).text, masses);
        QCOMPARE(r.starts.value(0).toMSecsSinceEpoch(), qint64(start * 1000));

        // Rows 0.0 to 1.5 s: the last line is a data row, not a footer, and is read; row 4 is the
        // break point.
        const arma::vec expectedTime = {start, start + 0.5, start + 1.0, start + 1.5, start + 1.501};
        // The tolerance is needed because doubles near 1.55e9 cannot hold the added fractions of a
        // second exactly.
        QVERIFY(arma::approx_equal(*r.times.value(0), expectedTime, "absdiff", 1e-6));
        const arma::vec first = *r.data.value(0).value(channels.at(0));
        // Four data rows and the break point.
        QCOMPARE(first.n_rows, arma::uword(5));
        QCOMPARE(first(0), 10.0);
        QCOMPARE(first(3), 13.0);
        // The break point has no value. NaN differs even from itself, so it needs isnan() and not
        // a comparison.
        QVERIFY(std::isnan(first(4)));
        QCOMPARE(r.data.value(0).value(channels.at(2))->at(1), 31.0);
        // The end is the time of the break point, 1.5 s plus 0.001 s after the start, not that of
        // the last data row.
        QCOMPARE(r.ends.value(0).toMSecsSinceEpoch(), qint64((start + 1.501) * 1000));
        QCOMPARE(r.durations.value(0), 1.501);
        // The sample the selection dialog works from spans what the import window shows.
        const auto samples = Session().data()->samplesMetaDataList();
        // The probe and the load together leave one sample.
        QCOMPARE(samples.size(), 1);
        // Stamps near 1.55e9 s hold about 0.2 us.
        const double span = samples.first()->endTimestamp() - samples.first()->startTimestamp();
        QVERIFY2(std::abs(span - r.durations.value(0)) < 1e-6, qPrintable(QString::number(span, 'g', 17)));
        QCOMPARE(r.tail(2), (QStringList{"progress:100", "message:Finished loading iCAP sample data"}));
        // A full load goes on to "finished", whereas a successful probe ends with its message.
        QCOMPARE(load->recorder->names().last(), QStringLiteral("finished"));
    }

    // The edge cases of the format, with the exact log texts and the ends of the signal list.
    void edgeCases_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The text has %1 where the path goes, because the path is not known until the file is
        // written. An empty text means that no log entry is looked for.
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QStringList>("channels");
        // Counts the break point as a row. Zero stands for a file that is refused and announces
        // nothing.
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("tail");
        const QStringList ok = {"progress:100", "message:Finished loading iCAP sample data"};
        const QStringList stopped = {"progress:100", "finished"};
        const QStringList badStamp = {"message:A problem occurred. Check messages.", "progress:100", "finished"};
        const QString impossible = QStringLiteral(
            "Could not load the file \"%1\" due to an impossible or invalid time stamp \"%2\" using the date/time "
            "format MM dd yyyy hh mm ss. Please check the data import locale in preferences or contact mirelo "
            "support.");

        QList<QByteArray> late = standardLines();
        late.insert(1, "Time,1H");
        QTest::newRow("Time line on line 1 is not seen")
            << join(with(late, 0, "Time,1H:03/15/2019 10:22:33 AM")) << QString()
            << QStringList{"Li7", "Pb206", "Pb208"} << 5 << ok;
        QList<QByteArray> far = standardLines();
        far.insert(3, QByteArray());
        for (int i = 0; i < 27; ++i)
            far.insert(3, "free");
        QTest::newRow("Time line after line 30 is not seen")
            << join(far) << QStringLiteral("Did not load file \"%1\" as it has no channel header line.")
            << QStringList() << 0 << stopped;
        // Taken as UTC, 05:20:00 on that day is exactly 30000000 s after the start of 1970: 347
        // days and 19200 s. This stamp is one second earlier and is refused. Passing "%1" as the
        // first argument keeps that place free for the path, which edgeCases() fills in.
        QTest::newRow("05:19:59 refused")
            << join(with(standardLines(), 0, "S:12/14/1970 05:19:59")) << impossible.arg("%1", "12 14 1970 05 19 59 ")
            << QStringList() << 0 << badStamp;
        QTest::newRow("05:20:00 accepted") << join(with(standardLines(), 0, "S:12/14/1970 05:20:00")) << QString()
                                           << QStringList{"Li7", "Pb206", "Pb208"} << 5 << ok;
        // The carriage return must not become part of the last channel name.
        QTest::newRow("final carriage return in header")
            << join(with(standardLines(), 3, "Time,7Li|7Li,206Pb|206Pb,208Pb|208Pb\r")) << QString()
            << QStringList{"Li7", "Pb206", "Pb208"} << 5 << ok;
        // The second 75As column would repeat the name As75, so it is named by its second mass, 75
        // + 16 = 91.
        QTest::newRow("As75 and As91") << join(with(standardLines(), 3, "Time,75As|75As,75As|75As16O,208Pb"))
                                       << QString() << QStringList{"As75", "As91", "Pb208"} << 5 << ok;
        // With no second mass there is nothing to rename by, and the file is refused.
        QTest::newRow("duplicate without second part")
            << join(with(standardLines(), 3, "Time,75As,75As,208Pb"))
            << QStringLiteral("Did not load file \"%1\" as it has a duplicate channel name (As75).") << QStringList()
            << 0 << stopped;
        // The third column is renamed to As91 as well, but the second already has that name.
        QTest::newRow("renamed into a taken name")
            << join(with(standardLines(), 3, "Time,75As|75As,75As|75As16O,75As|75As16O"))
            << QStringLiteral("Did not load file \"%1\" as it has a duplicate channel name (As91).") << QStringList()
            << 0 << stopped;
        const QString noLines = QStringLiteral("Did not load file \"%1\" as it has 0 lines of data.");
        // The first six lines end with a single data row. With the break point that makes 2 rows,
        // the fewest a loaded file can have.
        QTest::newRow("information line and one data line")
            << join(standardLines().mid(0, 6)) + "\n\n"
            << QString() << QStringList{"Li7", "Pb206", "Pb208"} << 2 << ok;
        QTest::newRow("two data lines") << join(standardLines().mid(0, 7)) << QString()
                                        << QStringList{"Li7", "Pb206", "Pb208"} << 3 << ok;
        QList<QByteArray> footer = standardLines();
        footer << "Footer:end";
        QTest::newRow("footer after the data")
            << join(footer) << QString() << QStringList{"Li7", "Pb206", "Pb208"} << 5 << ok;
        // The length is given so that the five bytes are taken as they stand: a blank, a line end,
        // a carriage return and two more line ends.
        QTest::newRow("only blank lines after the header")
            << join(standardLines().mid(0, 5)) + QByteArray(" \n\r\n\n", 5) << noLines << QStringList() << 0 << stopped;
        // This header has no mass number before the bar. Only its column is dropped, and the rest
        // of the file still loads.
        QTest::newRow("unreadable channel header is passed over")
            << join(with(standardLines(), 3, "Time,7Li|7Li,Pb|206Pb,208Pb|208Pb"))
            << QStringLiteral("Could not process the channel name Pb|206Pb in file \"%1\"")
            << QStringList{"Li7", "Pb208"} << 5 << ok;
        // The row with two fields goes, which leaves three data rows and the break point.
        QTest::newRow("short data lines are left out")
            << join(with(standardLines(), 6, "0.5,11")) << QString() << QStringList{"Li7", "Pb206", "Pb208"} << 4
            << QStringList{"progress:100", "message:Finished loading iCAP sample data with warnings. Check messages."};
    }

    void edgeCases()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, logged);
        QFETCH(QStringList, channels);
        QFETCH(int, rows);
        QFETCH(QStringList, tail);
        const QString path = file(bytes);
        for (const bool add : {false, true}) {
            auto run = kit::runImport(s_plugin, path, add);
            const kit::Recorder &r = *run->recorder;
            // Exactly once in each run, so an entry logged twice fails as well.
            if (!logged.isEmpty())
                QCOMPARE(run->mark.count(logged.arg(path)), 1);
            if (rows == 0) {
                QVERIFY(r.announcements().isEmpty());
                QCOMPARE(r.tail(tail.size()), tail);
                // A refused file delivers no times or values, so the checks below would have
                // nothing to read.
                continue;
            }
            QCOMPARE(r.channels.value(0), channels);
            QCOMPARE(r.times.value(0)->n_rows, arma::uword(rows));
            const arma::vec &t = *r.times.value(0);
            QCOMPARE(t(rows - 1), t(rows - 2) + 0.001);
            QCOMPARE(r.ends.value(0).toMSecsSinceEpoch(), qint64(t(rows - 1) * 1000));
            // The closing signals in the table are those of a probe. A load sends more after them,
            // so only its last signal is checked.
            if (!add)
                QCOMPARE(r.tail(tail.size()), tail);
            else
                QCOMPARE(r.names().last(), QStringLiteral("finished"));
        }
    }

    void shortRowsAndSecondFactor()
    {
        // A short line is left out, not read as 0 in the missing columns.
        auto run = kit::runImport(s_plugin, file(join(with(standardLines(), 6, "0.5,11"))), false);
        const auto &data = run->recorder->data.value(0);
        // Index 1 now holds the row of 1.0 s, and it does so in all three channels.
        QCOMPARE(data.value("Li7")->at(1), 12.0);
        QCOMPARE(data.value("Pb206")->at(1), 22.0);
        QCOMPARE(data.value("Pb208")->at(1), 32.0);
    }

    // Values that are not numbers read as 0, a last row the file ends inside is left out: one
    // warning, and the warning form of the finish message.
    void damagedRowsWarn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The value of Li7 at index 1: 11 when the row of 0.5 s is intact, 0 when its own field is
        // damaged.
        QTest::addColumn<double>("secondValue");
        QTest::addColumn<QString>("warning");
        // The field holds a small letter L in place of the second digit.
        QTest::newRow("letter in a value")
            << join(with(standardLines(), 6, "0.5,1l,21,31")) << 0.0
            << QStringLiteral("1 fields of %1 were not numbers and were read as 0 (first at line 7).");
        // Taking 5 bytes off leaves "1.5,13,2" with no line end. The 2 could pass for a full
        // value, so the whole row is dropped.
        QTest::newRow("file cut inside the last row")
            << join(standardLines()).chopped(5) << 11.0
            << QStringLiteral("The last row of %1 (line 9) was left out: the file ends inside it, so it is cut short.");
        // All four fields are unreadable, the time among them. The row of 0.5 s before it is
        // untouched, so the second value stays 11.
        QTest::newRow("garbage in a row")
            << join(with(standardLines(), 7, QByteArray("\x01zz,\xff,\x02,\x03", 9))) << 11.0
            << QStringLiteral("4 fields of %1 were not numbers and were read as 0 (first at line 8).");
    }

    void damagedRowsWarn()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(double, secondValue);
        QFETCH(QString, warning);
        const QString path = file(bytes);
        auto r = kit::runImport(s_plugin, path, false);
        QCOMPARE(r->recorder->data.value(0).value("Li7")->at(1), secondValue);
        // Compares the whole list, so a second warning would fail too.
        QCOMPARE(r->mark.warnings(), QStringList{warning.arg(path)});
        QCOMPARE(r->recorder->tail(1).value(0),
                 QStringLiteral("message:Finished loading iCAP sample data with warnings. Check messages."));
    }

    // A row with more fields than the header (an inserted field, a decimal comma) is left out with
    // a warning naming its line; its values never shift into the next channels. Empty fields at
    // the end of a row are no extra fields.
    void extraFieldRowsAreLeftOut_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("leftOut");
        // A value of 1.1 written with a comma makes five fields where the header has four. Reading
        // on would put 1 into Pb206 and 21 into Pb208.
        QTest::newRow("decimal comma") << QByteArray("0.5,1,1,21,31") << true;
        QTest::newRow("inserted field at the end") << QByteArray("0.5,11,21,31,99") << true;
        QTest::newRow("trailing comma") << QByteArray("0.5,11,21,31,") << false;
    }

    void extraFieldRowsAreLeftOut()
    {
        QFETCH(QByteArray, row);
        QFETCH(bool, leftOut);
        const QString path = file(join(with(standardLines(), 6, row)));
        auto r = kit::runImport(s_plugin, path, false);
        const auto &data = r->recorder->data.value(0);
        const arma::vec li = *data.value("Li7");
        const arma::vec pb = *data.value("Pb208");
        if (!leftOut) {
            QVERIFY(arma::approx_equal(li.head(3), arma::vec{10, 11, 12}, "absdiff", 0.0));
            QVERIFY(r->mark.warnings().isEmpty());
            return;
        }
        // Three rows are left, and the break point makes four.
        QCOMPARE(li.n_elem, arma::uword(4));
        QVERIFY(arma::approx_equal(li.head(2), arma::vec{10, 12}, "absdiff", 0.0));
        QVERIFY(arma::approx_equal(pb.head(2), arma::vec{30, 32}, "absdiff", 0.0));
        // The time of the row must go together with its values, or the rows after it would sit at
        // the wrong moments.
        QVERIFY(arma::approx_equal(r->recorder->times.value(0)->head(2), arma::vec{s_start, s_start + 1.0}, "absdiff",
                                   1e-6));
        QCOMPARE(
            r->mark.warnings(),
            QStringList{
                QStringLiteral("1 rows of %1 had more fields than the header and were left out (lines 7).").arg(path)});
        QCOMPARE(r->recorder->tail(1).value(0),
                 QStringLiteral("message:Finished loading iCAP sample data with warnings. Check messages."));
    }

    // Without the "Channel" line the first data row is data, not the dwell times: loaded, with a
    // warning that no dwell times or factors were read.
    void missingInformationLine()
    {
        QList<QByteArray> lines = standardLines();
        lines.removeAt(4);
        const QString path = file(join(lines));
        auto r = kit::runImport(s_plugin, path, false);
        const arma::vec li = *r->recorder->data.value(0).value("Li7");
        // All four data rows and the break point. A row taken for the information line would leave
        // only four.
        QCOMPARE(li.n_elem, arma::uword(5));
        QVERIFY(arma::approx_equal(li.head(4), arma::vec{10, 11, 12, 13}, "absdiff", 0.0));
        QCOMPARE(r->mark.warnings(), QStringList{QStringLiteral("The file \"%1\" has no channel information line "
                                                                "after its header (line 5 is a data row): no dwell "
                                                                "times or xcal factors were read.")
                                                     .arg(path)});
        QCOMPARE(r->recorder->tail(1).value(0),
                 QStringLiteral("message:Finished loading iCAP sample data with warnings. Check messages."));
    }

    void probeWithinTwentyLines()
    {
        for (const int line : {20, 21}) {
            QList<QByteArray> lines = standardLines();
            lines.removeAt(1);
            lines.insert(3, QByteArray());
            for (int i = 4; i < line - 1; ++i)
                lines.insert(3, "free");
            lines.insert(line - 1, "Configuration:Machine=iCAP RQ");
            QCOMPARE(lines.indexOf("Configuration:Machine=iCAP RQ"), line - 1);
            auto importer = kit::importer(s_plugin, file(join(lines)));
            // The remaining lines are the same in both cases, so the place of the Configuration
            // line alone decides the answer.
            QCOMPARE(importer->correctFormat(), line == 20);
            if (line == 20)
                QVERIFY(kit::declaredProbePasses(s_plugin, importer->fileName()));
        }
    }

    // The first line: sample name before the first colon, the seven groups of the stamp.
    void stampTexts()
    {
        // The default format expects the month first and as a number, so "15 Mar" does not fit.
        // The text in the error shows the separators as blanks, with one at the end for the
        // missing AM or PM.
        auto refused = kit::runImport(s_plugin, file(join(with(standardLines(), 0, "X:15-Mar-2019 10:22:33"))), false);
        QVERIFY(refused->mark.any(QStringLiteral("Could not load the file \"%1\" due to an impossible or invalid time "
                                                 "stamp \"15 Mar 2019 10 22 33 \"")
                                      .arg(refused->importer->fileName())));
        // The same line is accepted once the setting describes it.
        QSettings().setValue(QStringLiteral("iCAPDateFormat"), QStringLiteral("dd MMM yyyy hh mm ss"));
        auto named = kit::runImport(s_plugin, file(join(with(standardLines(), 0, "X:15-Mar-2019 10:22:33"))), false);
        QCOMPARE(named->recorder->events.at(3).text, QStringLiteral("X"));
        QCOMPARE(named->recorder->starts.value(0).toMSecsSinceEpoch(), qint64(s_start * 1000));
        // Removed so that the next file is read with the default format again.
        QSettings().remove(QStringLiteral("iCAPDateFormat"));

        auto run7 =
            kit::runImport(s_plugin, file(join(with(standardLines(), 0, "Run 7: 03/15/2019 10:22:33 PM"))), false);
        // The name ends at the first colon; the colons of the time play no part in it.
        QCOMPARE(run7->recorder->events.at(3).text, QStringLiteral("Run 7"));
        QCOMPARE(run7->recorder->starts.value(0).toMSecsSinceEpoch(), qint64((s_start + 12 * 3600) * 1000));
        const auto stamp = run7->mark.find(QStringLiteral("sampleStartTime: "));
        QVERIFY(stamp);
        QCOMPARE(stamp->origin(), QStringLiteral("iCapQ importer"));
        QVERIFY(stamp->message().endsWith(QStringLiteral("; is valid? 1")));
        // This format cannot fit the stamp, which brings out the error text with the fraction and
        // the PM still in it. The setting is left in place, as init() clears it before the next
        // test.
        QSettings().setValue(QStringLiteral("iCAPDateFormat"), QStringLiteral("yyyy"));
        auto fraction =
            kit::runImport(s_plugin, file(join(with(standardLines(), 0, "Run 7: 03/15/2019 10:22:33.5 PM"))), false);
        QVERIFY(fraction->mark.any(QStringLiteral("Could not load the file \"%1\" due to an impossible or invalid time "
                                                  "stamp \"03 15 2019 10 22 33.5 PM\" using the date/time format yyyy.")
                                       .arg(fraction->importer->fileName())));
    }

    // Damaged files end as the format says: structural damage with its error, a damaged value as 0.
    void corruptInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("rows");
        const QByteArray good = join(standardLines());
        const QString badStamp = QStringLiteral("Could not load the file \"%1\" due to an impossible or invalid");
        // 20 bytes reach just past the date, so the time of day is missing.
        QTest::newRow("cut in the first line") << good.left(20) << badStamp << 0;
        // The header is still found, with one channel left in it, but nothing follows.
        QTest::newRow("cut in the header")
            << good.left(good.indexOf("206Pb|"))
            << QStringLiteral("Did not load file \"%1\" as it has 0 lines of data.") << 0;
        // The file ends right after "1.0,", so this row is lost. The rows of 0.0 and 0.5 s and the
        // break point make 3.
        QTest::newRow("cut in a data line") << good.left(good.indexOf("1.0,12") + 4) << QString() << 3;
        QByteArray date = good;
        date[date.indexOf("/15/") + 1] = 'E';
        QTest::newRow("flipped date") << date << badStamp << 0;
        QByteArray field = good;
        field[field.indexOf("206Pb|") + 2] = '!';
        QTest::newRow("flipped header field")
            << field << QStringLiteral("Could not process the channel name 20!Pb|206Pb in file \"%1\"") << 5;
        // With a semicolon after 0.5 the row has three fields instead of four, which leaves three
        // rows and the break point.
        QByteArray separator = good;
        separator[separator.indexOf("0.5,11") + 3] = ';';
        QTest::newRow("flipped separator") << separator << QString() << 4;
        QList<QByteArray> wide = standardLines();
        QByteArray header = "Time";
        QByteArray info = "Channel";
        // The number runs from 1 to 999 and then starts again with the next letter: 1A to 999A,
        // then 1B, up to 5F for the last column. No name repeats, so the file gets past the check
        // for duplicates and fails on its short rows.
        for (int i = 0; i < 5000; ++i) {
            header += "," + QByteArray::number(i % 999 + 1) + char('A' + i / 999);
            info += ",dwell time=0.0100;xcal factor=1.0000";
        }
        wide[3] = header;
        wide[4] = info;
        QTest::newRow("5000 header columns over 3-field rows")
            << join(wide) << QStringLiteral("Did not load file \"%1\" as none of its 4 data rows fits the header.")
            << 0;
    }

    void corruptInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, logged);
        QFETCH(int, rows);
        auto run = kit::runImport(s_plugin, file(bytes), false);
        const kit::Recorder &r = *run->recorder;
        if (!logged.isEmpty())
            QVERIFY(run->mark.any(logged.arg(run->importer->fileName())));
        QVERIFY(!run->mark.any(QStringLiteral("Loaded ")));
        if (rows == 0) {
            QVERIFY(r.announcements().isEmpty());
            QCOMPARE(r.names().last(), QStringLiteral("finished"));
            return;
        }
        QCOMPARE(r.times.value(0)->n_rows, arma::uword(rows));
        // Each channel must be as long as the time column, also when rows were left out.
        for (const auto &v : r.data.value(0))
            QCOMPARE(v->n_rows, arma::uword(rows));
        if (QTest::currentDataTag() == QByteArray("flipped separator")) {
            // "0.5;11,21,31" lacks a field: left out, never read shifted one column left.
            QCOMPARE(r.times.value(0)->at(1), s_start + 1.0);
            QCOMPARE(r.data.value(0).value("Li7")->at(1), 12.0);
        }
    }

    void seededSweep()
    {
        const QByteArray good = join(standardLines(), "\r\n");
        // The fixed seed makes the same 200 copies in each run, so the index printed on a failure
        // leads back to the same bytes.
        const QList<QByteArray> copies = kit::damagedCopies(good, 200, 19u);
        for (int i = 0; i < copies.size(); ++i) {
            auto run = kit::runImport(s_plugin, file(copies.at(i)), false);
            const kit::Recorder &r = *run->recorder;
            QVERIFY2(!r.events.isEmpty() && r.events.first().name == QLatin1String("task"),
                     qPrintable(QString::number(i)));
            const QString last = r.names().last();
            // A damaged copy may end in one of two ways: refused, with no announcement and
            // "finished" last, or read, with the full closing of a probe.
            if (r.announcements().isEmpty()) {
                QVERIFY2(last == QLatin1String("finished"), qPrintable(QString::number(i)));
                continue;
            }
            QCOMPARE(r.tail(2).value(0), QStringLiteral("progress:100"));
            // Checks only the start, since the text may go on to mention warnings.
            QVERIFY2(r.tail(1).value(0).startsWith(QLatin1String("message:Finished loading iCAP sample data")),
                     qPrintable(QString::number(i)));
            const arma::uword n = r.times.value(0)->n_rows;
            // At least one data row and the break point.
            QVERIFY(n >= 2);
            for (const auto &v : r.data.value(0))
                QCOMPARE(v->n_rows, n);
        }
    }
};

MIRELO_TEST(TestICAP)
#include "tst_icap.moc"
