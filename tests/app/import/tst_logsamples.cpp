/*
 * Writes small laser logs into a temporary folder, reads them back and compares the samples with
 * values worked out by hand. The helpers build lines and files on one fixed day and turn sample
 * times into seconds after 10:00:00, so that the tables stay readable. Some tests call the reader
 * directly, one checks the arrays derived from a hand-made sample, and the last drives the model
 * through asynchronous loads, edits and a refresh. Table rows of one test overwrite the same file,
 * so a read must be finished before the next write.
 */
#include "waitfor.h"
#include "import/laserlogfilereader.h"
#include "import/logsamplesmodel.h"
#include "importfixture.h"
#include "messagecapture.h"
#include "testregistry.h"

#include <QFile>
#include <QFont>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Fifteen cells, the same number that line() writes, so the two must change together. The angle
// checks rely on this header having one cell more than their fourteen-cell lines.
const QByteArray s_header =
    "Timestamp,Sequence Number,SubPoint Number,Vertex Number,Comment,X(um),Y(um),Intended X(um),Intended Y(um),"
    "Scan Velocity (um/s),Laser State,Laser Rep. Rate (Hz),Spot Type,Spot Size (um),Angle";

// One log line: time after 2019-05-02 10:00:00, name, laser state, spot shape and size, x.
QByteArray line(double seconds, const QByteArray &name, const QByteArray &state, const QByteArray &spot = "50x25",
                const QByteArray &shape = "Circle", double x = 10.0, int hour = 10)
{
    // Rounding to whole milliseconds turns 13.5 into 13500 ms, written as 10:00:13.500. The sum
    // must stay within the day, because QTime wraps at midnight while the date in the line is
    // fixed.
    const QTime t = QTime(hour, 0).addMSecs(int(std::llround(seconds * 1000.0)));
    // H writes the hour without a leading zero: hour 9 gives 9:00:00.000, which the early log
    // further down depends on.
    return "2019-05-02 " + t.toString(QStringLiteral("H:mm:ss.zzz")).toUtf8() + ",1,1,3," + name + "," +
           QByteArray::number(x) + ",20,0,0,5," + state + ",10," + shape + "," + spot + ",30\n";
}

// Returns the full path of the written log. An empty body gives a file with a header and no data
// lines. WriteOnly truncates, so a name used again holds just the new text.
QString writeLog(const QTemporaryDir &dir, const QString &name, const QByteArray &body,
                 const QByteArray &header = s_header)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // QVERIFY returns without a value and does not compile in a function that returns a path, so a
    // failed open ends the whole run instead.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(header + "\n" + body);
    // The local QFile is flushed and closed when it goes out of scope here, so the caller can read
    // the file at once.
    return path;
}

// Seconds since the epoch, counted from the given hour in local time. Whole and half seconds are
// exact in a double of this size, which is why the tests can compare spans with plain equality.
double at(double seconds, int hour = 10)
{
    return double(QDateTime(QDate(2019, 5, 2), QTime(hour, 0)).toMSecsSinceEpoch()) / 1000.0 + seconds;
}

NameMatching matching(const QStringList &materials = {}, bool removeSuffixes = true)
{
    NameMatching m;
    m.materials = materials;
    m.cutoff = 0.6;
    m.removeSuffixes = removeSuffixes;
    return m;
}

using Spans = QList<QPair<double, double>>;

// A sample from 10:00:01 to 10:00:03 becomes {1, 3}. The base is hour 10, so logs written with
// another hour are compared through at() instead.
Spans spans(const LogFileRecord &file)
{
    Spans result;
    for (const LogSample &s : file.samples)
        result << qMakePair(s.start - at(0), s.end - at(0));
    return result;
}

} // namespace

// The laser-log file reader and the laser-log samples model.
class TestLogSamples : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // QtTest calls this before runs() because of the _data suffix, then runs the test once for
    // each row.
    void runs_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Spans>("expected");
        QTest::addColumn<QStringList>("names");
        // The sample starts at the first On and ends at the time of the Off line, 3 s, not at the
        // last On. Both On lines have an empty name, and the name on the Off line wins over the A
        // from before the run.
        QTest::newRow("On, On, Off") << line(0, "A", "Off") + line(1, "", "On") + line(2, "", "On") + line(3, "B", "Off")
                                     << Spans{{1, 3}} << QStringList{"B"};
        // Without a closing Off line the sample is kept and ends at the time of the last line, 2
        // s.
        QTest::newRow("still On at the last line")
            << line(0, "A", "Off") + line(1, "A", "On") + line(2, "A", "On") << Spans{{1, 2}} << QStringList{"A"};
        // Other capitals or a blank before or after the word do not count as On. The log then has
        // no samples, which is a valid result and not a failure.
        QTest::newRow("only On exactly") << line(0, "A", "ON") + line(1, "A", "on") + line(2, "A", "On ") +
                                                line(3, "A", " On") + line(4, "A", "Off")
                                         << Spans{} << QStringList{};
        // The first sample lasts 1 s and the second 13.5 - 2 = 11.5 s. The later one is more than
        // ten times as long, so the short one is dropped.
        QTest::newRow("ten times longer replaces")
            << line(0, "A", "On") + line(1, "A", "Off") + line(2, "A", "On") + line(13.5, "A", "Off")
            << Spans{{2, 13.5}} << QStringList{"A"};
        // Here the second lasts 12 - 2 = 10 s, exactly ten times the first. The limit is a strict
        // greater-than, so both stay.
        QTest::newRow("exactly ten times keeps both")
            << line(0, "A", "On") + line(1, "A", "Off") + line(2, "A", "On") + line(12, "A", "Off")
            << Spans{{0, 1}, {2, 12}} << QStringList{"A", "A"};
        // The lines come as 3, 1 and 0 s. In time order they read Off, On, Off and give {1, 3}; in
        // file order the On at 1 s would be followed by an Off at 0 s.
        QTest::newRow("unsorted lines") << line(3, "A", "Off") + line(1, "A", "On") + line(0, "A", "Off")
                                        << Spans{{1, 3}} << QStringList{"A"};
    }

    void runs()
    {
        QFETCH(QByteArray, body);
        // The alias Spans is needed here: the comma in QPair<double, double> would split the
        // macro's arguments.
        QFETCH(Spans, expected);
        QFETCH(QStringList, names);
        const LogFileRecord file = readLaserLogFile(writeLog(m_dir, QStringLiteral("runs.csv"), body), matching());
        QCOMPARE(spans(file), expected);
        QStringList read;
        for (const LogSample &s : file.samples)
            read << s.name;
        QCOMPARE(read, names);
        // The record carries the bare file name, without the folder that was passed in.
        QCOMPARE(file.name, QStringLiteral("runs.csv"));
        QVERIFY(file.start.isValid());
    }

    void spotsAndShapes_data()
    {
        QTest::addColumn<QByteArray>("spot");
        QTest::addColumn<QByteArray>("shape");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("rectangular");
        QTest::newRow("50x25") << QByteArray("50x25") << QByteArray("Circle") << 50.0 << 25.0 << false;
        // Blanks around the x are accepted.
        QTest::newRow("50 x 25") << QByteArray("50 x 25") << QByteArray("rectangle") << 50.0 << 25.0 << true;
        // A single number gives both width and height. The shape is matched with regard to case:
        // Rect is not rectangular, while rect and rectangle are.
        QTest::newRow("50") << QByteArray("50") << QByteArray("Rect") << 50.0 << 50.0 << false;
        // With an x but nothing after it the height is 0, unlike the row above, where the one
        // number is used twice.
        QTest::newRow("50x") << QByteArray("50x") << QByteArray("rect") << 50.0 << 0.0 << true;
        // A capital X is no separator, so neither size can be read. Both become 0 and the sample
        // is still kept.
        QTest::newRow("50X25") << QByteArray("50X25") << QByteArray("Circle") << 0.0 << 0.0 << false;
    }

    void spotsAndShapes()
    {
        QFETCH(QByteArray, spot);
        QFETCH(QByteArray, shape);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(bool, rectangular);
        // One On line and one Off line make exactly one sample, so the checks below can use
        // first().
        const QString path =
            writeLog(m_dir, QStringLiteral("spots.csv"), line(0, "A", "On", spot, shape) + line(1, "A", "Off"));
        const LogFileRecord file = readLaserLogFile(path, matching());
        QCOMPARE(file.samples.size(), 1);
        QCOMPARE(file.samples.first().spotWidth, width);
        QCOMPARE(file.samples.first().spotHeight, height);
        QCOMPARE(file.samples.first().rectangular, rectangular);
        QCOMPARE(file.samples.first().angle, 30.0);
    }

    void destinations_data()
    {
        QTest::addColumn<QStringList>("samples");
        QTest::addColumn<bool>("removeSuffixes");
        QTest::addColumn<double>("cutoff");
        QTest::addColumn<QStringList>("expected");
        // The endings _1, -r2 and _12 come off and leave the name of the material. The ending _a
        // stays, and at a cutoff of 0.9 NIST610_a is not close enough to NIST610, so that sample
        // keeps its own name.
        QTest::newRow("suffixes") << QStringList{"NIST610_1", "NIST610-r2", "NIST610_12", "NIST610_a"} << true << 0.9
                                  << QStringList{"NIST610", "NIST610", "NIST610", "NIST610_a"};
        // With removal switched off the ending survives, and the name is too far from NIST610 to
        // take its place.
        QTest::newRow("suffixes kept") << QStringList{"Zircon_1"} << false << 0.6 << QStringList{"Zircon_1"};
        // Quartz does not match the one material, NIST610. Both samples still end up under the
        // same stripped name instead of two separate ones.
        QTest::newRow("below the cutoff, then the file's own")
            << QStringList{"Quartz_1", "Quartz_2"} << true << 0.6 << QStringList{"Quartz", "Quartz"};
    }

    void destinations()
    {
        QFETCH(QStringList, samples);
        QFETCH(bool, removeSuffixes);
        QFETCH(double, cutoff);
        QFETCH(QStringList, expected);
        QByteArray body;
        double t = 0;
        for (const QString &name : samples) {
            // Samples run from 0 to 1 s, 2 to 3 s and so on. Equal lengths matter: a sample more
            // than ten times as long as the one before it could replace it and shorten the list.
            body += line(t, name.toUtf8(), "On") + line(t + 1, name.toUtf8(), "Off");
            t += 2;
        }
        NameMatching names = matching({QStringLiteral("NIST610")}, removeSuffixes);
        names.cutoff = cutoff;
        const LogFileRecord file = readLaserLogFile(writeLog(m_dir, QStringLiteral("names.csv"), body), names);
        QStringList read;
        for (const LogSample &s : file.samples)
            read << s.destination;
        QCOMPARE(read, expected);
    }

    void fillingHeadersAndFailures()
    {
        // An empty number in the first line takes the first value further down; name row times.
        QByteArray body = "2019-05-02 10:00:00.000,1,1,3,First,,20,0,0,5,Off,10,Circle,50,30\n" + line(1, "", "On") +
                          line(2, "", "On", "50x25", "Circle", 77) + line(3, "", "Off") + line(4, "Next", "Off");
        LogFileRecord file = readLaserLogFile(writeLog(m_dir, QStringLiteral("fill.csv"), body), matching());
        QCOMPARE(file.samples.size(), 1);
        // A reference into file. It must not be used after file is assigned again further down.
        const LogSample &sample = file.samples.first();
        QCOMPARE(sample.positions.first().second.x(), 10.0);
        // The On lines and the Off line have no name, so the name comes from the line before the
        // run. In runs_data the named Off line took precedence.
        QCOMPARE(sample.name, QStringLiteral("First"));
        // The time of the line that gave the name, which lies before the first On at 1 s. The next
        // named line is the one at 4 s, after the sample has ended.
        QCOMPARE(sample.nameRowTime, at(0));
        QCOMPARE(sample.nextNameRowTime, at(4));
        // The duration covers the log from its first to its last line, 4 - 0 = 4 s, while the
        // sample covers just 1 to 3 s.
        QCOMPARE(file.duration, 4.0);

        // 13 header cells: angles 0, no message; 15 header cells over 14-cell lines: the message.
        const QByteArray fourteen = "2019-05-02 10:00:01.000,1,1,3,A,10,20,0,0,5,On,10,Circle,50\n"
                                    "2019-05-02 10:00:02.000,1,1,3,A,10,20,0,0,5,Off,10,Circle,50\n";
        // One capture serves both reads, so their order matters: the check that the message is
        // absent must come before the read that produces it.
        MessageCapture capture;
        file = readLaserLogFile(writeLog(m_dir, QStringLiteral("h13.csv"), fourteen, "a,b,c,d,e,f,g,h,i,j,k,l,m"),
                                matching());
        QCOMPARE(file.samples.first().angle, 0.0);
        QVERIFY(!capture.containsText(QStringLiteral("Problem getting angle from log...")));
        file = readLaserLogFile(writeLog(m_dir, QStringLiteral("h15.csv"), fourteen, s_header), matching());
        QCOMPARE(file.samples.first().angle, 0.0);
        QVERIFY(capture.containsText(QStringLiteral("Problem getting angle from log...")));

        // One-digit hours give a valid span.
        file = readLaserLogFile(
            writeLog(m_dir, QStringLiteral("early.csv"), line(0, "A", "On", "50", "Circle", 1, 9) + line(5, "A", "Off", "50", "Circle", 1, 9)),
            matching());
        QCOMPARE(file.start, QDateTime(QDate(2019, 5, 2), QTime(9, 0)));
        QCOMPARE(file.duration, 5.0);
        QCOMPARE(file.samples.first().start, at(0, 9));

        // A blank line, a header alone and a missing file fail.
        QVERIFY_EXCEPTION_THROWN(
            readLaserLogFile(writeLog(m_dir, QStringLiteral("blank.csv"), line(0, "A", "On") + "\n" + line(1, "A", "Off")),
                             matching()),
            std::exception);
        QVERIFY_EXCEPTION_THROWN(readLaserLogFile(writeLog(m_dir, QStringLiteral("header.csv"), ""), matching()),
                                 std::exception);
        QVERIFY_EXCEPTION_THROWN(readLaserLogFile(m_dir.filePath(QStringLiteral("absent.csv")), matching()),
                                 std::exception);
    }

    // Checks the static functions that turn samples into step-shaped arrays. They need neither a
    // file nor a model object.
    void laserArraysAndSignal()
    {
        LogSample a;
        a.start = 100.0;
        a.end = 110.0;
        a.offset = 2.0;
        a.rectangular = true;
        a.spotWidth = 50;
        a.repRate = 10;
        a.positions = {qMakePair(100.0, QPointF(1, 2)), qMakePair(110.0, QPointF(3, 4))};
        const auto arrays = LogSamplesModel::laserData({a});
        QCOMPARE(arrays.size(), 11);
        // The offset of 2 moves 100 and 110 to 102 and 112. One extra point lies a millionth of a
        // second outside each end, so that the state steps between 0 and 1 instead of ramping. The
        // tolerance of 1e-9 is far finer than that step, so a missing extra point fails the check.
        QVERIFY(arma::approx_equal(arrays.value("laserLogTime"), arma::vec{102 - 1e-6, 102, 112, 112 + 1e-6},
                                   "absdiff", 1e-9));
        // An added point repeats the position of its neighbour: x = 1 before the start and x = 3
        // after the end.
        QVERIFY(arma::approx_equal(arrays.value("X_um"), arma::vec{1, 1, 3, 3}, "absdiff", 0.0));
        QVERIFY(arma::approx_equal(arrays.value("LaserState"), arma::vec{0, 1, 1, 0}, "absdiff", 0.0));
        QVERIFY(arma::approx_equal(arrays.value("SpotShape"), arma::vec{1, 1, 1, 1}, "absdiff", 0.0));
        // The numbers run through the points in order, with the two added ones included.
        QVERIFY(arma::approx_equal(arrays.value("VertexNumber"), arma::vec{0, 1, 2, 3}, "absdiff", 0.0));
        // The flag decides whether the offset is applied: false leaves 100 and 110 as they are,
        // true gives 102 for the first On point, as checked at the end.
        const auto plain = LogSamplesModel::onOffSignal({a}, false);
        QVERIFY(arma::approx_equal(plain.first, arma::vec{100 - 1e-6, 100, 110, 110 + 1e-6}, "absdiff", 1e-9));
        QVERIFY(arma::approx_equal(plain.second, arma::vec{0, 1, 1, 0}, "absdiff", 0.0));
        QCOMPARE(LogSamplesModel::onOffSignal({a}, true).first(1), 102.0);
    }

    void model()
    {
        LogSamplesModel model;
        // The spy must exist before loading starts, because this signal marks the end of a load
        // and the rows are ready only then.
        QSignalSpy processed(&model, &LogSamplesModel::logsProcessed);
        const QString first = writeLog(m_dir, QStringLiteral("first.csv"),
                                       line(0, "A", "On") + line(1, "A", "Off") + line(2, "B", "On") +
                                           line(3, "B", "Off") + line(4, "C", "On") + line(5, "C", "Off"));
        const QString second =
            writeLog(m_dir, QStringLiteral("second.csv"), line(10, "D", "On") + line(11, "D", "Off") +
                                                              line(12, "E", "On") + line(13, "E", "Off"));
        const QString broken = writeLog(m_dir, QStringLiteral("broken.csv"), "not,a,log\n");
        MessageCapture capture;
        // The broken file stands between two good ones: its failure neither stops the load nor
        // adds rows. The total is 3 + 2 = 5, in the order in which the files were given.
        model.loadFiles({first, broken, second});
        QVERIFY(waitFor(processed));
        QCOMPARE(model.rowCount(), 5);
        // Rows 0 to 2 belong to the first file, so row 3 is the first of the second. The cell
        // shows the bare name, the tooltip the full path.
        QCOMPARE(model.index(3, 0).data().toString(), QStringLiteral("second.csv"));
        QCOMPARE(model.index(3, 0).data(Qt::ToolTipRole).toString(), second);
        QCOMPARE(model.index(3, 1).data().toString(), QStringLiteral("D"));
        // Times are truncated to the millisecond.
        model.sampleForIndex(model.index(0, 0)).end = at(1.0004);
        // This value tells cutting from rounding: 3.0009 s would round to 3.001 but must show
        // 3.000. The assignment reaches the model because sampleForIndex returns a reference.
        model.sampleForIndex(model.index(1, 0)).end = at(3.0009);
        QCOMPARE(model.index(0, 4).data().toString(), QStringLiteral("2019-05-02 10:00:01.000"));
        QCOMPARE(model.index(1, 4).data().toString(), QStringLiteral("2019-05-02 10:00:03.000"));
        QCOMPARE(model.index(0, 6).data().toString(), QStringLiteral("50 x 25"));
        QVERIFY(ifx::logHolds(QStringLiteral("Could not read the laser log file \"%1\"").arg(broken)));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(model.setData(model.index(1, 0), 2.5, LogSamplesModel::SampleOffsetRole));
        QVERIFY(model.setData(model.index(1, 0), QStringLiteral("G"), LogSamplesModel::DestinationRole));
        QVERIFY(model.setData(model.index(1, 3), true, LogSamplesModel::SampleExcludedRole));
        QVERIFY(model.setData(model.index(1, 0), 1.0, LogSamplesModel::StartCropRole));
        QVERIFY(model.setData(model.index(1, 0), 2.0, LogSamplesModel::EndCropRole));
        // A role that the model does not edit is refused and emits nothing, which keeps the count
        // at five.
        QVERIFY(!model.setData(model.index(1, 0), 2.0, Qt::EditRole));
        QCOMPARE(changed.count(), 5);
        // The columns that show the edited values, in the order of the calls above. The signal
        // names these, not the column given to setData: the offset was set through column 0 but is
        // reported for column 9.
        const QList<int> columns = {9, 2, 3, 10, 11};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(changed.at(i).at(0).toModelIndex(), model.index(1, columns.at(i)));
        // The destination appears in the cell and in its tooltip, so views must refresh both,
        // besides the role that was written.
        QCOMPARE(changed.at(1).at(2).value<QVector<int>>(),
                 (QVector<int>{Qt::DisplayRole, Qt::ToolTipRole, LogSamplesModel::DestinationRole}));
        QCOMPARE(model.index(1, 9).data().toDouble(), 2.5);
        // At column 0 this role can be written but gives an invalid value when read; the
        // destination is read from column 2.
        QVERIFY(!model.index(1, 0).data(LogSamplesModel::DestinationRole).isValid());
        // The exclusion was set through column 3, yet it strikes out the text in column 0 of the
        // same row too.
        QVERIFY(model.index(1, 0).data(Qt::FontRole).value<QFont>().strikeOut());
        QCOMPARE(model.index(1, 0).data(LogSamplesModel::LogFileRole).value<LogSamplesModel::LogFile>().path, first);

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // A rename resets the model even when no sample has the old name.
        model.renameDestination(QStringLiteral("nobody"), QStringLiteral("X"));
        QCOMPARE(reset.count(), 1);
        model.renameDestination(QStringLiteral("G"), QStringLiteral("H"));
        QCOMPARE(model.index(1, 2).data().toString(), QStringLiteral("H"));
        // The refresh puts the offset, edited to 2.5, back to 0 and keeps all five samples.
        model.refresh(true);
        QCOMPARE(model.index(1, 9).data().toDouble(), 0.0);
        QCOMPARE(model.samples().size(), 5);

        // A second load before the first ends: only its files, one signal.
        model.loadFiles({first});
        model.loadFiles({second});
        QVERIFY(waitFor(processed, 2));
        // Gives the replaced load time to end, so that a late signal from it would show up in the
        // count.
        QTest::qWait(200);
        QCOMPARE(processed.count(), 2);
        QCOMPARE(model.rowCount(), 2);

        // An empty list also ends with the signal and leaves no rows. index(0, 0) is then invalid,
        // and sampleForIndex must throw, as it has no sample to refer to.
        model.loadFiles({});
        QVERIFY(waitFor(processed, 3));
        QCOMPARE(model.rowCount(), 0);
        QVERIFY_EXCEPTION_THROWN(model.sampleForIndex(model.index(0, 0)), std::runtime_error);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
MIRELO_TEST(TestLogSamples)
#include "tst_logsamples.moc"
