/*
 * Takes generated runs from a folder scan through the import window into the global session, then
 * checks what arrived there: files, laser samples, log start, baseline spline type and reference
 * material. The tests change the window's models between scan and import, and compare the session
 * with copies taken before the window closes. Because the session and the settings are shared,
 * init() resets both before each test. Refused files are checked through the log and the closing
 * message box. The last test stays in the window and looks at automatic synchronisation alone.
 */
#include "channels/timeseriesdata.h"
#include "import/importsettings.h"
#include "import/selecteddataimport.h"
#include "records/importedlaserlogfile.h"
#include "records/importedmassspecfile.h"
#include "records/laserlogsample.h"
#include "schemes/dataprocessor.h"
#include "selections/selectiongroup.h"
#include "store/datamanager.h"
#include "testregistry.h"
#include "traceelementsnext.h"
#include "upbgeochronology.h"
#include "window/sessionsaveprompt.h"
#include "windowfixture.h"

#include "modalanswer.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The cast drops the laser logs, so the list holds data files alone, in the session's own order
// and without their folders.
QStringList fileNames()
{
    QStringList names;
    for (const auto &file : Session().data()->importedFilesList())
        if (auto dataFile = file.dynamicCast<ImportedMassSpecFile>())
            names << QFileInfo(dataFile->fileName()).fileName();
    return names;
}

} // namespace

// The hand-over to the session, with the partial-import and spline-type faults mended.
class TestImportStep : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { wfx::useAgilentDates(); }
    void init()
    {
        // Settings, session and materials all outlive a test, so each is reset here. A test that
        // needs reference materials sets them itself afterwards.
        wfx::clearWindowSettings();
        Session().newSession();
        wfx::setMaterials({});
    }
    // init() cleans up before a test, not after it, so without this the last test's records would
    // stay in the global session.
    void cleanupTestCase() { Session().newSession(); }

    void recordsReachTheSession()
    {
        QTemporaryDir dir;
        // Written in reverse: file0 is the latest.
        wfx::writeRun(dir.path(), 3, 0.0, {"G_NIST610", "Zr", "G_NIST612"});
        wfx::setMaterials({{"G_NIST610", 30, false}, {"G_NIST612", 20, false}});
        // The window closes itself once the import is done and is deleted by that, so it must live
        // on the heap; on the stack it would be destroyed twice.
        auto *w = new ImportWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        QVERIFY(wfx::scanAndWait(w, dir.path()));
        LogSamplesModel *logs = wfx::logModel(w);
        for (int r = 0; r < logs->rowCount(); ++r)
            logs->setData(logs->index(r, 0), 2.5, LogSamplesModel::SampleOffsetRole);
        DataFilesModel *data = wfx::dataModel(w);
        int excludedRow = -1;
        // The row is found by name, since the files were written in reverse and row numbers need
        // not follow their names.
        for (int r = 0; r < data->rowCount(); ++r)
            if (data->index(r, 0).data(DataFilesModel::DataFileRole).value<DataFilesModel::DataFile>().fileName ==
                "file1.csv")
                excludedRow = r;
        data->setData(data->index(excludedRow, 0), true, DataFilesModel::ExcludedRole);
        // Both values are copied now because the models go away with the window when the import
        // closes it.
        const QList<LogSample> before = logs->samples();
        const QDateTime logStart = logs->logFiles().first().start;
        w->matchDestinations();
        QVERIFY(wfx::importFromWindow(w));

        DataManager *session = Session().data();
        QCOMPARE(fileNames(), QStringList({"file0.csv", "file2.csv"}));
        QVERIFY(!session->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()).isEmpty());
        const auto samples = session->laserLogSamples();
        // Leaving out a data file does not leave out its shot: two files arrive, but all three log
        // samples do.
        QCOMPARE(samples.size(), 3);
        for (int i = 0; i < samples.size(); ++i) {
            // The offset is added to the start and also kept as a property. A sample that started
            // at 100 with offset 2.5 arrives with a start of 102.5.
            QCOMPARE(samples[i]->startTimestamp(), before[i].start + 2.5);
            QCOMPARE(samples[i]->property("offset").toDouble(), 2.5);
        }
        QSharedPointer<ImportedLaserLogFile> log;
        for (const auto &file : session->importedFilesList())
            if (auto l = file.dynamicCast<ImportedLaserLogFile>())
                log = l;
        QVERIFY(log);
        // The division is done on integers, so milliseconds are cut off before the conversion to
        // double: 12750 ms gives 12.0.
        QCOMPARE(log->startTimestamp(), double(logStart.toMSecsSinceEpoch() / 1000));
        // The baseline group takes the stored type, and the primary material is the external standard.
        QCOMPARE(session->firstBaselineGroup()->splineType(), Interpolator::Spline_AutoSmooth);
        QCOMPARE(DataProcessor::instance()->traceElements()->setting("DefaultRefMat").toString(),
                 QStringLiteral("G_NIST610"));
        // This loop would pass on an empty list, which is why the channels were checked to be
        // present further up.
        for (const auto &channel : session->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()))
            QCOMPARE(channel->property("External standard").toString(), QStringLiteral("G_NIST610"));
    }

    // An import nobody has changed yet holds only what its files give: leaving it asks nothing. The
    // first change makes it a session to save.
    void untouchedImportAsksNothing()
    {
        QTemporaryDir dir;
        wfx::writeRun(dir.path(), 2, 0.0, {"G_NIST610", "Zr"});
        auto *w = new ImportWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        QVERIFY(wfx::scanAndWait(w, dir.path()));
        QVERIFY(wfx::importFromWindow(w));
        // Gives work queued by the import time to run, so that a late change to the session would
        // be seen by the check below.
        QTest::qWait(50);
        QCoreApplication::processEvents();
        // An empty session would be unmodified as well, so the import must first be shown to have
        // arrived.
        QVERIFY(!Session().data()->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()).isEmpty());
        QVERIFY(!Session().sessionModified());
        int asked = 0;
        // The handler closes a question that should not come. Without it such a dialog would block
        // the test; with it the failure shows as a count of 1.
        appkit::ModalAnswer answer([&asked](QWidget *modal) {
            ++asked;
            modal->close();
        });
        QVERIFY(maybeSaveSession());
        QCOMPARE(asked, 0);

        Session().data()->createSelectionGroup(QStringLiteral("Mine"), SelectionGroup::sgSample);
        QVERIFY(Session().sessionModified());
    }

    // Fault: a file without time points was a silent partial import; now it is skipped and reported.
    void skippedFilesAreReported()
    {
        DataFilesModel::DataFile empty;
        empty.path = "/data/empty.csv";
        empty.fileName = "empty.csv";
        // A new arma::vec has no elements, so the pointer is set but the series is empty. The
        // function is called directly, without a window.
        empty.time.reset(new arma::vec);
        QVERIFY(!SelectedDataImport::importDataFile(empty));
        QVERIFY(wfx::logHolds("The data file /data/empty.csv has no time points and was not imported."));

        QTemporaryDir dir;
        wfx::writeRun(dir.path(), 2, 0.0);
        // The same data under another name overlaps file0 in time: the store refuses one of them.
        QFile::copy(dir.filePath("file0.csv"), dir.filePath("copy.csv"));
        auto *w = new ImportWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        QVERIFY(wfx::scanAndWait(w, dir.path()));
        // The copy is listed like any other file. The overlap counts only when the records reach
        // the store.
        QCOMPARE(wfx::dataModel(w)->rowCount(), 3);
        QString text, title;
        // Must be set up before the import, since the message box blocks inside it until someone
        // answers.
        wfx::answerNextModal(this, wfx::pressButton(QMessageBox::Ok, &text, &title));
        QVERIFY(wfx::importFromWindow(w));
        QCOMPARE(title, QStringLiteral("Import"));
        // Only the start and end of the text are compared, because either file0 or its copy may be
        // the one refused. Of 3 files 1 fails, which leaves the 2 counted below.
        QVERIFY2(text.startsWith("1 of 3 data files were not imported:\n"), qPrintable(text));
        QVERIFY(text.endsWith("\nThe application log gives the reasons."));
        QCOMPARE(fileNames().size(), 2);
        QVERIFY(!Session().data()->laserLogSamples().isEmpty());
    }

    // Fault: the preview's lowered type reached the baseline group; the stored type does now.
    void previewTypeIsNotImported_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("shown");
        // Two files give one baseline, and the type box then shows MeanMean. A single file gives
        // none, and the box shows no text.
        QTest::newRow("one baseline") << 2 << "MeanMean";
        QTest::newRow("no baseline") << 1 << "";
    }

    void previewTypeIsNotImported()
    {
        QFETCH(int, files);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        wfx::writeRun(dir.path(), files, 0.0);
        auto *w = new ImportWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        QVERIFY(wfx::scanAndWait(w, dir.path()));
        wfx::logModel(w)->refresh(true);
        auto *box = wfx::child<QComboBox>(w, "splineTypeComboBox");
        auto *next = wfx::child<QPushButton>(w, "continueButton");
        // The scan ends on page 1, so two clicks lead to page 3, where the same button imports.
        next->click();
        next->click();
        // The preview runs on after the clicks. The box is read once it has finished, as its text
        // may change until then.
        QTRY_VERIFY(!w->previewing());
        QCOMPARE(box->currentText(), shown);
        // The box may show MeanMean while the stored type is still the default: the preview
        // changes the display and not the setting.
        QCOMPARE(Settings::BaselineInterpolationType(Settings::instance()), Interpolator::Spline_AutoSmooth);
        QVERIFY(wfx::importFromWindow(w));
        const auto baselines = Session().data()->firstBaselineGroup();
        if (baselines)
            QCOMPARE(baselines->splineType(), Interpolator::Spline_AutoSmooth);
    }

    // Fault: Auto mode read past the samples. With nothing selected Auto decides on every row: unequal
    // counts (one export of many lines, say) give one offset for all, with no question.
    void autoWithNothingSelectedOverUnequalCounts()
    {
        QTemporaryDir dir;
        wfx::writeRun(dir.path(), 5, 0.0);
        // 18 samples in the log: more shots than files.
        QList<wfx::Shot> shots;
        // Each shot lasts 10 s and they start 25 s apart: the first runs from 5 to 15, the second
        // from 30 to 40, the last from 430 to 440.
        for (int i = 0; i < 18; ++i)
            shots << wfx::Shot{QByteArray("S") + QByteArray::number(i), 5.0 + 25.0 * i, 15.0 + 25.0 * i};
        wfx::writeFile(dir.filePath("laser.csv"), wfx::logText(shots));
        ImportWidget w;
        QVERIFY(wfx::scanAndWait(&w, dir.path()));
        QCOMPARE(wfx::logModel(&w)->rowCount(), 18);
        wfx::child<QTableView>(&w, "dataFilesTable")->clearSelection();
        wfx::child<QTableView>(&w, "logSamplesTable")->clearSelection();
        QString text;
        // Should a question come up, its text lands here and the box is closed. The text staying
        // empty is what shows that nothing was asked.
        wfx::answerNextModal(&w, wfx::pressButton(QMessageBox::Ok, &text));
        w.synchronise();
        QVERIFY(QTest::qWaitFor([&w]() { return !w.synchronising(); }, 20000));
        QVERIFY2(text.isEmpty(), qPrintable(text));
        const QList<double> after = wfx::offsets(&w);
        // All 18 offsets must equal the first one. NaN would fail this count, but infinity equals
        // itself and would pass, hence the check that follows.
        QCOMPARE(after.count(after.first()), 18);
        QVERIFY(std::isfinite(after.first()));
    }
};

MIRELO_TEST(TestImportStep)
#include "tst_importstep.moc"
