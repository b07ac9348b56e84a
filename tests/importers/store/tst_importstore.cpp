/*
 * Runs the iCAP and X Series importers on small generated files and checks what lands in the
 * session's shared store: samples, file records and channel properties, along with the signals and
 * messages of each run. The helpers build file text whose times and values can be worked out by
 * hand, the class writes it to a temporary directory, and the tests import it through the kit.
 * Because the store and the settings outlive a test function, both are cleared before each one.
 * Several tests import twice within one function to see how data that overlaps in time is refused.
 */
#include "importerkit.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a file with three mass-pair channels and four rows 0.5 s apart, so a run spans 1.5 s. The
// entries of `info` follow the order of the channel columns.
QByteArray icapFile(const QByteArray &first, const QByteArray &info)
{
    return first + "\nConfiguration:Machine=iCAP Q\nTime,7Li|7Li,206Pb|206Pb,208Pb|208Pb\n" + info +
           "\n0.0,10,20,30\n0.5,11,21,31\n1.0,12,22,32\n1.5,13,23,33\n";
}

// The three factors differ, so a value assigned to the wrong channel shows up: 1.2345 belongs to
// Li7, 1.0 to Pb206 and 0.5 to Pb208.
const QByteArray s_info = "Info,dwell time=0.0100;xcal factor=1.2345,dwell time=0.0200;xcal factor=1.0000,"
                          "dwell time=0.0300;xcal factor=0.5000";
// Every factor here is 2.0, a value not found in s_info, so one overwritten channel is enough to
// be noticed.
const QByteArray s_otherInfo = "Info,dwell time=0.0100;xcal factor=2.0000,dwell time=0.0200;xcal factor=2.0000,"
                               "dwell time=0.0300;xcal factor=2.0000";

// Builds one run without the "Time" header, which callers put once before the first run. Row times
// are in milliseconds, 1000 apart, and the second channel lies 100 above the first: with 3 rows
// and value 5, the last row is 2000,7,107. The stamp belongs to the last row, so 4 rows stamped
// 10:22:33 start at 10:22:30.
QByteArray xseriesRun(const QByteArray &caption, const QByteArray &stamp, int rows, int value)
{
    QByteArray out = "," + caption + "    " + stamp + "\n";
    for (int i = 0; i < rows; ++i)
        out += QByteArray::number(i * 1000) + "," + QByteArray::number(value + i) + "," +
               QByteArray::number(value + 100 + i) + "\n";
    return out;
}

// The date is fixed to the one in the X Series stamps, which are written day first; the iCAP
// stamps put the month first and use another year.
QDateTime at(int h, int m, int s)
{
    return QDateTime(QDate(2009, 3, 15), QTime(h, m, s));
}

DataManager *store()
{
    return Session().data();
}

// Channels are looked up with the element first, "Li7", although the files write "7Li".
DataManager::ChannelPtr channel(const QString &name)
{
    return store()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
}

} // namespace

// Imports into the session's store, each test function from an empty store.
class TestImportIntoStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbers the files so that each call to file() gets a new path. A test that imports the same
    // file again has to keep the path from the first call.
    int m_files = 0;

    QString file(const QByteArray &bytes)
    {
        return kit::writeFile(m_dir.filePath(QStringLiteral("store%1.csv").arg(++m_files)), bytes);
    }

private Q_SLOTS:
    // Qt Test calls this before every test function. Clearing the settings keeps an
    // importMachineName set by one test from replacing the default machine names expected by the
    // others.
    void init()
    {
        QSettings().clear();
        store()->reset();
        QVERIFY(store()->samplesMetaDataList().isEmpty());
        QVERIFY(store()->importedMassSpecFiles().isEmpty());
    }

    void icapImport()
    {
        const QString path = file(icapFile("Sample 1:03/15/2019 10:22:33 AM", s_info));
        auto run = kit::runImport("iCAP Importer", path, true);
        QCOMPARE(run->recorder->tail(3),
                 (QStringList{"progress:100", "message:Finished loading sample data", "finished"}));

        const auto samples = store()->samplesMetaDataList();
        QCOMPARE(samples.size(), 1);
        QCOMPARE(samples[0]->sampleName(), QStringLiteral("Sample 1"));
        const auto files = store()->importedMassSpecFiles();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0]->startDateTime(), samples[0]->startDateTime());
        QCOMPARE(files[0]->endDateTime(), samples[0]->endDateTime());
        // Four rows, the last one read too, and the break point.
        QCOMPARE(files[0]->numberOfDataPoints(), 5);
        QCOMPARE(files[0]->listOfIsotopes(), (QList<QString>{"Li7", "Pb206", "Pb208"}));
        QCOMPARE(files[0]->listOfSamples(), QList<QString>{"Sample 1"});
        QCOMPARE(files[0]->machineName(), QStringLiteral("iCAP"));
        QCOMPARE(files[0]->fileName(), path);

        const auto loaded = run->mark.find(QStringLiteral("Loaded 1 samples from file \"%1\"").arg(path));
        QVERIFY(loaded);
        QCOMPARE(loaded->origin(), QStringLiteral("iCAP importer"));
        // QCOMPARE on doubles allows only a tiny relative difference, which suffices for the
        // factors but not for the dwell time below, where an explicit tolerance is used.
        QCOMPARE(channel("Li7")->property("XCal Factor").toDouble(), 1.2345);
        QCOMPARE(channel("Pb208")->property("XCal Factor").toDouble(), 0.5);
        // 0.0100 s travels as a float: 10 ms within float precision.
        QVERIFY(std::abs(channel("Li7")->property("Dwell Time (ms)").toDouble() - 10.0) < 1e-5);
        QCOMPARE(channel("Li7")->machineName(), QStringLiteral("iCAP"));
        QCOMPARE(channel("Li7")->length(), 5);
    }

    // Fault: the file record carried no machine name, so a second import merged the data again.
    void icapReimportIsRefused()
    {
        const QString path = file(icapFile("Sample 1:03/15/2019 10:22:33 AM", s_info));
        kit::runImport("iCAP Importer", path, true);
        // Has to be set before the import that logs it. It is also a check: the test fails if
        // exactly this debug message never arrives.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("iCAP load failed for %1").arg(path)));
        auto again = kit::runImport("iCAP Importer", path, true);
        // The same file collides at both its start and its end, so the test accepts a message
        // about either.
        QVERIFY(again->mark.any(QStringLiteral("The start time for Sample 1")) ||
                again->mark.any(QStringLiteral("The end time for Sample 1")));
        // Still four rows and one break point; merging the data a second time would have made the
        // channel longer.
        QCOMPARE(channel("Li7")->length(), 5);
        QCOMPARE(store()->samplesMetaDataList().size(), 1);
        QCOMPARE(store()->importedMassSpecFiles().size(), 1);
        QCOMPARE(again->recorder->tail(3),
                 (QStringList{"progress:100", "message:Couldn't load data. Check messages.", "finished"}));
        QVERIFY(!again->mark.any(QStringLiteral("Loaded ")));
    }

    // Fault: a refused file rewrote the factors of the loaded channels.
    void refusedFileKeepsTheFactors()
    {
        kit::runImport("iCAP Importer", file(icapFile("A:03/15/2019 10:22:33 AM", s_info)), true);
        // Stamped one second after A while each run spans 1.5 s, so the two overlap by 0.5 s and
        // the second file is refused.
        kit::runImport("iCAP Importer", file(icapFile("B:03/15/2019 10:22:34 AM", s_otherInfo)), true);
        QCOMPARE(store()->importedMassSpecFiles().size(), 1);
        QCOMPARE(channel("Li7")->property("XCal Factor").toDouble(), 1.2345);
        QCOMPARE(channel("Pb206")->property("XCal Factor").toDouble(), 1.0);
    }

    // The Pb206 entry has its numbers without decimals, "1" and "2", and isn't taken as a dwell
    // time. One such gap withholds the dwell times of all channels, with a single message, yet the
    // file is still stored and the mass pairs still reach the channels.
    void partialDwellTimesAreNotPassedOn()
    {
        const QByteArray info = "Info,dwell time=0.0100;xcal factor=1.2345,dwell time=1;xcal factor=2,"
                                "dwell time=0.0300;xcal factor=0.5000";
        const QString path = file(icapFile("Sample 1:03/15/2019 10:22:33 AM", info));
        auto run = kit::runImport("iCAP Importer", path, true);
        QCOMPARE(run->mark.count(
                     QStringLiteral("File \"%1\": not every channel has a dwell time; none were passed on.").arg(path)),
                 1);
        QVERIFY(!run->mark.any(QStringLiteral("File \"%1\": not every channel has a mass pair").arg(path)));
        QCOMPARE(store()->importedMassSpecFiles().size(), 1);
        // The factor 2 from the malformed entry must not get through. An unset QVariant also
        // converts to 0.0, so this doesn't tell a missing property from a stored zero.
        QCOMPARE(channel("Pb206")->property("XCal Factor").toDouble(), 0.0);
        QCOMPARE(channel("Li7")->property("Pre-shift mass").toString(), QStringLiteral("7"));
    }

    // The importMachineName setting takes precedence over the importers' own names, "iCAP" and "X
    // Series II", in both the channels and the file records.
    void machineNameReachesChannelsAndRecords()
    {
        QSettings().setValue(QStringLiteral("importMachineName"), QStringLiteral("LabX"));
        kit::runImport("iCAP Importer", file(icapFile("Sample 1:03/15/2019 10:22:33 AM", s_info)), true);
        QCOMPARE(channel("Li7")->machineName(), QStringLiteral("LabX"));
        QCOMPARE(store()->importedMassSpecFiles().value(0)->machineName(), QStringLiteral("LabX"));
        // Empties the store so that record 0 below comes from the X Series import. The setting is
        // left in place for it.
        store()->reset();
        kit::runImport("XSeriesImporter",
                       file("Time,7Li,9Be\n" + xseriesRun("A    (Run: 1)", "15/03/2009 10:22:33 AM", 3, 1)), true);
        QCOMPARE(channel("Be9")->machineName(), QStringLiteral("LabX"));
        QCOMPARE(store()->importedMassSpecFiles().value(0)->machineName(), QStringLiteral("LabX"));
    }

    void xseriesImport()
    {
        // Run A covers 10:22:30 to 10:22:33 and run B 10:32:31 to 10:32:33. The line of commas
        // separates the runs.
        const QString path = file("Time,7Li,9Be\n" + xseriesRun("A    (Run: 1)", "15/03/2009 10:22:33 AM", 4, 1) +
                                  ",,,,\n" + xseriesRun("B    (Run: 2)", "15/03/2009 10:32:33 AM", 3, 5));
        auto run = kit::runImport("XSeriesImporter", path, true);
        const auto samples = store()->samplesMetaDataList();
        QCOMPARE(samples.size(), 2);
        QCOMPARE(samples[0]->sampleName(), QStringLiteral("A"));
        QCOMPARE(samples[0]->startDateTime(), at(10, 22, 30));
        QCOMPARE(samples[1]->endDateTime(), at(10, 32, 33));
        const auto files = store()->importedMassSpecFiles();
        QCOMPARE(files.size(), 1);
        // The rows alone, 4 + 3; unlike the iCAP record, no break points are included.
        QCOMPARE(files[0]->numberOfDataPoints(), 7);
        QCOMPARE(files[0]->listOfSamples(), (QList<QString>{"A", "B"}));
        QCOMPARE(files[0]->machineName(), QStringLiteral("X Series II"));
        QCOMPARE(files[0]->startDateTime(), at(10, 22, 30));
        QCOMPARE(files[0]->endDateTime(), at(10, 32, 33));
        const auto loaded = run->mark.find(QStringLiteral("Loaded 2 samples from file \"%1\"").arg(path));
        QVERIFY(loaded);
        QCOMPARE(loaded->origin(), QStringLiteral("X Series II importer"));
        QCOMPARE(channel("Li7")->property("Data Minimum").toDouble(), 1.0);
        QCOMPARE(channel("Be9")->property("Data Maximum").toDouble(), 107.0);
        // In seconds since the epoch, and 1 ms past the last row of run B.
        QCOMPARE(channel("Li7")->property("Time Maximum").toDouble(),
                 double(at(10, 32, 33).toMSecsSinceEpoch()) / 1000.0 + 0.001);
        QCOMPARE(run->recorder->tail(3),
                 (QStringList{"progress:100", "message:Finished loading sample data", "finished"}));
    }

    // Run B covers 10:22:30 to 10:22:32, inside the stored run A, while C at 10:42:31 is clear of
    // it. Only B is refused: the second file still gets a record, but its samples and data points
    // are those of C alone.
    void xseriesOverlappingRunIsNotCounted()
    {
        kit::runImport("XSeriesImporter",
                       file("Time,7Li,9Be\n" + xseriesRun("A    (Run: 1)", "15/03/2009 10:22:33 AM", 4, 1)), true);
        const QString second = file("Time,7Li,9Be\n" + xseriesRun("B    (Run: 1)", "15/03/2009 10:22:32 AM", 3, 1) +
                                    ",,,,\n" + xseriesRun("C    (Run: 2)", "15/03/2009 10:42:33 AM", 3, 1));
        // The failure message is expected even though C is loaded, since one refused run is enough
        // to trigger it.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("X Series load failed for %1").arg(second)));
        auto run = kit::runImport("XSeriesImporter", second, true);
        QCOMPARE(run->recorder->count("sampleNames"), 2);
        QCOMPARE(store()->samplesMetaDataList().size(), 2);
        const auto files = store()->importedMassSpecFiles();
        QCOMPARE(files.size(), 2);
        QCOMPARE(files[1]->listOfSamples(), QList<QString>{"C"});
        QCOMPARE(files[1]->numberOfDataPoints(), 3);
        QVERIFY(run->mark.any(QStringLiteral("Loaded 1 samples from file \"%1\"").arg(second)));
    }

    // Fault: a refused file still ended with the success message.
    void refusedXSeriesFileEndsWithTheFailureMessage()
    {
        const QString path = file("Time,7Li,9Be\n" + xseriesRun("A    (Run: 1)", "15/03/2009 10:22:33 AM", 4, 1));
        kit::runImport("XSeriesImporter", path, true);
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("X Series load failed for %1").arg(path)));
        auto again = kit::runImport("XSeriesImporter", path, true);
        QCOMPARE(again->recorder->tail(3),
                 (QStringList{"progress:100", "message:Couldn't load data. Check messages.", "finished"}));
        QCOMPARE(store()->importedMassSpecFiles().size(), 1);
        // Four rows plus one break point, unchanged by the second import.
        QCOMPARE(channel("Li7")->length(), 5);
    }
};

MIRELO_TEST(TestImportIntoStore)
#include "tst_importstore.moc"
