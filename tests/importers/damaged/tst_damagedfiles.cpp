#include "childimport.h"
#include "testregistry.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

// The shared damaged files, each imported in a process of its own as the program would: every one
// ends in a refusal with its message, in time, with nothing in the store.
class TestDamagedFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sharedDamagedFilesAreRefused_data()
    {
        const QDir folder(QStringLiteral(MIRELO_SHARED_DATA_DIR "/damaged"));
        if (!folder.exists())
            QSKIP("the shared damaged files are not here");
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        const QString session = QStringLiteral("HDFSessionImporter");
        const QString netcdf = QStringLiteral("Perkin Elmer Importer");
        const QString probeCrash = QStringLiteral("is damaged \\(its check crashed at: .+\\) and was not opened\\.$");
        const QString probeHang = QStringLiteral(
            "is damaged \\(its check did not finish within 8 s; last step: .+\\) and was not opened\\.$");
        const auto row = [&](const char *name, const QString &plugin, const QString &message) {
            QTest::newRow(name) << plugin << folder.filePath(QLatin1String(name)) << message;
        };
        row("crash-00027.h5", session, QStringLiteral("^The session file ") + probeCrash);
        row("crash-00120.h5", session, QStringLiteral("^The session file ") + probeCrash);
        row("hang-00313.h5", session, QStringLiteral("^The session file ") + probeHang);
        row("huge_data_2p27.h5", session,
            QStringLiteral("^Couldn't open session: .*huge_data_2p27\\.h5, dataset \"Mg24\": declares 1073741824 "
                           "bytes of data but the file stores 0$"));
        row("crash-00271.cdf", netcdf, QStringLiteral("^The netCDF file \".*crash-00271\\.cdf\" ") + probeCrash);
        row("hang-00153.cdf", netcdf, QStringLiteral("^The netCDF file \".*hang-00153\\.cdf\" ") + probeHang);
        row("huge_intensity_2p27.cdf", netcdf,
            QStringLiteral("^Could not read the netCDF file \".*huge_intensity_2p27\\.cdf\": variable "
                           "intensity_values claims more bytes than the file holds$"));
        // Every data row lacks most of the 2,903 fields its header names.
        row("run.FIN2", QStringLiteral("ThermoElementImporter"),
            QStringLiteral("^Could not load the file \".*run\\.FIN2\" because none of its 40 data rows has every "
                           "field of the header\\.$"));
    }

    void sharedDamagedFilesAreRefused()
    {
        QFETCH(QString, plugin);
        QFETCH(QString, file);
        QFETCH(QString, message);
        const ChildImport import = ChildImport::run(plugin, file, 15000);
        QVERIFY(import.outcome.started);
        QVERIFY2(import.outcome.inTime, "the import hung");
        QVERIFY2(!import.outcome.crashed, "the import crashed");
        QCOMPARE(import.outcome.exitCode, 0);
        QVERIFY2(!import.report.isEmpty(), import.outcome.output.right(400).constData());
        const int importMs = import.number("importMs");
        qInfo("%s: %d ms", qPrintable(QFileInfo(file).fileName()), importMs);
        QVERIFY2(importMs >= 0 && importMs < 10000, qPrintable(QString::number(importMs)));

        const QStringList log = import.texts("log");
        const QRegularExpression expected(message);
        QVERIFY2(
            std::any_of(log.cbegin(), log.cend(), [&](const QString &text) { return expected.match(text).hasMatch(); }),
            qPrintable(log.join(QLatin1Char('\n'))));
        QCOMPARE(import.number("finished"), 1);
        QCOMPARE(import.number("channels"), 0);
        QCOMPARE(import.number("files"), 0);
        QCOMPARE(import.number("samples"), 0);
    }
};

MIRELO_TEST(TestDamagedFiles)
#include "tst_damagedfiles.moc"
