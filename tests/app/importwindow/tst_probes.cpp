#include "plugins/pluginmanager.h"
#include "testregistry.h"
#include "windowfixture.h"

#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>

namespace {

const QString kQuestion = QStringLiteral("We have detected a laser log file and a TOF file. Would you like to use the "
                                         "laser log instead of the laser metadata built-in to the TOF file?");

#ifdef MIRELO_PROBES_MISSING
const bool kProbesPresent = false;
#else
const bool kProbesPresent = true;
#endif

} // namespace

// The scan's time-of-flight and Vitesse probes, with the two importers of those names in the plug-in
// folder (they take files of their ending that start with "TOF" or "VITESSE"), or without them (built
// with MIRELO_PROBES_MISSING for a plug-in folder that lacks them).
class TestProbes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        wfx::clearWindowSettings();
        Plugins().findPlugins();
        for (const char *name : {"ICPTOFImporter", "VitesseText"})
            QCOMPARE(Plugins().importerMetaData().contains(QLatin1String(name)), kProbesPresent);
    }

    void probes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("withLog");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("logHanded");
        QTest::addColumn<bool>("ignoreImporterLogs");
        if (!kProbesPresent) {
            // The probes find nothing and the scan goes on as usual.
            QTest::newRow("tof file, log") << "run.h5" << QByteArray("TOF") << true << 0 << false << 1 << true << false;
            QTest::newRow("vitesse file, no log")
                << "run.vit" << QByteArray("VITESSE") << false << 0 << false << 1 << false << false;
            return;
        }
        const int yes = QMessageBox::Yes, no = QMessageBox::No;
        // No log: no question, the destinations page at once, the log model gets an empty list.
        QTest::newRow("tof, no log") << "run.h5" << QByteArray("TOF") << false << 0 << false << 2 << false << false;
        QTest::newRow("vitesse, no log") << "run.vit" << QByteArray("VITESSE") << false << 0 << false << 2 << false
                                         << false;
        QTest::newRow("tof, log, Yes") << "run.h5" << QByteArray("TOF") << true << yes << true << 1 << true << true;
        QTest::newRow("tof, log, No") << "run.h5" << QByteArray("TOF") << true << no << true << 2 << false << false;
        QTest::newRow("vitesse, log, Yes")
            << "run.vit" << QByteArray("VITESSE") << true << yes << true << 1 << true << true;
        // A file of the ending that the importer refuses is no finding.
        QTest::newRow("tof refused") << "run.h5" << QByteArray("HDF") << true << 0 << false << 1 << true << false;
    }

    void probes()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, withLog);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(int, page);
        QFETCH(bool, logHanded);
        QFETCH(bool, ignoreImporterLogs);
        QTemporaryDir dir;
        wfx::writeFile(dir.filePath(file), content + "\n");
        if (withLog)
            wfx::writeFile(dir.filePath("laser.csv"), wfx::logText({{"S1", 5, 10}}));

        ImportWidget w;
        QString text, title;
        bool answered = false;
        // A question that should not come is noted (and answered No).
        wfx::answerNextModal(&w, [&](QWidget *modal) {
            answered = true;
            wfx::pressButton(QMessageBox::StandardButton(answer ? answer : QMessageBox::No), &text, &title)(modal);
        });
        QSignalSpy data(wfx::dataModel(&w), &DataFilesModel::dataProcessed);
        QSignalSpy logs(wfx::logModel(&w), &LogSamplesModel::logsProcessed);
        w.scanFolder(dir.path());
        QCOMPARE(answered, asked);
        if (asked) {
            QCOMPARE(title, QStringLiteral("Import"));
            QCOMPARE(text, kQuestion);
        }
        QCOMPARE(wfx::child<QStackedWidget>(&w, "stackedWidget")->currentIndex(), page);
        // The destinations page waits for the data with its controls off.
        const bool destinations = page == 2;
        QCOMPARE(wfx::child<QWidget>(&w, "samplesPageSpinner")->isVisibleTo(&w), destinations);
        QCOMPARE(wfx::child<QWidget>(&w, "autoButton")->isEnabled(), !destinations);
        QCOMPARE(wfx::child<QWidget>(&w, "destFilterLineEdit")->isEnabled(), !destinations);

        QTRY_VERIFY_WITH_TIMEOUT(!data.isEmpty() && !logs.isEmpty(), 20000);
        QCOMPARE(wfx::logModel(&w)->logFiles().size(), logHanded ? 1 : 0);
        QCOMPARE(wfx::dataModel(&w)->m_ignoreLogSamples, ignoreImporterLogs);
    }
};

MIRELO_TEST(TestProbes)
#include "tst_probes.moc"
