/*
 * Writes small netCDF-4 runs and imports them, to check that the size a variable declares is
 * weighed against the bytes the file really holds. One writer makes both inputs, which differ in
 * their counts, in whether the intensities are written and in whether they are deflated. Each test
 * confirms the file's size on disk before importing it, then checks the recorder and the session's
 * store, which is shared and so reset before each test.
 */
#include "importerkit.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QTemporaryDir>
#include <QtTest>

#include <netcdf>

// A netCDF-4 variable that declares more values than the file could hold is refused, naming it,
// before anything is allocated; a compressed variable holds fewer bytes than it declares and is read.
class TestNetCDFSizes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Two masses; `scans` scan times; the intensities in chunks, written or not, deflated or not.
    QString write(size_t intensities, size_t scans, bool writeThem, bool deflate)
    {
        using namespace netCDF;
        // Named by the value count, so runs of different counts don't overwrite each other in the
        // shared folder.
        const QString path = m_dir.filePath(QStringLiteral("run%1.cdf").arg(intensities));
        NcFile file(path.toStdString(), NcFile::replace, NcFile::nc4);
        file.putAtt("experiment_title", "Run A");
        file.putAtt("netcdf_file_date_time_stamp", "20200101120000+0000");
        file.putAtt("experiment_date_time_stamp", "20200101110000-0500");
        file.putAtt("actual_run_time_length", ncDouble, 60.0);
        NcVar values = file.addVar("intensity_values", ncDouble, file.addDim("n", intensities));
        // Only chunks that are written take space, so an unwritten variable can declare far more
        // than the file holds. 200000 values need four chunks.
        std::vector<size_t> chunk{65536};
        values.setChunking(NcVar::nc_CHUNKED, chunk);
        if (deflate)
            values.setCompression(false, true, 9);
        if (writeThem)
            values.putVar(std::vector<double>(intensities, 5.0).data());
        std::vector<double> times(scans);
        for (size_t i = 0; i < scans; ++i)
            times[i] = 0.5 * double(i + 1);
        file.addVar("mass_values", ncDouble, file.addDim("one", 1)).putVar(std::vector<double>{1.0}.data());
        file.addVar("scan_acquisition_time", ncDouble, file.addDim("scans", scans)).putVar(times.data());
        file.addVar("group_sampling_times", ncDouble, file.addDim("m", 2))
            .putVar(std::vector<double>{0.01, 0.02}.data());
        file.addVar("group_masses", ncDouble, file.addDim("m2", 2)).putVar(std::vector<double>{88.1, 204}.data());
        // The file is closed as it goes out of scope here, so the caller finds it complete on
        // disk.
        return path;
    }

private Q_SLOTS:
    void init() { Session().data()->reset(); }

    void declaredValuesNeedStoredBytes()
    {
        // 2^27 doubles declare 1073741824 bytes, yet none is stored.
        const QString path = write(size_t(1) << 27, 3, false, false);
        QVERIFY(QFileInfo(path).size() < 100000);
        const auto run = kit::runImport(QStringLiteral("Perkin Elmer Importer"), path, true);
        QCOMPARE(
            run->mark.count(QStringLiteral("Could not read the netCDF file \"%1\": variable intensity_values claims "
                                           "more bytes than the file holds")
                                .arg(path)),
            1);
        QCOMPARE(run->recorder->announcements().size(), 0);
        QCOMPARE(Session().data()->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes), 0);
    }

    void compressedValuesAreRead()
    {
        // Two masses times 100000 scans make the 200000 values; being all 5.0, they deflate far
        // below their 1600000 bytes.
        const QString path = write(200000, 100000, true, true);
        QVERIFY(QFileInfo(path).size() < 200000 * 8);
        // Must come before the import: the test fails if the message never arrives.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Import took \\d+$")));
        const auto run = kit::runImport(QStringLiteral("Perkin Elmer Importer"), path, true);
        QCOMPARE(run->recorder->tail(3), (QStringList{"message:Finished loading data", "progress:100", "finished"}));
        const auto channel = Session().data()->timeSeries(QStringLiteral("Sr88"), TimeSeriesData::tsInput);
        QVERIFY(channel);
        QCOMPARE(channel->data()->n_elem, arma::uword(100001));
    }
};

MIRELO_TEST(TestNetCDFSizes)
#include "tst_netcdfsizes.moc"
