#include "h5/fileprobe.h"
#include "h5/h5file.h"
#include "hdfsession/sessionfixture.h"
#include "importerkit.h"
#include "testregistry.h"

#include <QTemporaryDir>
#include <QtTest>

#include <netcdf>

#include <memory>

namespace {

// A PerkinElmer run of two masses and three scans.
void writeNetCDF(const QString &path, netCDF::NcFile::FileFormat format)
{
    using namespace netCDF;
    NcFile file(path.toStdString(), NcFile::replace, format);
    file.putAtt("experiment_title", "Run A");
    file.putAtt("netcdf_file_date_time_stamp", "20200101120000+0000");
    file.putAtt("experiment_date_time_stamp", "20200101110000-0500");
    file.putAtt("actual_run_time_length", ncDouble, 60.0);
    const std::vector<std::pair<std::string, std::vector<double>>> variables = {
        {"intensity_values", {1, 10, 2, 20, 3, 30}},
        {"mass_values", {1}},
        {"scan_acquisition_time", {0.5, 1, 1.5}},
        {"group_sampling_times", {0.01, 0.02}},
        {"group_masses", {88.1, 204}}};
    for (const auto &[name, values] : variables)
        file.addVar(name, ncDouble, file.addDim(name + "_n", values.size())).putVar(values.data());
}

// Sets the test probe's fault for the life of the object.
struct Fault
{
    explicit Fault(const QByteArray &kind) { qputenv("MIRELO_H5PROBE_FAULT", kind); }
    ~Fault() { qunsetenv("MIRELO_H5PROBE_FAULT"); }
};

bool storeIsEmpty()
{
    DataManager *data = Session().data();
    return data->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes) == 0 && data->importedFilesList().isEmpty() &&
           data->samplesMetaDataList().isEmpty();
}

} // namespace

// The test build of the probe crashes, hangs or fails on request: the importers refuse the file with
// the probe's last step, and nothing reaches the store.
class TestProbeFaults : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { session::findPlugins(); }
    void init() { Session().newSession(); }

    void probeFaultRefusesTheFile_data()
    {
        QTest::addColumn<bool>("isSession");
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("reason");
        const QString crash = QStringLiteral("its check crashed at: an injected crash");
        const QString hang = QStringLiteral("its check did not finish within 8 s; last step: an injected hang");
        const QString failure = QStringLiteral("its check failed at: an injected failure");
        QTest::newRow("session, crash") << true << QByteArray("abort") << crash;
        QTest::newRow("session, hang") << true << QByteArray("sleep") << hang;
        QTest::newRow("session, failure") << true << QByteArray("fail") << failure;
        QTest::newRow("netCDF-4, crash") << false << QByteArray("abort") << crash;
        QTest::newRow("netCDF-4, hang") << false << QByteArray("sleep") << hang;
        QTest::newRow("netCDF-4, failure") << false << QByteArray("fail") << failure;
    }

    void probeFaultRefusesTheFile()
    {
        QFETCH(bool, isSession);
        QFETCH(QByteArray, fault);
        QFETCH(QString, reason);
        const QString path = m_dir.filePath(isSession ? QStringLiteral("unmarked.h5") : QStringLiteral("run.cdf"));
        if (isSession)
            session::writeMinimalSession(path);
        else
            writeNetCDF(path, netCDF::NcFile::nc4);
        QVERIFY(FileProbe::isHdf5(path));

        const Fault injected(fault);
        const kit::LogMark mark;
        QElapsedTimer timer;
        timer.start();
        const QString expected =
            isSession ? QStringLiteral("The session file is damaged (%1) and was not opened.").arg(reason)
                      : QStringLiteral("The netCDF file \"%1\" is damaged (%2) and was not opened.").arg(path, reason);
        if (isSession) {
            const session::Report report = session::load(path);
            QCOMPARE(report.errors, QStringList{expected});
            QCOMPARE(report.finished, 1);
        } else {
            const auto run = kit::runImport(QStringLiteral("Perkin Elmer Importer"), path, true);
            QCOMPARE(run->recorder->count("finished"), 1);
            QCOMPARE(run->recorder->announcements().size(), 0);
        }
        QVERIFY2(mark.count(expected) == 1, qPrintable(mark.messages().join(QLatin1Char('\n'))));
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(storeIsEmpty());
    }

    // The format check does not open an HDF5-based file before the probe has read it: a damaged
    // file that the in-process check would turn away is claimed, and the import refuses it with
    // the verdict the check got, without running the probe again.
    void formatCheckProbesFirst_data()
    {
        QTest::addColumn<bool>("isSession");
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("session, crash") << true << QByteArray("abort")
                                        << QStringLiteral("its check crashed at: an injected crash");
        QTest::newRow("netCDF-4, hang") << false << QByteArray("sleep")
                                        << QStringLiteral(
                                               "its check did not finish within 8 s; last step: an injected hang");
    }

    void formatCheckProbesFirst()
    {
        QFETCH(bool, isSession);
        QFETCH(QByteArray, fault);
        QFETCH(QString, reason);
        // Neither has what its format check looks for: no format version, no experiment title.
        const QString suffix = isSession ? QStringLiteral(".h5") : QStringLiteral(".cdf");
        const QString path = m_dir.filePath(QStringLiteral("untitled") + suffix);
        if (isSession) {
            h5::Lock lock;
            h5::File(path, h5::File::Truncate).root().createGroup(QStringLiteral("Inputs"));
        } else {
            netCDF::NcFile(path.toStdString(), netCDF::NcFile::replace, netCDF::NcFile::nc4)
                .putAtt("netcdf_file_date_time_stamp", "20200101120000+0000");
        }
        const QString plugin =
            isSession ? QStringLiteral("HDFSessionImporter") : QStringLiteral("Perkin Elmer Importer");
        // Copies, so that the verdicts the probe gives them are their own.
        const QString sound = m_dir.filePath(QStringLiteral("sound") + suffix);
        QVERIFY(QFile::copy(path, sound));
        QVERIFY(!kit::importer(plugin, sound)->correctFormat());
        if (!isSession) {
            // A damaged HDF5 file without the importer's suffix is not claimed.
            const QString foreign = m_dir.filePath(QStringLiteral("foreign.h5"));
            QVERIFY(QFile::copy(path, foreign));
            const Fault crash("abort");
            QVERIFY(!kit::importer(plugin, foreign)->correctFormat());
        }

        const Fault injected(fault);
        QElapsedTimer timer;
        timer.start();
        const auto run = std::make_unique<kit::Run>();
        run->importer = kit::importer(plugin, path);
        QVERIFY(run->importer->correctFormat());
        run->recorder = std::make_unique<kit::Recorder>(run->importer.get());
        run->importer->importData(true);
        const QString expected =
            isSession ? QStringLiteral("The session file is damaged (%1) and was not opened.").arg(reason)
                      : QStringLiteral("The netCDF file \"%1\" is damaged (%2) and was not opened.").arg(path, reason);
        QVERIFY2(run->mark.count(expected) == 1, qPrintable(run->mark.messages().join(QLatin1Char('\n'))));
        QCOMPARE(run->recorder->count("finished"), 1);
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(storeIsEmpty());
    }

    // A session without the checksum mark whose attribute has a damaged datatype size: reading it
    // throws in the probe, so the probe fails at that attribute and the reader refuses the file
    // without opening it (the library would meet the attribute again in every look-up on that
    // group).
    void unreadableAttributeFailsTheCheck()
    {
        const QString path = m_dir.filePath(QStringLiteral("attribute-size.h5"));
        session::writeMinimalSession(path);
        {
            h5::Lock lock;
            h5::File file(path, h5::File::ReadWrite);
            file.root().getGroup(QStringLiteral("Inputs")).writeAttribute(QStringLiteral("Zq"), QStringLiteral("x"));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // The attribute message: its name, then its datatype (variable-length, class 9), whose
        // size is the word four bytes after the class byte.
        const int name = bytes.indexOf(QByteArray("Zq\0", 3));
        QVERIFY(name > 0);
        const int type = bytes.indexOf(char(0x19), name);
        QVERIFY(type > name && type < name + 16);
        bytes[type + 4] = char(bytes.at(type + 4) ^ 0x40);
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
        file.close();

        const kit::LogMark mark;
        const session::Report report = session::load(path);
        QCOMPARE(report.errors.size(), 1);
        const QRegularExpression expected(QStringLiteral(
            "^The session file is damaged \\(its check (failed|crashed) at: (listing the attributes|reading attribute "
            "\"Zq\") of \"/Inputs/\"( \\(.+\\))?\\) and was not opened\\.$"));
        QVERIFY2(expected.match(report.errors.first()).hasMatch(), qPrintable(report.errors.first()));
        QCOMPARE(report.finished, 1);
        QVERIFY(storeIsEmpty());
    }

    // A file the library cannot open (cut short here) passes no check: the probe reports it
    // unreadable with the library's reason, and the reader refuses it without opening it.
    void unopenableFileIsRefused_data()
    {
        QTest::addColumn<bool>("isSession");
        QTest::newRow("session") << true;
        QTest::newRow("netCDF-4") << false;
    }

    void unopenableFileIsRefused()
    {
        QFETCH(bool, isSession);
        const QString path = m_dir.filePath(isSession ? QStringLiteral("cut.h5") : QStringLiteral("cut.cdf"));
        if (isSession)
            session::writeMinimalSession(path);
        else
            writeNetCDF(path, netCDF::NcFile::nc4);
        QFile file(path);
        QVERIFY(file.resize(2048));
        QVERIFY(FileProbe::isHdf5(path));
        const QString verdict = FileProbe::check(path, isSession ? FileProbe::SessionFile : FileProbe::NetCDFFile);
        const QRegularExpression reason(
            isSession
                ? QStringLiteral("^its check failed at: opening the file \\(.+\\)$")
                : QStringLiteral("^its check failed at: opening the file \\(the library cannot open the file: .+\\)$"));
        QVERIFY2(reason.match(verdict).hasMatch(), qPrintable(verdict));

        const kit::LogMark mark;
        const QString expected =
            isSession ? QStringLiteral("The session file is damaged (%1) and was not opened.").arg(verdict)
                      : QStringLiteral("The netCDF file \"%1\" is damaged (%2) and was not opened.").arg(path, verdict);
        if (isSession) {
            QCOMPARE(session::load(path).errors, QStringList{expected});
        } else {
            QVERIFY(kit::importer(QStringLiteral("Perkin Elmer Importer"), path)->correctFormat());
            const auto run = kit::runImport(QStringLiteral("Perkin Elmer Importer"), path, true);
            QCOMPARE(run->recorder->announcements().size(), 0);
        }
        QVERIFY2(mark.count(expected) == 1, qPrintable(mark.messages().join(QLatin1Char('\n'))));
        QVERIFY(storeIsEmpty());
    }

    // What the probe writes on its standard error reaches the log with the file's name.
    void probeErrorOutputIsLogged()
    {
        const QString path = m_dir.filePath(QStringLiteral("complained.h5"));
        session::writeMinimalSession(path);
        const Fault injected("complain");
        const kit::LogMark mark;
        QCOMPARE(FileProbe::check(path, FileProbe::SessionFile), QString());
        QCOMPARE(
            mark.count(
                QStringLiteral("The check of \"%1\" wrote on its standard error: an injected complaint").arg(path)),
            1);
    }

    // Classic netCDF is not HDF5-based, and a file the library refuses cleanly is reported as before.
    void filesThatSkipTheProbe()
    {
        const Fault injected("abort");
        const QString classic = m_dir.filePath(QStringLiteral("classic.cdf"));
        writeNetCDF(classic, netCDF::NcFile::classic);
        QVERIFY(!FileProbe::isHdf5(classic));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Import took \\d+$")));
        const auto run = kit::runImport(QStringLiteral("Perkin Elmer Importer"), classic, true);
        QCOMPARE(run->recorder->tail(3), (QStringList{"message:Finished loading data", "progress:100", "finished"}));
        QCOMPARE(Session().data()->timeSeriesCount(TimeSeriesData::tsInput), 2);

        const QString text = kit::writeFile(m_dir.filePath(QStringLiteral("text.h5")), "not a session\n");
        const session::Report report = session::load(text);
        QCOMPARE(report.errors.size(), 1);
        QVERIFY(report.errors.first().startsWith(QStringLiteral("Couldn't open session: %1, ").arg(text)));
    }
};

MIRELO_TEST(TestProbeFaults)
#include "tst_probefaults.moc"
