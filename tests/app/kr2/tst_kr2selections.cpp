/*
 * Feeds hand-made patterns to patternToSelections and checks the sample, the laser-array rows and
 * the selections it leaves in the session, while a fake hub answers the timing commands. The
 * LiveDataAlignment setting picks the placement: 0 counts from the run's start, 1 counts back from
 * its end, and 2 to 4 align to the TotalBeam signal. The session is reset before each test and
 * each data row, so a test has to provide a run, by record or by import, before it makes the call.
 */
#include "kr2fixture.h"
#include "messagecapture.h"
#include "testregistry.h"

#include "channels/timeseriesdata.h"
#include "kr2/kr2pattern.h"
#include "kr2/kr2patterntoselections.h"
#include "records/laserlogsample.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

// A pattern of the controller becomes a laser-log sample, laser-array rows and selections.
class TestKr2Selections : public QObject
{
    Q_OBJECT

    FakeKr2Hub m_hub;
    QTemporaryDir m_folder;

    // The dwell time of 30 s is the sample length that the placement rows expect. The first vertex
    // gives the start position and the last one the end position, so their coordinates all differ.
    static KR2Pattern linePattern()
    {
        KR2Pattern pattern;
        pattern.Name = QStringLiteral("NIST610 line");
        pattern.Type = Line;
        pattern.Vertices = {{1.5f, 2.5f, -3.0f}, {10.0f, 20.0f, -4.0f}};
        pattern.AblationPass.DwellTime = 30;
        pattern.AblationPass.RepRate = 20;
        pattern.AblationPass.SpotSize = 50;
        return pattern;
    }

    // An imaging pattern lasts shots / repRate instead of the dwell time: 600 shots at 20 Hz give
    // 30 s. The last shot's z of 99 differs from the last vertex's -4, which shows which of the
    // two a sample takes.
    static KR2Pattern imagingPattern(int shots, int repRate)
    {
        KR2Pattern pattern = linePattern();
        pattern.Type = ImagingLineRaster;
        pattern.AblationPass.RepRate = repRate;
        KR2ShotInfo info;
        info.NumShots = shots;
        info.LastShotPoint = {7.0f, 8.0f, 99.0f};
        pattern.AblationPass.ImagingModeInfo.ImagingShotInfo = {info};
        return pattern;
    }

    // Null until a call has made a log, which the refusal test relies on.
    static QSharedPointer<ImportedLaserLogFile> log()
    {
        const auto logs = Session().data()->importedLaserLogFiles();
        return logs.isEmpty() ? nullptr : logs.first();
    }

    // Needs an existing log, since the pointer from log() is dereferenced unchecked.
    static arma::vec column(ImportedLaserLogFile::LaserArrayName name) { return *log()->laserData(name); }

    // The setting outlives the test object, so cleanupTestCase removes it again.
    static void setMode(int mode) { QSettings().setValue(QStringLiteral("LiveDataAlignment"), mode); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_hub.listen());
        // These two replies fix the expected times: the warm-up of 2.5 s shifts a start placement,
        // the washout of 10 s an end placement.
        m_hub.setReply(QStringLiteral("KR2Command:GetLaserWarmupTime"), 2.5);
        m_hub.setReply(QStringLiteral("KR2Command:GetWashoutDelay"), 10);
        QVERIFY(kr2test::connectClient(m_hub.url()));
    }

    void cleanupTestCase()
    {
        kr2test::disconnectClient();
        QSettings().remove(QStringLiteral("LiveDataAlignment"));
    }

    void init() { kr2test::resetSession(); }

    void placesTheSample_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("kind");     // 0 line, 1 imaging 600 shots at 20 Hz, 2 rect spot, 3 imaging at 0 Hz
        QTest::addColumn<double>("start"); // seconds after the file's start (mode 1: before its end)
        QTest::addColumn<double>("end");
        const double t = 1000.0;
        // Warm-up 2.5 s, then 30 s of dwell: 2.5 to 32.5 s after the file's start.
        QTest::newRow("start") << 0 << 0 << 2.5 << 32.5;
        // The washout ends the sample at 1000 - 10 = 990 s and the dwell time puts its start at
        // 960 s, both counted from the file's start.
        QTest::newRow("end") << 1 << 0 << t - 40 << t - 10;
        QTest::newRow("imaging") << 0 << 1 << 2.5 << 32.5;
        QTest::newRow("rect spot") << 0 << 2 << 2.5 << 32.5;
        // A mode outside 0 to 4 places nothing: both timestamps stay 0, without the file's start
        // added.
        QTest::newRow("other mode") << 7 << 0 << 0.0 << 0.0;
        // 600 shots at 0 Hz never finish, so the end is infinite while the start is placed as
        // usual.
        QTest::newRow("imaging at 0 Hz") << 0 << 3 << 2.5 << qInf();
    }

    void placesTheSample()
    {
        QFETCH(int, mode);
        QFETCH(int, kind);
        QFETCH(double, start);
        QFETCH(double, end);
        const double fileStart = kr2test::runStart();
        kr2test::addDataFileRecord(fileStart, fileStart + 1000.0);
        setMode(mode);
        KR2Pattern pattern = kind == 1 ? imagingPattern(600, 20) : kind == 3 ? imagingPattern(600, 0) : linePattern();
        if (kind == 2) {
            pattern.AblationPass.UseXyr = true;
            pattern.AblationPass.Xyr = {20, 30, 45};
        }
        // The spy has to exist before the call, and the hub's records are cleared so that the
        // command count below covers this call alone.
        QSignalSpy announced(ImportHelper::instance(), &ImportHelper::newDataAvailable);
        m_hub.clearRecords();
        patternToSelections(pattern);

        QCOMPARE(announced.count(), 1);
        QVERIFY(log());
        QVERIFY(log()->timeLoaded().isValid());
        const auto sample = log()->samples().last();
        // Expected times are offsets from the file's start, except in mode 7, where they are
        // absolute zeros.
        const double origin = mode == 7 ? 0.0 : mode == 1 ? fileStart : fileStart;
        QCOMPARE(sample->sampleName(), QStringLiteral("NIST610 line"));
        QCOMPARE(sample->startTimestamp(), origin + start);
        if (std::isinf(end))
            QVERIFY(std::isinf(sample->endTimestamp()));
        else
            QCOMPARE(sample->endTimestamp(), origin + end);
        // Both timing commands are sent in every mode.
        QCOMPARE(kr2test::lastArguments(m_hub, QStringLiteral("KR2Command")),
                 QStringLiteral(R"(["GetWashoutDelay",""])"));
        // Two commands with the washout last means that the warm-up is asked for first.
        QCOMPARE(m_hub.invocationsOf(QStringLiteral("KR2Command")).size(), 2);

        QCOMPARE(sample->startX(), 1.5);
        QCOMPARE(sample->startZ(), -3.0);
        QCOMPARE(sample->endZ(), -4.0);
        const bool imaging = kind == 1 || kind == 3;
        // Imaging takes x and y of the end from the last shot, 7 and 8, but z still comes from the
        // last vertex, as the endZ check above shows.
        QCOMPARE(sample->endX(), imaging ? 7.0 : 10.0);
        QCOMPARE(sample->endY(), imaging ? 8.0 : 20.0);
        QCOMPARE(sample->repRate(), kind == 3 ? 0.0 : 20.0);
        // With UseXyr set, Xyr {20, 30, 45} is read as width, height and angle. Otherwise SpotSize
        // serves as both width and height, and the angle is 0.
        QCOMPARE(sample->spotShape(), kind == 2 ? QStringLiteral("rect") : QStringLiteral("circle"));
        QCOMPARE(sample->spotWidth(), kind == 2 ? 20.0 : 50.0);
        QCOMPARE(sample->spotHeight(), kind == 2 ? 30.0 : 50.0);
        QCOMPARE(sample->angle(), kind == 2 ? 45.0 : 0.0);
        QCOMPARE(sample->scanSpeed(), 0.0);

        using L = ImportedLaserLogFile;
        const double s = sample->startTimestamp();
        const double e = sample->endTimestamp();
        const arma::vec time = column(L::lasertime);
        // Each sample adds four rows that form a gate: off 1e-6 s before the start, on at the
        // start, on at the end, off 1e-6 s after the end.
        QCOMPARE(int(time.n_elem), 4);
        QCOMPARE(time(0), s - 1e-6);
        QCOMPARE(time(1), s);
        if (!std::isinf(e)) {
            QCOMPARE(time(2), e);
            QCOMPARE(time(3), e + 1e-6);
        }
        QVERIFY(arma::all(column(L::laserstate) == arma::vec({0, 1, 1, 0})));
        // The two rows around the start carry the start position, the two around the end the end
        // position.
        QVERIFY(arma::all(column(L::laserx) == arma::vec({1.5, 1.5, sample->endX(), sample->endX()})));
        // The array holds the shape as a number, 1 for rect and 0 for circle.
        QVERIFY(arma::all(column(L::laserspotshape) == (kind == 2 ? 1.0 : 0.0)));
        QVERIFY(arma::all(column(L::laserspotwidth) == sample->spotWidth()));
        QVERIFY(arma::all(column(L::laservertexnumber) == 0.0));
        QVERIFY(arma::all(column(L::laserreprate) == sample->repRate()));
        // The log's range includes the two off rows, so it is slightly wider than the sample.
        QCOMPARE(log()->startTimestamp(), time(0));
        QCOMPARE(log()->endTimestamp(), time(3));
        QCOMPARE(Session().data()->laserLogSamples().size(), 1);
    }

    void secondCallAddsToTheSameLog()
    {
        const double fileStart = kr2test::runStart();
        kr2test::addDataFileRecord(fileStart, fileStart + 1000.0);
        setMode(0);
        patternToSelections(linePattern());
        // Holding the pointer lets the later comparison show that the second call reuses the very
        // same log object.
        const auto first = log();
        patternToSelections(linePattern());
        QCOMPARE(log(), first);
        QCOMPARE(Session().data()->importedLaserLogFiles().size(), 1);
        QCOMPARE(log()->samples().size(), 2);
        // Four rows per sample; an identical pattern is appended again, not merged with the first.
        QCOMPARE(int(column(ImportedLaserLogFile::lasertime).n_elem), 8);
    }

    void refusesPatternsItCannotPlace_data()
    {
        QTest::addColumn<bool>("imaging");
        QTest::addColumn<QString>("message");
        QTest::newRow("no vertices") << false << "Pattern NIST610 line has no vertices";
        QTest::newRow("no shot entry") << true << "Imaging pattern NIST610 line has no shot information";
    }

    void refusesPatternsItCannotPlace()
    {
        QFETCH(bool, imaging);
        QFETCH(QString, message);
        kr2test::addDataFileRecord(kr2test::runStart(), kr2test::runStart() + 100);
        KR2Pattern pattern = imaging ? imagingPattern(10, 10) : linePattern();
        // Just one ingredient is removed per row: the imaging pattern keeps its vertices, so the
        // missing shot entry alone causes the refusal.
        if (imaging)
            pattern.AblationPass.ImagingModeInfo.ImagingShotInfo.clear();
        else
            pattern.Vertices.clear();
        m_hub.clearRecords();
        try {
            patternToSelections(pattern);
            QFAIL("no exception");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
        // The pattern is checked before the log is created and before the hub is asked, so a
        // refusal leaves no trace in either.
        QVERIFY(!log()); // nothing was made
        QVERIFY(m_hub.invocations().isEmpty());
    }

    // Unlike a refused pattern, this failure comes after the log was created: the data file record
    // alone brings no TotalBeam series, and the exception arrives before a sample, a row or an
    // announcement is made.
    void withoutTotalBeamTheEmptyLogStays()
    {
        kr2test::addDataFileRecord(kr2test::runStart(), kr2test::runStart() + 100);
        setMode(2);
        QSignalSpy announced(ImportHelper::instance(), &ImportHelper::newDataAvailable);
        try {
            patternToSelections(linePattern());
            QFAIL("no exception");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("[DataManager::timeSeries] no matches for TotalBeam"));
        }
        QVERIFY(log());
        QVERIFY(log()->samples().isEmpty());
        QCOMPARE(int(column(ImportedLaserLogFile::lasertime).n_elem), 0);
        QCOMPARE(announced.count(), 0);
    }

    void alignsToTheTotalBeam_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("nanAt");        // 0 none, 1 the run's first 5 s, 2 its last 5 s
        QTest::addColumn<double>("tolerance"); // seconds
        // The correlation works on the signal's grid (0.1 s); the edge searches step in windows of
        // 25 samples and may place an edge up to one window late.
        QTest::newRow("correlation") << 2 << 0 << 0.1;
        // One window of 25 samples at 0.1 s is 2.5 s, hence this tolerance.
        QTest::newRow("rising edge") << 3 << 0 << 2.5;
        QTest::newRow("falling edge") << 4 << 0 << 2.5;
        // The NaN stretch lies well before the rise at 20 s, so counting it as 0 must leave the
        // placement unchanged.
        QTest::newRow("correlation, NaN as 0") << 2 << 1 << 0.1;
        QTest::newRow("rising edge, NaN as 0") << 3 << 2 << 2.5;
    }

    void alignsToTheTotalBeam()
    {
        QFETCH(int, mode);
        QFETCH(int, nanAt);
        QFETCH(double, tolerance);
        // Signal high from 20 s to 40 s; the start placement (warm-up 2.5 s) is 17.5 s early.
        const QString path =
            kr2test::writeFile(m_folder.filePath(QStringLiteral("run.csv")), kr2test::agilentRun(20, 40));
        ImportHelper::importFile(path);
        QCOMPARE(Session().data()->importedMassSpecFiles().size(), 1);
        if (nanAt) {
            const auto beam =
                Session().data()->timeSeries(QStringLiteral("TotalBeam"), TimeSeriesData::AllTimeSeriesTypes);
            // This is a copy, so the changed values have to be written back with setData. At 0.1 s
            // per sample, 50 samples are 5 s.
            arma::vec values = *beam->data();
            (nanAt == 1 ? values.head(50) : values.tail(50)).fill(arma::datum::nan);
            beam->setData(values);
        }
        setMode(mode);
        KR2Pattern pattern = linePattern();
        // The dwell time equals the 20 s the signal is high, so all three methods should agree on
        // a start at 20 s: the falling edge at 40 s less 20 s gives the same.
        pattern.AblationPass.DwellTime = 20;
        MessageCapture capture;
        patternToSelections(pattern);
        QVERIFY(capture.containsText(QStringLiteral("Offset: ")));
        const auto file = Session().data()->importedMassSpecFiles().last();
        const auto sample = log()->samples().last();
        const double start = sample->startTimestamp() - file->startTimestamp();
        // The extra 1e-9 absorbs rounding when the start lands exactly on the tolerance.
        QVERIFY2(std::abs(start - 20.0) <= tolerance + 1e-9, qPrintable(QString::number(start)));
        // Alignment shifts the sample as a whole and keeps its length.
        QCOMPARE(sample->endTimestamp() - sample->startTimestamp(), 20.0);
        QCOMPARE(kr2test::selectionsNamed(QStringLiteral("NIST610 line")), 1); // inside the data: selected
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a source file.
MIRELO_TEST(TestKr2Selections)
#include "tst_kr2selections.moc"
