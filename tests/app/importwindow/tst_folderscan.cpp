/*
 * Tests how a folder's files are sorted into laser logs and data files, how LAX archives are
 * unpacked into a flat folder, and how the import window drives both. Each test builds its own
 * input in a QTemporaryDir, with archives made by writeZip(), and calls FolderScanner directly or
 * goes through an ImportWidget. The window tests share the application's settings, so they clear
 * them first. A test that expects a message box must register its answer before it starts the
 * scan, because the box blocks until it is answered.
 */
#include "import/folderscanner.h"
#include "import/importcustomplot.h"
#include "import/unrecognisedfiles.h"
#include "messagecapture.h"
#include "plugins/pluginmanager.h"
#include "testregistry.h"
#include "windowfixture.h"
#include "zip/ziparchive.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <list>
#include <memory>
#include <zip.h>

namespace {

// A zip archive made with libzip: entries by name ("/"-ended names are folders), stored uncompressed.
void writeZip(const QString &path, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // A failed check returns from this helper only: the calling test runs on with the failure
    // recorded.
    QVERIFY(archive);
    // The archive copies the buffers only at close: they live until then.
    std::list<QByteArray> buffers;
    for (const auto &entry : entries) {
        // A folder entry has no content, so it needs no buffer and no source.
        if (entry.first.endsWith('/')) {
            QVERIFY(zip_dir_add(archive, entry.first.constData(), ZIP_FL_ENC_UTF_8) >= 0);
            continue;
        }
        // A std::list never moves its elements as it grows, so the pointer handed to libzip stays
        // valid while later entries are added.
        const QByteArray *copy = &buffers.emplace_back(entry.second);
        // The last argument, 0, tells libzip not to free the data, which belongs to the list.
        zip_source_t *source = zip_source_buffer(archive, copy->constData(), zip_uint64_t(copy->size()), 0);
        const zip_int64_t index = zip_file_add(archive, entry.first.constData(), source, ZIP_FL_ENC_UTF_8);
        QVERIFY(index >= 0);
        // Stored entries keep their bytes as they are in the file; corruptEntryLeavesNoFile()
        // relies on this to find its payload there.
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // Nothing is written to disk before this call, so a write error shows up here.
    QCOMPARE(zip_close(archive), 0);
}

// Paths relative to the root, in the order given, so that expected lists need not know the
// temporary folder's name: with root /tmp/t, /tmp/t/sub/two.csv becomes sub/two.csv.
QStringList names(const QStringList &paths, const QString &root)
{
    QStringList out;
    for (const QString &p : paths)
        out << QDir(root).relativeFilePath(p);
    return out;
}

} // namespace

// Which files a folder scan hands over, and the extraction of laser experiment archives.
class TestFolderScan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, so the plugins found and the date setting hold for the
    // whole class.
    void initTestCase()
    {
        Plugins().findPlugins();
        wfx::useAgilentDates();
    }

    // The pattern *.csv is matched regardless of case (B.CSV) and at any depth (sub/deeper), while
    // hidden files are left out even when their suffix matches.
    void walkFindsMatchingFilesOnly()
    {
        QTemporaryDir dir;
        for (const char *name : {"a.csv", "B.CSV", "sub/deeper/c.csv", "notes.txt", ".hidden.csv"})
            wfx::writeFile(dir.filePath(QString::fromLatin1(name)), "x");
        QStringList found = names(FolderScanner::walk(dir.path(), {QStringLiteral("*.csv")}), dir.path());
        // The order of the walk is left open. Sorting goes by character code, which puts the
        // capital B before a.
        found.sort();
        QCOMPARE(found, QStringList({"B.CSV", "a.csv", "sub/deeper/c.csv"}));
        // A file, a missing path and an empty path list nothing (an empty path would walk the working folder).
        QVERIFY(FolderScanner::walk(dir.filePath("a.csv"), {"*.csv"}).isEmpty());
        QVERIFY(FolderScanner::walk(dir.filePath("missing"), {"*.csv"}).isEmpty());
        QVERIFY(FolderScanner::walk(QString(), {"*.csv"}).isEmpty());
    }

    // Content decides, not the suffix alone: run.csv and one.csv are both .csv files, but only the
    // one with log text becomes a laser log. The "~" file, the hidden file and the .mi4 file,
    // whose suffix is not among the filters, appear in neither list.
    void scanSortsLogsFromDataFiles()
    {
        QTemporaryDir dir;
        wfx::writeFile(dir.filePath("run.csv"), wfx::logText({{"S1", 5, 10}}));
        wfx::writeFile(dir.filePath("one.csv"), "data");
        wfx::writeFile(dir.filePath("sub/two.csv"), "data");
        wfx::writeFile(dir.filePath("~lock.csv"), "data");
        wfx::writeFile(dir.filePath(".hidden.csv"), "data");
        wfx::writeFile(dir.filePath("x.mi4"), "session");
        wfx::writeFile(dir.filePath("x.h5"), "h5");
        QVERIFY(FolderScanner::nameFilters().contains("*.h5"));
        QVERIFY(!FolderScanner::nameFilters().contains("*.mi4"));
        const FolderScanner::Findings found = FolderScanner::scan(dir.path());
        QCOMPARE(names(found.laserLogs, dir.path()), QStringList({"run.csv"}));
        QStringList data = names(found.dataFiles, dir.path());
        data.sort();
        QCOMPARE(data, QStringList({"one.csv", "sub/two.csv", "x.h5"}));
        // Without the time-of-flight and Vitesse importers the probes find nothing.
        QVERIFY(!found.timeOfFlight);
        QVERIFY(!found.vitesse);
        QVERIFY(!found.archive);
    }

    // Members are flattened into one folder by turning each "/" of their path into "_", so
    // ScanData/a/b.CSV becomes ScanData_a_b.CSV. Neither the .png beside it nor the .csv under
    // Other is taken.
    void extractionTakesScanDataAndLaserLogs()
    {
        QTemporaryDir source, target;
        // The capital suffix shows that an archive is recognised regardless of case.
        const QString lax = source.filePath("run.LAX");
        writeZip(lax, {{"Experiment.xml", "<x/>"},
                       {"ScanData/", ""},
                       {"ScanData/a/b.CSV", "scan"},
                       {"ScanData/a/b.png", "png"},
                       {"TavrelData/LaserLog/log.csv", "log"},
                       {"Other/c.csv", "other"}});
        // Two plain files with one name compete for the same target: the first in the list is kept
        // and the second does not overwrite it, as the content check below proves.
        wfx::writeFile(source.filePath("first/same.csv"), "first");
        wfx::writeFile(source.filePath("second/same.csv"), "second");
        FolderScanner::extractInto({lax, source.filePath("first/same.csv"), source.filePath("second/same.csv")},
                                   target.path());
        QStringList made = QDir(target.path()).entryList(QDir::Files);
        made.sort();
        QCOMPARE(made, QStringList({"ScanData_a_b.CSV", "TavrelData_LaserLog_log.csv", "same.csv"}));
        QFile copied(target.filePath("same.csv"));
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray("first"));
        QFile log(target.filePath("TavrelData_LaserLog_log.csv"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll(), QByteArray("log"));
    }

    // A member whose bytes fail their checksum leaves no file; the other members are extracted.
    void corruptEntryLeavesNoFile()
    {
        QTemporaryDir source, target;
        const QString lax = source.filePath("bad.lax");
        // A run of 4096 equal bytes is easy to find in the archive and cannot be mistaken for a
        // header or a name.
        const QByteArray payload(4096, 'A');
        writeZip(lax, {{"ScanData/bad.csv", payload}, {"ScanData/good.csv", "fine"}});
        QFile file(lax);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const int at = bytes.indexOf(payload);
        // The entry's local header comes before its data, so the payload cannot start at 0.
        QVERIFY(at > 0);
        // Only the data changes. The checksum recorded in the archive is still that of the
        // original bytes, so reading the entry must fail.
        bytes[at + 100] = 'B';
        // readAll() left the position at the end. The length is unchanged, so writing from the
        // start replaces the whole file.
        file.seek(0);
        file.write(bytes);
        file.close();

        // Called directly, extract() reports the damage by throwing, and the partly written target
        // must be gone afterwards.
        QVERIFY_EXCEPTION_THROWN(ZipArchive(lax).extract("ScanData/bad.csv", target.filePath("direct.csv")),
                                 std::runtime_error);
        QVERIFY(!QFileInfo::exists(target.filePath("direct.csv")));

        // extractInto() lets no exception out: it logs the failed member and goes on to the next.
        // The capture has to exist before the call, and it also serves the unopenable archive
        // below.
        MessageCapture capture;
        FolderScanner::extractInto({lax}, target.path());
        QVERIFY(!QFileInfo::exists(target.filePath("ScanData_bad.csv")));
        QVERIFY(QFileInfo::exists(target.filePath("ScanData_good.csv")));
        QVERIFY(capture.containsText("Could not extract: "));
        // An archive that cannot be opened is noted and passed over.
        const QString broken = wfx::writeFile(source.filePath("broken.lax"), "not a zip");
        FolderScanner::extractInto({broken}, target.path());
        QVERIFY(capture.containsText("Could not open LAX file: "));
    }

    // The rows give the unrecognised paths, the number of unreadable files, the number of laser
    // logs and the sentence expected for them.
    void noDataFilesText_data()
    {
        QTest::addColumn<QStringList>("unrecognised");
        QTest::addColumn<int>("unreadable");
        QTest::addColumn<int>("laserLogs");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty folder") << QStringList() << 0 << 0 << "No data files found: the folder holds no files.";
        // Suffixes are counted regardless of case, so a.txt and b.TXT make 2 .txt. With 1 .docx
        // and LICENSE, which has no suffix, that adds up to 4 files.
        QTest::newRow("unrelated files")
            << QStringList{"/d/a.txt", "/d/sub/b.TXT", "/d/c.docx", "/d/LICENSE"} << 0 << 0
            << "No data files found: 4 files not recognised (2 .txt, 1 .docx, 1 without suffix).";
        QTest::newRow("one unsupported") << QStringList{"/d/run.csv"} << 0 << 0
                                         << "No data files found: 1 file not recognised (1 .csv).";
        // Without unrecognised files that part is dropped, and the remaining parts are joined by a
        // semicolon. The text must not claim an empty folder when either count is above zero.
        QTest::newRow("unreadable and a log")
            << QStringList() << 2 << 1
            << "No data files found: 2 files that could not be read (see their rows); 1 laser log without data.";
    }

    // The text is built from the paths and counts alone, so the files named in the rows need not
    // exist.
    void noDataFilesText()
    {
        QFETCH(QStringList, unrecognised);
        QFETCH(int, unreadable);
        QFETCH(int, laserLogs);
        QFETCH(QString, text);
        QCOMPARE(UnrecognisedFiles::noDataFilesText(unrecognised, unreadable, laserLogs), text);
    }

    // A folder with no data file the window can read says so above the tables, with what the folder
    // holds, and Continue stays disabled; a folder with one shows no note.
    void folderWithoutDataFiles_data()
    {
        QTest::addColumn<QStringList>("files");
        // An empty note stands for a hidden label and an enabled Continue button.
        QTest::addColumn<QString>("note");
        QTest::newRow("empty folder") << QStringList() << "No data files found: the folder holds no files.";
        // The hidden file is not counted: four files are written, three are reported.
        QTest::newRow("unrelated files") << QStringList{"notes.txt", "photo.png", "sub/more.txt", ".hidden"}
                                         << "No data files found: 3 files not recognised (2 .txt, 1 .png).";
        QTest::newRow("unsupported format")
            << QStringList{"export.csv", "export2.csv"} << "No data files found: 2 files not recognised (2 .csv).";
        // One readable file is enough to suppress the note, although notes.txt is still not
        // recognised.
        QTest::newRow("a data file") << QStringList{"agilent.csv", "notes.txt"} << QString();
    }

    void folderWithoutDataFiles()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, note);
        wfx::clearWindowSettings();
        QTemporaryDir dir;
        // Only agilent.csv gets content that can be imported. The others get the same generic
        // table whatever their suffix, so export.csv passes the name filter and fails on its
        // content.
        for (const QString &name : files)
            wfx::writeFile(dir.filePath(name),
                           name == QLatin1String("agilent.csv")
                               ? wfx::agilentCsv("S1", 0, 20, 0.25, {"Ca43"}, [](int, double) { return 100.0; })
                               : QByteArray("Sample,Value\nunknown instrument,1\n"));
        ImportWidget w;
        w.show();
        QVERIFY(wfx::scanAndWait(&w, dir.path()));
        auto *label = w.findChild<QLabel *>(QStringLiteral("noDataNote"));
        QVERIFY(label);
        auto *next = wfx::child<QPushButton>(&w, "continueButton");
        // The note may settle only after the scan has returned, hence the wait. isHidden() tells
        // whether the label itself was hidden, whatever the state of its parents.
        QTRY_COMPARE_WITH_TIMEOUT(!label->isHidden(), !note.isEmpty(), 5000);
        QCOMPARE(label->isHidden() ? QString() : label->text(), note);
        QCOMPARE(next->isEnabled(), note.isEmpty());
        // The window goes to page 1 in either case, so the note is seen above the tables.
        QCOMPARE(wfx::child<QStackedWidget>(&w, "stackedWidget")->currentIndex(), 1);
        // The synchronisation plot without data shows no times (no 1970) and no made-up intensities.
        auto *plot = w.findChild<ImportCustomPlot *>(QStringLiteral("syncPlot"));
        QVERIFY(plot);
        // Tick labels are brought up to date by a replot, so one is forced before they are read.
        plot->replot();
        if (!note.isEmpty())
            QVERIFY(!plot->xAxis->tickLabels() && !plot->yAxis->tickLabels());
        // Another folder starts afresh.
        if (!note.isEmpty()) {
            // The same window scans a second folder: the note of the first must go and Continue
            // must become enabled.
            QTemporaryDir other;
            wfx::writeFile(other.filePath("agilent.csv"),
                           wfx::agilentCsv("S1", 0, 20, 0.25, {"Ca43"}, [](int, double) { return 100.0; }));
            QVERIFY(wfx::scanAndWait(&w, other.path()));
            QTRY_VERIFY_WITH_TIMEOUT(label->isHidden(), 5000);
            QVERIFY(next->isEnabled());
        }
    }

    // The import plot labels its axes only with something to show: points give both axes, the laser's
    // samples alone give the times; nothing gives no labels (no times in 1970).
    void importPlotLabelsOnlyWhatItShows()
    {
        ImportCustomPlot plot;
        plot.replot();
        QVERIFY(!plot.xAxis->tickLabels() && !plot.yAxis->tickLabels());
        auto *sample = new QCPItemRect(&plot);
        // 1.4e9 seconds after 1970 fall in May 2014. The item has a time but no intensity, so only
        // the time axis gets labels.
        sample->topLeft->setCoords(1.4e9, 1);
        plot.replot();
        QVERIFY(plot.xAxis->tickLabels() && !plot.yAxis->tickLabels());
        plot.addGraph()->addData(1.4e9, 100.0);
        plot.replot();
        QVERIFY(plot.xAxis->tickLabels() && plot.yAxis->tickLabels());
        // Both graphs and items must go before the plot counts as empty. clearItems() deletes the
        // rectangle, so sample must not be used after it.
        plot.clearGraphs();
        plot.clearItems();
        plot.replot();
        QVERIFY(!plot.xAxis->tickLabels() && !plot.yAxis->tickLabels());
    }

    // The window's scan: the archive question, the temporary folder and the hand-off.
    void windowScanOfArchive()
    {
        wfx::clearWindowSettings();
        QTemporaryDir dir;
        writeZip(dir.filePath("run.lax"),
                 {{"TavrelData/LaserLog/log.csv", wfx::logText({{"S1", 5, 10}, {"S2", 20, 30}})}});
        QString extracted;
        {
            // The inner block destroys the window before the check that its extracted folder is
            // still there.
            std::unique_ptr<ImportWidget> owner(new ImportWidget);
            ImportWidget *w = owner.get();
            QString text, title;
            // Must come before the scan, which stops at the question until Yes is pressed.
            wfx::answerNextModal(w, wfx::pressButton(QMessageBox::Yes, &text, &title));
            QVERIFY(wfx::scanAndWait(w, dir.path()));
            QCOMPARE(title, QStringLiteral("Import"));
            QCOMPARE(text, QStringLiteral(
                               "An Korvan2 LAX file was detected. Would you like to import the data embedded in it?"));
            // The log holds two samples, S1 and S2, and the archive has no scan data, so there are
            // two rows and none.
            QCOMPARE(wfx::logModel(w)->rowCount(), 2);
            QCOMPARE(wfx::dataModel(w)->rowCount(), 0);
            // After Yes, the last session path is the extracted folder, not the folder that was
            // scanned.
            extracted = Settings::LastNewSessionPath(Settings::instance());
            QVERIFY(QFileInfo(extracted).fileName().startsWith("mirelo-plenar-lax-"));
            QCOMPARE(QFileInfo(extracted).absolutePath(), QDir(QDir::tempPath()).absolutePath());
        }
        // The folder outlives the window.
        QVERIFY(QFileInfo::exists(QDir(extracted).filePath("TavrelData_LaserLog_log.csv")));
        // The window leaves the folder behind, so the test has to remove it.
        QDir(extracted).removeRecursively();

        // No: the archive itself goes to the data-files model.
        std::unique_ptr<ImportWidget> owner(new ImportWidget);
        ImportWidget *w = owner.get();
        wfx::answerNextModal(w, wfx::pressButton(QMessageBox::No));
        // The spies must exist before the scan, or they would miss its signals.
        QSignalSpy data(wfx::dataModel(w), &DataFilesModel::dataProcessed);
        QSignalSpy logs(wfx::logModel(w), &LogSamplesModel::logsProcessed);
        QVERIFY(wfx::scanAndWait(w, dir.path()));
        // Gives a second, unwanted signal time to arrive before the counts are compared with
        // exactly 1.
        QTest::qWait(50);
        QCOMPARE(data.count(), 1);
        QCOMPARE(logs.count(), 1);
        QCOMPARE(Settings::LastNewSessionPath(Settings::instance()), dir.path());
    }

    // When no temporary folder can be made, the window reports it and hands nothing on to the
    // data-files model.
    void unusableTemporaryLocation()
    {
        wfx::clearWindowSettings();
        QTemporaryDir dir;
        writeZip(dir.filePath("run.lax"), {{"ScanData/x.csv", "x"}});
        const QByteArray before = qgetenv("TMPDIR");
        // Qt takes the temporary location from TMPDIR on Unix, and a folder cannot be created
        // under a parent that does not exist. The test's own folder has to be made before this
        // line.
        qputenv("TMPDIR", QFile::encodeName(dir.filePath("no/such/folder")));
        std::unique_ptr<ImportWidget> owner(new ImportWidget);
        ImportWidget *w = owner.get();
        QSignalSpy data(wfx::dataModel(w), &DataFilesModel::dataProcessed);
        QString critical;
        // Two boxes follow each other: Yes to the archive question, then the error message. The
        // second answer is registered while the first box is being handled, before the scan can go
        // on to open the next one.
        wfx::answerNextModal(w, [w, &critical](QWidget *modal) {
            qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Yes)->click();
            wfx::answerNextModal(w, wfx::pressButton(QMessageBox::Ok, &critical));
        });
        w->scanFolder(dir.path());
        // Restored before the checks, so that a failing one cannot leave later tests with the
        // unusable location.
        qputenv("TMPDIR", before);
        QCOMPARE(critical, QStringLiteral("Could not create temporary directory for LAX file extraction."));
        QTest::qWait(50);
        QCOMPARE(data.count(), 0);
        QCOMPARE(wfx::child<QStackedWidget>(w, "stackedWidget")->currentIndex(), 1);
        QCOMPARE(Settings::LastNewSessionPath(Settings::instance()), QDir::homePath());
    }
};

MIRELO_TEST(TestFolderScan)
#include "tst_folderscan.moc"
