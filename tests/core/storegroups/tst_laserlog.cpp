/*
 * Checks the reading of laser logs at two levels. Some cases give text straight to LaserLogReader,
 * where scan() comes before read() and the arrays, names and spans are looked at after both;
 * others write a file and let the data manager turn it into a record with samples. The text is
 * built from Row lists by logText(), with times in seconds after kBase, and epoch() turns the same
 * seconds into the values expected back. Imports need mass spec data first, which store()
 * supplies. Apart from that missing data, refusals show as a null record and a log message.
 */
#include "store/laserlogreader.h"
#include "storefixture.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace fx;

namespace {

// Fourteen columns, in the order rowText() writes them. The damage cases address fields by
// zero-based position: 5 and 6 are X and Y, 10 the laser state, 11 the repetition rate and 13 the
// spot size.
const QByteArray kHeader =
    "Timestamp,Sequence Number,SubPoint Number,Vertex Number,Comment,X(um),Y(um),Intended X(um),"
    "Intended Y(um),Scan Velocity (um/s),Laser State,Laser Rep. Rate (Hz),Spot Type,Spot Size (um)";
// Two seconds before ten, so that even the short pulse crosses from a one-digit to a two-digit
// hour. The time is local, which epoch() shares.
const QDateTime kBase = QDateTime(QDate(2019, 5, 2), QTime(9, 59, 58));

struct Row
{
    Row(double at, QByteArray state, QByteArray name = "A", QByteArray spot = "35", QByteArray speed = "5",
        QByteArray extra = QByteArray())
        : at(at), state(state), name(name), spot(spot), speed(speed), extra(extra)
    {
    }
    double at;        // seconds after kBase
    QByteArray state; // "On" or "Off"
    QByteArray name;
    QByteArray spot;
    QByteArray speed;
    QByteArray extra; // fields after the spot size, with their leading comma
};

// Times are rounded to whole milliseconds, the finest step QDateTime holds. With the default
// format, 0 gives "2019-05-02 9:59:58.000" and 2 gives "2019-05-02 10:00:00.000".
QByteArray stamp(double at, const QString &format = "yyyy-MM-dd H:mm:ss.zzz")
{
    return kBase.addMSecs(qint64(std::llround(at * 1000))).toString(format).toUtf8();
}

// Fields not taken from the Row are fixed, among them X 10, Y 20 and a repetition rate of 10.
// Nothing is put between the spot size and extra, so extra has to bring its own comma.
QByteArray rowText(const Row &r, const QString &format = "yyyy-MM-dd H:mm:ss.zzz")
{
    return stamp(r.at, format) + ",1,1,3," + r.name + ",10,20,0,0," + r.speed + "," + r.state + ",10,Spot," + r.spot +
           r.extra;
}

// The last row gets a line end too, so splitting the text at line ends leaves an empty last item.
// Item 0 is the header, and item n is line n + 1 of the file.
QByteArray logText(const QList<Row> &rows, const QByteArray &header = kHeader, const QByteArray &eol = "\n",
                   const QString &format = "yyyy-MM-dd H:mm:ss.zzz")
{
    QByteArray text = header + eol;
    for (const Row &r : rows)
        text += rowText(r, format) + eol;
    return text;
}

// Missing parent folders are made first, which images() needs for its nested image folder.
QString writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

double epoch(double at)
{
    return double(kBase.toMSecsSinceEpoch()) / 1000.0 + at;
}

// Off, on, on, off.
const QList<Row> kPulse{{0, "Off"}, {1, "On"}, {2, "On"}, {3, "Off"}};

// value() returns a copy, which the reference keeps alive until the end of the function. An
// unknown name gives an empty vector, so a misspelt column fails in the comparison.
std::vector<double> column(const LaserLogReader &reader, const char *name)
{
    const arma::vec &c = reader.arrays().value(QString::fromLatin1(name));
    return std::vector<double>(c.begin(), c.end());
}

} // namespace

class TestLaserLog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Mass spec times run from 100 s before kBase to 100 s after it in steps of 1 s, which covers
    // the rows written below except those re-dated to 2011.
    static DataManager &store() { return storeWithInput(arma::regspace<arma::vec>(epoch(-100), epoch(100))); }

private Q_SLOTS:
    void needsMassSpecData()
    {
        DataManager &data = *Session().data();
        data.reset();
        // The file does not exist either, so this text shows that the mass spec data is checked
        // before the file is opened. This refusal is thrown, not logged.
        QCOMPARE(thrownText([&] { data.importLaserLog(path("absent.csv")); }),
                 QStringLiteral("You must import your mass spec data before importing the laser log file."));
    }

    void headers_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << kHeader << true;
        QTest::newRow("blank after the comma") << QByteArray(kHeader).replace(",Sequence", ", Sequence") << true;
        // The three bytes stand directly before Timestamp and would make the first column name
        // differ if they were not skipped.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF") + kHeader << true;
        QTest::newRow("semicolons") << QByteArray(kHeader).replace(',', ';') << false;
    }

    void headers()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, accepted);
        DataManager &data = store();
        // The row's tag goes into the file name, so each header has its own file and the expected
        // message can name it.
        const QString file =
            writeFile(path(QStringLiteral("h_%1.csv").arg(QTest::currentDataTag())), logText(kPulse, header));
        const unsigned long mark = MiLog().messageCount();
        QCOMPARE(!data.importLaserLog(file).isNull(), accepted);
        if (!accepted)
            QVERIFY(messagesSince(mark).contains(
                QStringLiteral("Could not load file \"%1\" (incorrect headers). Are you sure this is a laser log file?")
                    .arg(file)));
    }

    void lineEndingsGiveEqualRecords()
    {
        QList<QList<double>> seen;
        for (const QByteArray &eol : {QByteArray("\n"), QByteArray("\r\n"), QByteArray("\r")}) {
            // A store is set up for each line ending because a second log over the same times
            // would be refused as an overlap.
            DataManager &data = store();
            const auto record = data.importLaserLog(writeFile(path("eol.csv"), logText(kPulse, kHeader, eol)));
            QVERIFY(record);
            // Start, end and point count come first, then a start and end for each sample: five
            // numbers for the one pulse. They are compared exactly, since only the line ends
            // differ.
            QList<double> summary{record->startTimestamp(), record->endTimestamp(),
                                  double(record->laserLogTime()->n_elem)};
            for (const auto &s : record->samples())
                summary << s->startTimestamp() << s->endTimestamp();
            seen << summary;
        }
        QCOMPARE(seen[1], seen[0]);
        QCOMPARE(seen[2], seen[0]);
    }

    // Rows off, on, on, off: each switch becomes a step half a microsecond wide.
    void edgeRowsAndOneSample()
    {
        LaserLogReader reader;
        QList<Row> rows = kPulse;
        rows[1].name = "Spot1";
        // The blank name in the second "On" row is expected to come back as Spot1, carried on from
        // the row before.
        rows[2].name = "";
        QCOMPARE(reader.scan(logText(rows)), LaserLogReader::Ok);
        QCOMPARE(reader.read(), LaserLogReader::Ok);
        const std::vector<double> t = column(reader, "laserLogTime");
        // Four rows become six. At 1 s an inserted "Off" point keeps the row's time and the "On"
        // row moves half a microsecond later; at 3 s an inserted "On" point goes half a
        // microsecond before the "Off" row, which stays.
        const std::vector<double> expected{epoch(0), epoch(1), epoch(1) + 5e-7, epoch(2), epoch(3) - 5e-7, epoch(3)};
        QCOMPARE(t.size(), expected.size());
        // The spacing of doubles near 1.6e9 s is 2.4e-7 s.
        for (size_t i = 0; i < t.size(); ++i)
            QVERIFY2(std::abs(t[i] - expected[i]) < 2.5e-7, qPrintable(QString::number(i)));
        QCOMPARE(column(reader, "LaserState"), (std::vector<double>{0, 0, 1, 1, 1, 0}));
        // Inserted points are named "-", here at positions 1 and 4, so they can be told from
        // logged rows.
        QCOMPARE(reader.names(), (QStringList{"A", "-", "Spot1", "Spot1", "-", "A"}));
        QCOMPARE(reader.spans().size(), 1);
        QCOMPARE(reader.spans()[0].name, QStringLiteral("Spot1"));
        QVERIFY(std::abs(reader.spans()[0].start - (epoch(1) + 5e-7)) < 2.5e-7);
        // The span ends at the logged "Off" row at 3 s, not at the inserted point just before it.
        QCOMPARE(reader.spans()[0].end, t.back());
    }

    void equalTimesAndOpenEnd()
    {
        LaserLogReader reader;
        QCOMPARE(reader.scan(logText({{0, "Off"}, {0, "Off"}, {1, "On"}})), LaserLogReader::Ok);
        QCOMPARE(reader.read(), LaserLogReader::Ok);
        const std::vector<double> t = column(reader, "laserLogTime");
        // Of two rows with the same time, the later one is moved on by a microsecond, which keeps
        // the times strictly rising.
        QVERIFY(std::abs(t[1] - t[0] - 1e-6) < 2.5e-7);
        QVERIFY(reader.spans().isEmpty()); // on to the last row: no sample

        DataManager &data = store();
        // A log without a finished pulse still loads, with no samples. It is refused for having
        // none only when damaged rows were left out, as the "no sample left" case shows.
        const auto record = data.importLaserLog(writeFile(path("open.csv"), logText({{0, "Off"}, {1, "On"}})));
        QVERIFY(record);
        QVERIFY(record->samples().isEmpty());
    }

    void spotsAndFlags()
    {
        const QByteArray header = kHeader + ",Spot Angle (deg),MFC1,MFC2,Cell Pressure,Z(um)";
        QList<Row> rows{{0, "Off", "A", "35", "5", ",29,1,2,3,5"},
                        {1, "On", "A", "50 x 20", "5", ",30,1,2,3, 7"},
                        {2, "Off", "A", "35", "5", ",31,1,2,3"},
                        {3, "Off", "A", "35", "5", ",32,1,2,3,9"}};
        LaserLogReader reader;
        QCOMPARE(reader.scan(logText(rows, header)), LaserLogReader::Ok);
        QCOMPARE(reader.read(), LaserLogReader::Ok);
        const LaserLogReader::Span &spot = reader.spans().at(0);
        // "50 x 20" is read as width 50 and height 20 and makes the shape a rectangle, while a
        // single number such as 35 does not. The angle and Z come from the "On" row, with the
        // blank before 7 ignored.
        QCOMPARE(spot.shape, QStringLiteral("rect"));
        QCOMPARE(spot.spotWidth, 50.0);
        QCOMPARE(spot.spotHeight, 20.0);
        QCOMPARE(spot.angle, 30.0);
        QCOMPARE(spot.startZ, 7.0);
        // Rows: off, (edge), on, (edge), off, off; the short third row clears the Z flag for good.
        QCOMPARE(column(reader, "SpotShape"), (std::vector<double>{0, 1, 1, 0, 0, 0}));
        // An inserted point takes its spot from the row after it: 50 before the "On" row and 35
        // before the "Off" row.
        QCOMPARE(column(reader, "SpotWidth_um"), (std::vector<double>{35, 50, 50, 35, 35, 35}));
        // The last row does give a Z of 9, but the flag is already cleared by then, so 0 is
        // expected.
        QCOMPARE(column(reader, "Z_um").back(), 0.0);
        QCOMPARE(column(reader, "SpotAngle_deg").back(), 32.0);
        QCOMPARE(column(reader, "MFC1_ml_min").back(), 1.0);
        QVERIFY(reader.angleFlag());
        QVERIFY(!reader.zFlag());
    }

    // 10:00 must follow 9:59 although its text sorts first.
    void rowsSortByTime()
    {
        LaserLogReader reader;
        QCOMPARE(reader.scan(logText(kPulse)), LaserLogReader::Ok); // 9:59:58 to 10:00:01
        QCOMPARE(reader.read(), LaserLogReader::Ok);
        const arma::vec t = reader.arrays().value("laserLogTime");
        // Sorted as text, the rows would come as 2, 3, 0 and 1 s, that is on, off, off, on, and
        // the last "On" would never be closed.
        QVERIFY(t.is_sorted());
        QCOMPARE(reader.spans().size(), 1);
        QVERIFY(std::abs(reader.spans()[0].end - epoch(3)) < 1e-6);
    }

    void slashDatesEqualDashDates()
    {
        QList<QList<double>> seen;
        for (const QString &format :
             {QStringLiteral("yyyy-MM-dd H:mm:ss.zzz"), QStringLiteral("yyyy/MM/dd H:mm:ss.zzz")}) {
            // Both formats write the same times to the same file name, so each needs its own store
            // to avoid the overlap check.
            DataManager &data = store();
            const unsigned long mark = MiLog().messageCount();
            const auto record =
                data.importLaserLog(writeFile(path("dates.csv"), logText(kPulse, kHeader, "\n", format)));
            QVERIFY(record);
            QVERIFY(messagesSince(mark).filter("lines will be skipped").isEmpty());
            seen << QList<double>{record->startTimestamp(), record->endTimestamp(),
                                  record->samples().value(0)->startTimestamp()};
        }
        QCOMPARE(seen[1], seen[0]);
    }

    // Logs before 2012: a line with a speed and "On" continues the row before it, wherever it sorts to.
    void oldLogsMergeMarkedLines()
    {
        QList<Row> rows{
            {0, "Off", "A", "35", ""}, {2, "On", "A", "35", ""}, {1, "On", "A", "35", "7"}, {3, "Off", "A", "35", ""}};
        QByteArray text = logText(rows);
        // Only the year changes, and that is enough for the reader to treat the log as the old
        // format. epoch() no longer fits these times, so the checks below measure from the first
        // row.
        text.replace("2019-", "2011-");
        LaserLogReader reader;
        QCOMPARE(reader.scan(text), LaserLogReader::Ok);
        QVERIFY(reader.oldFormat());
        QCOMPARE(reader.mergedLineCount(), 1);
        QCOMPARE(reader.read(), LaserLogReader::Ok);
        const std::vector<double> speed = column(reader, "ScanSpeed_um/s");
        // In the text the marked line follows the 2 s row, but by time it follows the 0 s row. Its
        // speed of 7 is expected in the first row, so the order by time decides.
        QCOMPARE(speed.front(), 7.0);
        const std::vector<double> t = column(reader, "laserLogTime");
        const double t0 = t.front();
        // Position 2 is the "On" row after its inserted point, at about 2 s. Had the line at 1 s
        // stayed a row of its own, this would be 1.
        QCOMPARE(std::round(t[2] - t0), 2.0); // the rows at 0, 2 and 3 s with the edge rows between
        QCOMPARE(reader.spans().size(), 1);
    }

    void noDataRows()
    {
        DataManager &data = store();
        // The second line end makes a blank line, which must not count as a data row.
        const QString file = writeFile(path("empty.csv"), kHeader + "\n\n");
        const unsigned long mark = MiLog().messageCount();
        QVERIFY(data.importLaserLog(file).isNull());
        QVERIFY(messagesSince(mark).contains(
            QStringLiteral("The laser log file \"%1\" has no data rows. No data loaded.").arg(file)));
    }

    void badTimestampIsRefused()
    {
        DataManager &data = store();
        QByteArray text = logText(kPulse);
        // One timestamp in an unknown format refuses the entire log, unlike a bad value in a
        // numeric column, which costs only its row.
        text.replace(stamp(2), "02/05/2019 10:00:00");
        const unsigned long mark = MiLog().messageCount();
        QVERIFY(data.importLaserLog(writeFile(path("bad.csv"), text)).isNull());
        QVERIFY(messagesSince(mark).contains(
            "Could not read the date format in the the laser log file \"02/05/2019 10:00:00\". No data loaded."));
        QVERIFY(data.laserLogSamples().isEmpty());
    }

    // A row that cannot be read whole (too few fields, a value in a numeric column that is no
    // finite number, a cut last row) is left out with a warning naming its line; a log whose damage
    // leaves no sample is refused.
    void damagedRowsAreLeftOut_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("samples");
        QTest::addColumn<QString>("message");
        // The second "On" row (line 4) of a pulse with one more row after it.
        const QList<Row> rows = kPulse + QList<Row>{{4, "Off"}};
        const auto withField = [&](int field, const QByteArray &value) {
            QList<QByteArray> lines = logText(rows).split('\n');
            QList<QByteArray> fields = lines[3].split(',');
            fields[field] = value;
            lines[3] = fields.join(',');
            return lines.join('\n');
        };
        // The later arg("%1", name) fills both places in one pass and puts "%1" back as text, so
        // the file path can be filled in once the file is written. Columns are reported by the
        // reader's array names, such as X_um, not by the header text.
        const QString values = QStringLiteral("1 rows of the laser log file \"%1\" held values that are not finite "
                                              "numbers and were left out (lines 4; line 4: %2).");
        QTest::newRow("X abc") << withField(5, "abc") << 1 << values.arg("%1", "X_um");
        QTest::newRow("Y nan") << withField(6, "nan") << 1 << values.arg("%1", "Y_um");
        QTest::newRow("X inf") << withField(5, "inf") << 1 << values.arg("%1", "X_um");
        // Too large for a double, whose limit is near 1.8e308, so it must be treated like inf.
        QTest::newRow("X 1e400") << withField(5, "1e400") << 1 << values.arg("%1", "X_um");
        QTest::newRow("Y empty") << withField(6, "") << 1 << values.arg("%1", "Y_um");
        QTest::newRow("laser state garbled") << withField(10, "O#") << 1 << values.arg("%1", "LaserState");
        QTest::newRow("rep rate nan") << withField(11, "nan") << 1 << values.arg("%1", "LaserRepRate");
        QTest::newRow("spot size empty") << withField(13, "") << 1 << values.arg("%1", "SpotSize_um");
        QList<QByteArray> lines = logText(rows).split('\n');
        lines[3] = stamp(2);
        QTest::newRow("row of one field")
            << lines.join('\n') << 1
            << QStringLiteral("1 rows of the laser log file \"%1\" had too few fields to be read whole and were "
                              "left out (lines 4).");
        QTest::newRow("cut last row")
            << logText(rows).chopped(8) << 1
            << QStringLiteral("The last row of the laser log file \"%1\" (line 6) is cut short and was left out; the "
                              "log may end early.");
        QByteArray both = logText(kPulse);
        both.replace(",On,10,", ",On,nan,");
        QTest::newRow("no sample left")
            << both << 0
            << QStringLiteral("Could not load the laser log file \"%1\": its damage leaves no sample. 2 rows of the "
                              "laser log file \"%1\" held values that are not finite numbers and were left out "
                              "(lines 3, 4; line 3: LaserRepRate).");
    }

    void damagedRowsAreLeftOut()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, samples);
        QFETCH(QString, message);
        DataManager &data = store();
        const QString file = writeFile(path(QStringLiteral("damaged-%1.csv").arg(QTest::currentDataTag())), text);
        const unsigned long mark = MiLog().messageCount();
        const auto record = data.importLaserLog(file);
        QCOMPARE(record.isNull(), samples == 0);
        // arg() replaces each "%1", which the refusal message needs because it names the file
        // twice.
        QVERIFY2(messagesSince(mark).contains(message.arg(file)), qPrintable(messagesSince(mark).join('\n')));
        if (samples == 0)
            return;
        QCOMPARE(record->samples().size(), samples);
        // The pulse from 1 s to 3 s, to the edge rows' microsecond.
        const auto sample = record->samples().first();
        QVERIFY(std::abs(sample->startTimestamp() - epoch(1)) < 1e-5);
        QVERIFY(std::abs(sample->endTimestamp() - epoch(3)) < 1e-5);
    }

    void overlapsWithLoadedLogs()
    {
        DataManager &data = store();
        // The laser is on from 1 s after the start to 1 s before the end, so the log's own bounds
        // are "Off" rows at from and to.
        const auto span = [](double from, double to) {
            return logText({{from, "Off"}, {from + 1, "On"}, {to - 1, "On"}, {to, "Off"}});
        };
        QVERIFY(data.importLaserLog(writeFile(path("a.csv"), span(10, 20))));
        const QString startText = QStringLiteral("Log file start time overlaps with this log file: %1. No data loaded")
                                      .arg(QDir(path("a.csv")).path());
        const QString endText = QStringLiteral("Log file end time overlaps with this log file: %1. No data loaded")
                                    .arg(QDir(path("a.csv")).path());
        struct Case
        {
            const char *name;
            double from, to;
            QString message;
        };
        // With 10 to 20 s loaded, a start at 15 lies inside. An end at exactly 10 already counts
        // as an overlap, and a log from 5 to 40, with neither bound inside, is reported by the end
        // text.
        const QList<Case> refused{{"start inside", 15, 30, startText},
                                  {"end at the loaded start", 0, 10, endText},
                                  {"encloses", 5, 40, endText}};
        for (const Case &c : refused) {
            const unsigned long mark = MiLog().messageCount();
            QVERIFY2(data.importLaserLog(writeFile(path("b.csv"), span(c.from, c.to))).isNull(), c.name);
            QVERIFY2(messagesSince(mark).contains(c.message), c.name);
        }
        QCOMPARE(data.importedLaserLogFiles().size(), 1);
        // Starting exactly where the loaded log ends is allowed, so logs may follow each other
        // without a gap.
        QVERIFY(data.importLaserLog(writeFile(path("c.csv"), span(20, 30))));
        QCOMPARE(data.importedLaserLogFiles().size(), 2);
    }

    void offsets()
    {
        DataManager &data = store();
        const QString file = writeFile(path("off.csv"), logText(kPulse));
        const auto plain = data.importLaserLog(file);
        const double start = plain->samples().at(0)->startTimestamp();
        QCOMPARE(plain->samples().at(0)->offset(), 0.0);

        DataManager &again = store();
        // An offset given at import moves the samples and is kept in each of them, but the
        // record's own timeOffset and start stay as they were.
        const auto moved = again.importLaserLog(file, 5);
        QCOMPARE(moved->samples().at(0)->startTimestamp(), start + 5);
        QCOMPARE(moved->samples().at(0)->offset(), 5.0);
        QCOMPARE(moved->timeOffset(), 0.0);
        QCOMPARE(moved->startTimestamp(), plain->startTimestamp());

        const unsigned long mark = MiLog().messageCount();
        // The last argument decides whether the record's timeOffset takes up the shift; the
        // samples move either way.
        again.applyOffsetToLaserLogSamples(file, 2.5, false);
        QCOMPARE(moved->timeOffset(), 0.0);
        again.applyOffsetToLaserLogSamples(file, 2.5, true);
        QCOMPARE(messagesSince(mark).count("Adjusted the time of 1 laser samples by 2.5 s"), 2);
        QCOMPARE(moved->timeOffset(), 2.5);
        // The shifts add up: 5 at import, then 2.5 twice, gives 10.
        QCOMPARE(moved->samples().at(0)->startTimestamp(), start + 10);
    }

    void images()
    {
        const QString file = writeFile(path("run/Run1_log.csv"), logText({{0, "Off"},
                                                                          {1, "On", "A"},
                                                                          {2, "Off"},
                                                                          {3, "On", "A"},
                                                                          {4, "Off"},
                                                                          {5, "On", "A+B"},
                                                                          {6, "Off"},
                                                                          {7, "On", "C.D"},
                                                                          {8, "Off"}}));
        // The two samples named A share two images, handed out in name order with digits first, so
        // 12_3_x_A.png goes to the earlier one. Names are matched as text: A+B finds its file,
        // while C.D must not take CxD and ends with no image.
        for (const char *name :
             {"A_Ablation_done.png", "12_3_x_A.png", "A+B_Ablation_done.png", "CxD_Ablation_done.png"})
            writeFile(path(QStringLiteral("run/Run1_ImageLog/%1").arg(name)), "png");
        DataManager &data = store();
        const auto record = data.importLaserLog(file);
        QVERIFY(record);
        // The image folder is found from the log's name, with Run1_log.csv leading to
        // Run1_ImageLog beside it.
        QCOMPARE(record->imagesPath(), path("run/Run1_ImageLog"));
        QStringList images;
        for (const auto &s : record->samples())
            images << QFileInfo(s->imageFileName()).fileName();
        QCOMPARE(images, (QStringList{"12_3_x_A.png", "A_Ablation_done.png", "A+B_Ablation_done.png", ""}));
        QCOMPARE(record->samples().at(0)->imageFileName(), path("run/Run1_ImageLog/12_3_x_A.png"));
    }
};

MIRELO_TEST(TestLaserLog)
#include "tst_laserlog.moc"
