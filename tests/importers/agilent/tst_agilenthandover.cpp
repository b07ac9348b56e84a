/*
 * Checks what an import leaves in the session's data store, where the signals alone are not
 * enough. Each test imports with importData(true), compares the recorded events, then reads
 * channels, file records and sample records back from the DataManager. The store is shared by all
 * tests through Session(), so init empties it and the settings before each run. A real export
 * covers sizes and time stamps, while a small one of two rows covers a repeated import and the XML
 * metadata.
 */
#include "agilentfixture.h"
#include "channels/timeseriesdata.h"
#include "records/importedmassspecfile.h"
#include "records/mirelosamplemetadata.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QtTest>

namespace {

// Two rows here become three points in the store, as the import adds one break point after the
// last row.
QByteArray smallExport()
{
    return "C:\\DATA\\run.b\\001SMPL.d\nIntensity Vs Time,CPS\n"
           "Acquired      : 14/03/2021 09:05:07 using Batch run.b\nTime [Sec],Li7,Na23\n"
           "0.100,10,20\n0.200,11,21\n";
}

} // namespace

class TestAgilentHandOver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so a machine name or date
    // format set by one run cannot reach the next, and record counts start from none.
    void init()
    {
        QSettings().clear();
        Session().data()->reset();
    }

    void realExportReachesTheSession_data()
    {
        QTest::addColumn<QString>("machineSetting");
        QTest::addColumn<QString>("machine");
        // An empty setting leaves the importer's own machine name; a set one replaces it.
        QTest::newRow("default") << QString() << "Agilent";
        QTest::newRow("LabX") << "LabX"
                              << "LabX";
    }

    void realExportReachesTheSession()
    {
        QFETCH(QString, machineSetting);
        QFETCH(QString, machine);
        const QString root = realDataFolder();
        if (root.isEmpty())
            QSKIP("The folder of real exports is not there.");
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        if (!machineSetting.isEmpty())
            QSettings().setValue(QStringLiteral("importMachineName"), machineSetting);

        DataManager *store = Session().data();
        // Minus one means the signal never came. The test expects 0, the number of sample records
        // at the moment the file record was added.
        int samplesWhenFileAdded = -1;
        // The lambda holds references to locals of this test, so the connection is cut right after
        // the import and before the first QCOMPARE, which could return early.
        QMetaObject::Connection watch =
            connect(store, &DataManager::dataFileAdded, this, [&](QSharedPointer<MireloImportedFile>, int) {
                samplesWhenFileAdded = store->samplesMetaDataList().size();
            });

        AgilentImporter importer;
        importer.setFileName(root + QStringLiteral("/cultured-foram/AR5-8A.csv"));
        ImportRecorder recorder(&importer);
        importer.importData(true);
        disconnect(watch);
        QCOMPARE(recorder.events, ImportRecorder::successEvents());

        const QStringList channels = store->channelList(TimeSeriesData::tsInput, QString());
        QCOMPARE(channels.size(), 10);
        for (const QString &name : recorder.channels) {
            const auto channel = store->timeSeries(name, TimeSeriesData::tsInput);
            QVERIFY2(channel, qPrintable(name));
            QCOMPARE(int(channel->data()->n_elem), 707);
            QCOMPARE(channel->machineName(), machine);
        }
        QCOMPARE(store->timeSeries(QStringLiteral("B11"), TimeSeriesData::tsInput)->data()->at(0), 120.0);

        const auto files = store->importedMassSpecFiles();
        QCOMPARE(files.size(), 1);
        const auto file = files.first();
        QCOMPARE(file->startTimestamp(), recorder.start.toMSecsSinceEpoch() / 1000.0);
        QCOMPARE(file->endTimestamp(), recorder.end.toMSecsSinceEpoch() / 1000.0);
        QCOMPARE(file->numberOfDataPoints(), 707);
        QCOMPARE(file->listOfIsotopes(), recorder.channels);
        QCOMPARE(file->listOfSamples(), QStringList{QStringLiteral("AR5-8A.D")});
        QCOMPARE(file->machineName(), machine);
        QCOMPARE(file->filePath(), QDir(importer.fileName()));

        // The file record comes first, then the sample record.
        QCOMPARE(samplesWhenFileAdded, 0);
        const auto samples = store->samplesMetaDataList();
        QCOMPARE(samples.size(), 1);
        QCOMPARE(samples.first()->sampleName(), QStringLiteral("AR5-8A.D"));
        QCOMPARE(samples.first()->startTimestamp(), file->startTimestamp());
        QCOMPARE(samples.first()->endTimestamp(), file->endTimestamp());
        QCOMPARE(samples.first()->sourceFilePath(), QDir(importer.fileName()));
    }

    // The repeated import still emits the data signals and finished; the refusal shows in the
    // message text, and in a store that keeps one file, one sample and three points.
    void refusedSecondImportIsNotReportedAsFinished()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir.filePath(QStringLiteral("run.csv")), smallExport());
        DataManager *store = Session().data();
        {
            // The inner scope destroys the first importer and recorder before the second import
            // starts.
            AgilentImporter importer;
            importer.setFileName(path);
            ImportRecorder recorder(&importer);
            importer.importData(true);
            QCOMPARE(recorder.events, ImportRecorder::successEvents());
        }
        const int points = int(store->timeSeries(QStringLiteral("Li7"), TimeSeriesData::tsInput)->data()->n_elem);
        QCOMPARE(points, 3);

        AgilentImporter again;
        again.setFileName(path);
        ImportRecorder recorder(&again);
        // Has to be registered before the import; Qt Test fails the test if the expected message
        // does not come.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Agilent load failed for %1").arg(path)));
        again.importData(true);
        QStringList expected = ImportRecorder::successEvents();
        expected.replace(expected.indexOf(QStringLiteral("message:Finished loading agilent sample data")),
                         QStringLiteral("message:Couldn't load data. Check messages."));
        QCOMPARE(recorder.events, expected);
        QCOMPARE(store->importedMassSpecFiles().size(), 1);
        QCOMPARE(store->samplesMetaDataList().size(), 1);
        QCOMPARE(int(store->timeSeries(QStringLiteral("Li7"), TimeSeriesData::tsInput)->data()->n_elem), points);
    }

    void massPairsAndDwellTimesReachTheChannels()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir.filePath(QStringLiteral("run.csv")), smallExport());
        // The method file overrules the header's second name Na23: the selected mass 48 gives the
        // name Ti48, and 48 and 64 become the masses before and after the shift. The column's
        // values stay, so Ti48 holds 20 and 21.
        writeFile(dir.filePath(QStringLiteral("AcqMethod.xml")),
                  "<AcquisitionDataSet>"
                  "<IcpmsElement><ElementName>Li</ElementName><MZ>7</MZ><SelectedMZ>7</SelectedMZ>"
                  "<IntegrationTime>0.01</IntegrationTime></IcpmsElement>"
                  "<IcpmsElement><ElementName>Ti</ElementName><MZ>64</MZ><SelectedMZ>48</SelectedMZ>"
                  "<IntegrationTime>0.025</IntegrationTime></IcpmsElement></AcquisitionDataSet>");
        // The last part of Data File equals that of the export's first line, 001SMPL.d, which the
        // metadata needs to be accepted.
        writeFile(dir.filePath(QStringLiteral("AcqData/sample_info.xml")),
                  "<SampleInfo><Field><Name>Sample Name</Name><Value>Glass 1</Value></Field>"
                  "<Field><Name>InstrumentName</Name><Value>Unit 3</Value></Field>"
                  "<Field><Name>Data File</Name><Value>D:\\run.b\\001SMPL.d</Value></Field>"
                  "<Field><Name>AcqTime</Name><Value>2021-03-14T09:05:07Z</Value></Field></SampleInfo>");
        // Set to show that the instrument name from the XML wins over it.
        QSettings().setValue(QStringLiteral("importMachineName"), QStringLiteral("LabX"));

        AgilentImporter importer;
        importer.setFileName(path);
        ImportRecorder recorder(&importer);
        importer.importData(true);
        QCOMPARE(recorder.events, ImportRecorder::successEvents());
        QCOMPARE(recorder.channels, (QStringList{QStringLiteral("Li7"), QStringLiteral("Ti48")}));
        QCOMPARE(recorder.channel(QStringLiteral("Ti48"))[1], 21.0);
        QCOMPARE(recorder.masses.value(QStringLiteral("Ti48")), qMakePair(QStringLiteral("48"), QStringLiteral("64")));

        DataManager *store = Session().data();
        const auto ti = store->timeSeries(QStringLiteral("Ti48"), TimeSeriesData::tsInput);
        QVERIFY(ti);
        // The expected value goes through float as well: 0.025f widened to double times 1000 is
        // about 25.0000004, which QCOMPARE tells apart from 25.
        QCOMPARE(ti->dwellTimeInMSecs(), double(0.025f) * 1000.0);
        QCOMPARE(ti->QObject::property("Pre-shift mass").toString(), QStringLiteral("48"));
        QCOMPARE(ti->QObject::property("Post-shift mass").toString(), QStringLiteral("64"));
        QCOMPARE(ti->machineName(), QStringLiteral("Agilent Unit 3"));
        QCOMPARE(store->importedMassSpecFiles().first()->machineName(), QStringLiteral("Agilent Unit 3"));
        QCOMPARE(store->samplesMetaDataList().first()->sampleName(), QStringLiteral("Glass 1"));
    }
};

MIRELO_TEST(TestAgilentHandOver)
#include "tst_agilenthandover.moc"
