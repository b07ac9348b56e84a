/*
 * Runs the one-step import on temporary folders that hold real Agilent exports and, in several
 * tests, laser logs generated to fit them. A test fills the folder, puts a spy on the finished
 * signal, starts smartImport directly or through a folder watcher, and waits for the spy before it
 * looks at the session. The import helper, the session and the stored settings are shared by the
 * tests, so init() clears the data and the date format before each one. Times are handled as
 * seconds since the epoch, in UTC.
 */
#include "import/importhelper.h"
#include "importfixture.h"
#include "messagecapture.h"
#include "plugins/pluginmanager.h"
#include "records/importedmassspecfile.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "testregistry.h"

#include <QFileSystemWatcher>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace ifx;

namespace {

const QString s_data = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent");

// A laser log in the form the one-step import recognises, one sample per span (epoch seconds), on a
// clock lag seconds behind the data.
QByteArray laserLog(const QList<QPair<QByteArray, QPair<double, double>>> &samples, double lag)
{
    // Subtracting the lag moves a line back to the log's own clock: with a lag of 5, a moment 25 s
    // into a data file is written as 20 s. The text is in UTC, like the start times in the tables.
    auto row = [lag](double at, int sequence, const QByteArray &name, const char *state) {
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(std::llround((at - lag) * 1000.0)), Qt::UTC);
        return when.toString(QStringLiteral("yyyy-MM-dd H:mm:ss.zzz")).toUtf8() + ',' + QByteArray::number(sequence) +
               ",1,3," + name + ",10,20,0,0,5," + state + ",10,Spot,35\n";
    };
    // Fourteen columns without an angle, matching the fourteen cells of a row.
    QByteArray text = "Timestamp, Sequence Number, SubPoint Number, Vertex Number, Comment, X(um), Y(um), "
                      "Intended X(um), Intended Y(um), Scan Velocity (um/s), Laser State, Laser Rep. Rate (Hz), "
                      "Spot Type, Spot Size (um)\n";
    int sequence = 1;
    for (const auto &sample : samples) {
        text += row(sample.second.first - 0.001, sequence, sample.first, "Off");
        text += row(sample.second.first, sequence, sample.first, "On");
        text += row(sample.second.second - 0.001, sequence, sample.first, "On");
        text += row(sample.second.second, sequence, sample.first, "Off");
        // The number goes up per sample, not per line, so the four lines of a sample share it.
        ++sequence;
    }
    return text;
}

double epoch(const QDateTime &t)
{
    return double(t.toMSecsSinceEpoch()) / 1000.0;
}

// The count is the total since the spy was made, not a number of further signals. It returns at
// once if that many have already come and gives up after 60 s.
bool waitForImport(QSignalSpy &spy, int count = 1)
{
    return QTest::qWaitFor([&] { return spy.count() >= count; }, 60000);
}

// Start times of the imported data files, rounded to the millisecond so that they compare equal to
// the whole seconds in the tables. Sorting makes the result independent of the order in which the
// files were read.
QList<QDateTime> recordStarts()
{
    QList<QDateTime> starts;
    for (const auto &file : Session().data()->importedMassSpecFiles())
        starts << QDateTime::fromMSecsSinceEpoch(qint64(std::llround(file->startTimestamp() * 1000.0)), Qt::UTC);
    std::sort(starts.begin(), starts.end());
    return starts;
}

// Collects the selections of the groups that are not of the baseline type, whatever the groups are
// called.
QList<QSharedPointer<Selection>> sampleSelections()
{
    QList<QSharedPointer<Selection>> all;
    DataManager *data = Session().data();
    for (const QString &name : data->selectionGroupNames()) {
        const auto group = data->selectionGroup(name);
        if (group->type() != SelectionGroup::sgBaseline)
            all += group->selections();
    }
    return all;
}

} // namespace

// Importing a watched folder in one step, with the real Agilent importer and session plug-ins.
class TestOneStepImport : public QObject
{
    Q_OBJECT

    ImportHelper *helper() { return ImportHelper::instance(); }

    // Not a slot, so QtTest does not take it for a test. Removing the format makes a test start
    // without a stored preference unless it sets one itself.
    void reset()
    {
        Session().data()->reset();
        QSettings().remove(QStringLiteral("agilentDateFormat"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        Plugins().findPlugins();
        // A skip in initTestCase skips the tests of the whole class, so they need no check of
        // their own.
        if (!QFileInfo::exists(s_data))
            QSKIP("The folder of real exports is not there.");
    }
    void init() { reset(); }

    // The lists files and starts run in parallel, and starts must ascend because it is compared
    // with a sorted list. from and to are seconds after the start of each file and mark its laser
    // sample.
    void realFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<QDateTime>>("starts");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        const auto at = [](int y, int mo, int d, int h, int mi, int s) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
        };
        QTest::newRow("latools-test") << QStringLiteral("latools-test")
                                      << QStringList{"STD-1.csv", "Sample-1.csv", "Sample-2.csv", "Sample-3.csv",
                                                     "STD-2.csv"}
                                      << QList<QDateTime>{at(2015, 10, 29, 15, 6, 1), at(2015, 10, 29, 15, 11, 5),
                                                          at(2015, 10, 29, 15, 15, 37), at(2015, 10, 29, 15, 20, 14),
                                                          at(2015, 10, 29, 15, 25, 12)}
                                      << 25.0 << 205.0;
        QTest::newRow("zircon") << QStringLiteral("zircon") << QStringList{"117.csv", "119.csv", "120.csv"}
                                << QList<QDateTime>{at(2014, 12, 15, 19, 23, 34), at(2014, 12, 15, 19, 26, 22),
                                                    at(2014, 12, 15, 19, 30, 26)}
                                << 15.0 << 40.0;
    }

    void realFolders()
    {
        // However the helper was first made (by a worker, say), queued calls must reach it.
        QCOMPARE(helper()->thread(), QCoreApplication::instance()->thread());
        QFETCH(QString, folder);
        QFETCH(QStringList, files);
        QFETCH(QList<QDateTime>, starts);
        QFETCH(double, from);
        QFETCH(double, to);
        QTemporaryDir watched;
        // The watcher is set up while the folder is still empty, so the log and the copies that
        // follow are what trigger the import.
        QFileSystemWatcher watcher({watched.path()});
        QCOMPARE(watcher.directories(), QStringList{watched.path()});
        // The signal passes the folder's path straight to smartImport. As the connection is
        // queued, the import starts from the event loop and not inside the watcher's own signal.
        connect(&watcher, &QFileSystemWatcher::directoryChanged, helper(), &ImportHelper::smartImport,
                Qt::QueuedConnection);
        QSignalSpy finished(helper(), &ImportHelper::smartImportFinished);
        QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);

        QList<QPair<QByteArray, QPair<double, double>>> samples;
        // One laser sample per data file, named after the file. For STD-1, which starts at
        // 15:06:01, it runs from 15:06:26 to 15:09:26.
        for (int i = 0; i < files.size(); ++i)
            samples << qMakePair(QFileInfo(files.at(i)).baseName().toUtf8(),
                                 qMakePair(epoch(starts.at(i)) + from, epoch(starts.at(i)) + to));
        // The log is written 5 s behind the data, so the import has an offset to find before the
        // selections can be placed.
        writeFile(watched.filePath(QStringLiteral("run.log.csv")), laserLog(samples, 5.0));
        for (const QString &name : files)
            QVERIFY(QFile::copy(s_data + QLatin1Char('/') + folder + QLatin1Char('/') + name, watched.filePath(name)));
        QVERIFY(waitForImport(changed));
        QVERIFY(waitForImport(finished));
        // Settle: every change the copies caused has had its run.
        while (finished.wait(2000)) {
        }

        QCOMPARE(recordStarts(), starts);
        DataManager *data = Session().data();
        QVERIFY(data->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()).size() >= 10);
        QVERIFY(data->totalBeam() && data->totalBeam()->n_elem > 0);
        // The files read with a guessed format; the preference stays as it was (none stored).
        QVERIFY(!QSettings().contains(QStringLiteral("agilentDateFormat")));
        QCOMPARE(data->importedLaserLogFiles().size(), 1);
        QVERIFY(std::isfinite(data->importedLaserLogFiles().first()->timeOffset()));

        const QList<QSharedPointer<Selection>> selections = sampleSelections();
        // One selection per laser sample. Together with the loop below this shows that no file
        // holds two of them and none is left empty.
        QCOMPARE(selections.size(), files.size());
        for (const auto &file : data->importedMassSpecFiles()) {
            int inside = 0;
            // A selection counts when it lies wholly within the file. The test is for this
            // containment and not for an exact offset.
            for (const auto &s : selections)
                inside += s->startTimestamp() >= file->startTimestamp() && s->endTimestamp() <= file->endTimestamp();
            if (inside != 1) {
                // Printed before the comparison because a failing QCOMPARE leaves the function at
                // once.
                qWarning() << "log offset" << data->importedLaserLogFiles().first()->timeOffset() << "file"
                           << QString::number(file->startTimestamp(), 'f', 3)
                           << QString::number(file->endTimestamp(), 'f', 3);
                for (const auto &s : selections)
                    qWarning() << s->name() << QString::number(s->startTimestamp(), 'f', 3)
                               << QString::number(s->endTimestamp(), 'f', 3);
            }
            QCOMPARE(inside, 1);
        }
        // A run of samples has one gap fewer than it has samples, so five files need at least four
        // baseline selections.
        QVERIFY(data->firstBaselineGroup()->selections().size() >= files.size() - 1);
    }

    void moreFilesAndRunsDuringARun()
    {
        QTemporaryDir watched;
        const QString source = s_data + QStringLiteral("/latools-test/");
        for (const char *name : {"STD-1.csv", "Sample-1.csv"})
            QVERIFY(QFile::copy(source + QLatin1String(name), watched.filePath(QLatin1String(name))));
        QSignalSpy finished(helper(), &ImportHelper::smartImportFinished);
        helper()->smartImport(watched.path());
        QVERIFY(waitForImport(finished));
        QCOMPARE(recordStarts().size(), 2);

        // A file copied during a run, and several calls: exactly one more run.
        helper()->smartImport(watched.path());
        // Nothing here waits between the three calls, so the copy and the later calls fall into
        // the run just started. They are merged into one further run: 1 + 1 + 1 = 3 finished
        // signals.
        QVERIFY(QFile::copy(source + QStringLiteral("Sample-2.csv"), watched.filePath(QStringLiteral("Sample-2.csv"))));
        helper()->smartImport(watched.path());
        helper()->smartImport(watched.path());
        QVERIFY(waitForImport(finished, 3));
        // Shows that no fourth run follows; the count alone could be read too early.
        QVERIFY(!finished.wait(1500));
        QCOMPARE(finished.count(), 3);
        // The extra run picked up the new file, and importing the folder again did not add the
        // first two twice.
        QCOMPARE(recordStarts().size(), 3);
    }

    // A session file lying in the folder is never read as a session.
    void sessionFileStaysClosed()
    {
        QTemporaryDir watched;
        DataManager &store = ifx::sessionWithSignal({{"A", 10, 20}});
        store.createSelectionGroup(QStringLiteral("Kept"), SelectionGroup::sgSample);
        Session().saveSession(watched.filePath(QStringLiteral("old.mi4")));
        // Saving goes on in the background, so the file must be complete before the import looks
        // at the folder.
        QTRY_VERIFY_WITH_TIMEOUT(!Session().ioInProgress(), 20000);
        QVERIFY(QFile::exists(watched.filePath(QStringLiteral("old.mi4"))));
        // The capture starts after the save, so a message from saving cannot satisfy the check for
        // old.mi4 at the end.
        MessageCapture capture;
        QSignalSpy finished(helper(), &ImportHelper::smartImportFinished);
        helper()->smartImport(watched.path());
        QVERIFY(waitForImport(finished));
        // The group and the single data file were in the session before the import. That both are
        // unchanged shows that the session was not replaced.
        QVERIFY(store.selectionGroupNames().contains(QStringLiteral("Kept")));
        QCOMPARE(store.importedMassSpecFiles().size(), 1);
        QVERIFY(capture.containsText(QStringLiteral("old.mi4")));
    }

    // A laser log whose selections fail (a sample group holds the baseline group's name): a
    // warning, the run ends, and the next call runs. (A log before any data does not fail here:
    // the run's total beam gives the store a one-point index time first.)
    void failuresClearTheFlag()
    {
        QTemporaryDir watched;
        const QString source = s_data + QStringLiteral("/latools-test/STD-1.csv");
        QVERIFY(QFile::copy(source, watched.filePath(QStringLiteral("STD-1.csv"))));
        const double start = epoch(QDateTime(QDate(2015, 10, 29), QTime(15, 6, 1), Qt::UTC));
        writeFile(watched.filePath(QStringLiteral("run.log.csv")), laserLog({{"A", {start + 25, start + 205}}}, 0.0));
        // Takes the name that the import needs for its baseline group, which makes the step that
        // creates the selections fail.
        Session().data()->createSelectionGroup(QStringLiteral("Baselines"), SelectionGroup::sgSample);
        QSignalSpy finished(helper(), &ImportHelper::smartImportFinished);
        helper()->smartImport(watched.path());
        QVERIFY(waitForImport(finished));
        QVERIFY(logHolds(QStringLiteral("a group named Baselines already exists")));
        // The data file was imported in spite of the failed selections.
        QCOMPARE(Session().data()->importedMassSpecFiles().size(), 1);
        // A folder that does not exist must also end with the finished signal. The second signal
        // shows that the failed run did not block later ones.
        helper()->smartImport(QStringLiteral("/no/such/folder"));
        QVERIFY(waitForImport(finished, 2));
    }

    void testLogReplacesLaserLogs()
    {
        QTemporaryDir watched;
        const QString source = s_data + QStringLiteral("/latools-test/STD-1.csv");
        QVERIFY(QFile::copy(source, watched.filePath(QStringLiteral("STD-1.csv"))));
        const double start = epoch(QDateTime(QDate(2015, 10, 29), QTime(15, 6, 1), Qt::UTC));
        writeFile(watched.filePath(QStringLiteral("run.log.csv")), laserLog({{"STD-1", {start + 25, start + 205}}}, 0));
        // The log refers to the data file by its full path, so this must be the copy in the
        // watched folder.
        const QString live = watched.filePath(QStringLiteral("STD-1.csv"));
        writeFile(watched.filePath(QStringLiteral("laser.log")),
                  "LiveFile,Name,Start,End,Spot,X1,Y1,X2,Y2,Shape,Rate,Angle,Speed,Height\n" + live.toUtf8() +
                      ",NIST610," + QByteArray::number(qint64(start * 1000 + 30000)) + "," +
                      QByteArray::number(qint64(start * 1000 + 90000)) + ",50,1,2,3,4,1,10,0,5,50\n");
        QSignalSpy finished(helper(), &ImportHelper::smartImportFinished);
        helper()->smartImport(watched.path());
        QVERIFY(waitForImport(finished));
        const auto logs = Session().data()->importedLaserLogFiles();
        // Both logs lie in the folder, but laser.log alone is recorded, and it still yields
        // selections.
        QCOMPARE(logs.size(), 1);
        QVERIFY(logs.first()->fileName().endsWith(QStringLiteral("laser.log")));
        QVERIFY(!sampleSelections().isEmpty());
    }

    void storedFormatKeptOrGuessed_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("kept");
        // The file's date is 15:06:01; without laser logs the reference is now, years later.
        QTest::newRow("no format") << QString() << false;
        QTest::newRow("a wrong format") << QStringLiteral("yyyy") << false;
        // The format fits the file, but the date it gives, in 2015, lies years before the
        // reference, so the import guesses all the same.
        QTest::newRow("right format, long before the reference") << QStringLiteral("MMM dd yyyy hh mm ss") << false;
    }

    void storedFormatKeptOrGuessed()
    {
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        QTemporaryDir watched;
        QVERIFY(
            QFile::copy(s_data + QStringLiteral("/latools-test/STD-1.csv"), watched.filePath(QStringLiteral("a.csv"))));
        // Set after init() has removed the key; the init() of the next row removes it again.
        QSettings().setValue(QStringLiteral("agilentDateFormat"), stored);
        MessageCapture capture;
        QSignalSpy finished(helper(), &ImportHelper::smartImportFinished);
        helper()->smartImport(watched.path());
        QVERIFY(waitForImport(finished));
        // The message is the sign of a guess, so kept means that it is absent.
        QCOMPARE(!capture.containsText(QStringLiteral("Guessing Agilent time format....")), kept);
        // A guess reads this import's files; the preference is never written over.
        QCOMPARE(QSettings().value(QStringLiteral("agilentDateFormat")).toString(), stored);
        QVERIFY(!Session().data()->importedMassSpecFiles().isEmpty());
    }

    // A reference from a laser log 11 h after the file keeps the format; 13 h after it guesses again;
    // a reference before the file keeps it.
    void formatAgainstALaserLog_data()
    {
        QTest::addColumn<double>("hoursAfter");
        QTest::addColumn<bool>("kept");
        // The file starts at 15:06:01, so the log begins at 02:06:01 the next day. The format is
        // kept at this distance and no longer at 13 h, so the limit lies between the two.
        QTest::newRow("11 h after") << 11.0 << true;
        QTest::newRow("13 h after") << 13.0 << false;
        // A negative value puts the log at 10:06:01 on the day of the file. Just a file too far
        // before the reference causes a guess, not one after it.
        QTest::newRow("before") << -5.0 << true;
    }

    void formatAgainstALaserLog()
    {
        QFETCH(double, hoursAfter);
        QFETCH(bool, kept);
        QTemporaryDir watched;
        QVERIFY(
            QFile::copy(s_data + QStringLiteral("/latools-test/STD-1.csv"), watched.filePath(QStringLiteral("a.csv"))));
        // The log's single sample lasts 10 s and serves as the time reference; it need not overlap
        // the data, as the test looks at the guessing message alone.
        const double start = epoch(QDateTime(QDate(2015, 10, 29), QTime(15, 6, 1), Qt::UTC)) + hoursAfter * 3600;
        writeFile(watched.filePath(QStringLiteral("b.log.csv")), laserLog({{"A", {start, start + 10}}}, 0));
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        MessageCapture capture;
        QSignalSpy finished(helper(), &ImportHelper::smartImportFinished);
        helper()->smartImport(watched.path());
        QVERIFY(waitForImport(finished));
        QCOMPARE(!capture.containsText(QStringLiteral("Guessing Agilent time format....")), kept);
    }
};

MIRELO_TEST(TestOneStepImport)
#include "tst_onestepimport.moc"
