/*
 * Drives the window's export from the button press to the files on disk, with the form, the file
 * dialog and the message boxes answered by script. Each test opens a form through a window, sets
 * its ticks, queues the answers in a Modals object and only then clicks the export button, so that
 * the answers are ready when the dialogs appear. The results are read from three places: the
 * dialogs recorded, the contents of a temporary folder, and the tasks the session announced. The
 * setup run before each data row gives every run a new folder, a small data set and an empty task
 * list.
 */
#include "testregistry.h"
#include "windowkit.h"

#include "exportkit.h"
#include "plugins/pluginmanager.h"
#include "window/windowsettings.h"

#include <QBoxLayout>
#include <QPointer>
#include <QTemporaryDir>

using namespace windowkit;
using namespace exportkit;

namespace {

// A file that can't be opened yields a marker text instead of an empty array, so a missing file
// and an empty one compare differently.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

// The Export button: the form, its default options, the file names and the exporters it starts.
class TestWindowExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and, for the data-driven ones, before every
    // row, so no row sees the files or tasks of the one before.
    void init()
    {
        freshStart();
        // Replacing the pointer destroys the previous QTemporaryDir, which removes its folder and
        // the files exported there.
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        // The file dialog is expected to start in this folder; the tests compare its directory
        // with it.
        Settings::instance()->setValue(QStringLiteral("LastExportPath"), m_folder->path());
        // One input channel and one sample selection, so the tables have a row.
        DataManager *data = Session().data();
        // regspace includes both ends: 0.0 to 9.0 in steps of 1 is 10 points. The value vector
        // below is created with 10 elements to match, so change both together.
        auto time = QSharedPointer<arma::vec>::create(arma::regspace(0.0, 9.0));
        auto values = QSharedPointer<arma::vec>::create(10, arma::fill::value(3.0));
        data->registerTimeSeries(
            TimeSeriesData::tsInput,
            QSharedPointer<TimeSeriesData>::create(QStringLiteral("Sr88"), TimeSeriesData::tsInput, time, values),
            false);
        const auto group = data->createSelectionGroup(QStringLiteral("Zircon"), SelectionGroup::sgSample);
        // The selection from 2.0 to 6.0 lies inside the time range 0 to 9, so it covers points of
        // the channel.
        group->addSelection(QSharedPointer<Selection>::create(group, 2.0, 6.0, false));
        m_tasks.clear();
        // The tasks are held as QPointer, which turns null when the object is deleted. The list
        // therefore tells both how many exporters were started and whether they are gone, without
        // keeping them alive.
        m_taskConnection = connect(&Session(), &SessionManager::taskRegistered, this,
                                   [this](QObject *task) { m_tasks << QPointer<QObject>(task); });
    }

    void cleanup()
    {
        // The test object outlives the single test, so the connection would too. Left in place,
        // the next init() would add a second one and each task would be listed twice, which breaks
        // the size checks.
        disconnect(m_taskConnection);
        closeTopLevels();
    }

    void form()
    {
        PlenarWindow window;
        // Times taken on both sides of opening the form bracket its created and modified stamps,
        // so the check needs no fixed date or tolerance.
        const QDateTime before = QDateTime::currentDateTime();
        ExportFileWidget *form = openForm(window);
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY(form);
        // With no parent to delete it, the form relies on WA_DeleteOnClose. Other tests build on
        // this: once a form is closed, its raw pointer must not be used.
        QVERIFY(!form->parent());
        QVERIFY(form->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(form->windowTitle(), QStringLiteral("Export Data"));
        QCOMPARE(form->size(), QSize(800, 800));
        const ExportConfig *config = form->config();
        QCOMPARE(config->name, QStringLiteral("Export"));
        QCOMPARE(config->version, 1);
        for (const QDateTime &stamp : {config->created, config->modified})
            QVERIFY(stamp >= before && stamp <= after);
        // No default kept yet: the useful choices of a first export are ticked.
        for (const char *key : {"stats", "mean", "se", "basic2SE", "longerich", "excel", "csv"})
            QVERIFY2(config->options.value(QLatin1String(key)).toBool(), key);
        QCOMPARE(config->options.value(QStringLiteral("groups")).toString(),
                 QStringLiteral("Samples;Reference Materials;"));
        QCOMPARE(config->options.value(QStringLiteral("channels")).toString(), QStringLiteral("Outputs;"));
        auto *mainLayout = form->findChild<QVBoxLayout *>(QStringLiteral("mainLayout"));
        QVERIFY(mainLayout);
        QCOMPARE(mainLayout->itemAt(mainLayout->count() - 1)->layout(),
                 form->findChild<QHBoxLayout *>(QStringLiteral("buttonLayout")));
        QCOMPARE(child<QPushButton>(form, "favButton")->text(), QStringLiteral("Set as default"));

        // Each click opens a form of its own.
        QVERIFY(openForm(window) != form);
        QCOMPARE(openForms().size(), 2);
    }

    // Only the options are kept: a new form has them, with the name and dates made afresh.
    void setAsDefault()
    {
        PlenarWindow window;
        ExportFileWidget *first = openForm(window);
        // The arguments are excel, then csv: here only csv is ticked, the opposite of neither
        // default, since a first form has both ticked.
        choose(first, false, true);
        child<QLineEdit>(first, "groupsLineEdit")->setText(QStringLiteral("Samples;"));
        child<QPushButton>(first, "favButton")->click();
        QVERIFY(first->isVisible());
        const QVariantMap stored = Settings::DefaultExportConfig(Settings::instance());
        QCOMPARE(stored, first->config()->options);
        QVERIFY(!stored.contains(QStringLiteral("name")));

        // Lets the clock move past the first form's creation. Within the same millisecond, a
        // created date copied from the first form would also pass the check against the time taken
        // next.
        QTest::qWait(5);
        const QDateTime before = QDateTime::currentDateTime();
        ExportFileWidget *second = openForm(window);
        QVERIFY(second && second != first);
        QVERIFY(child<QCheckBox>(second, "csvCheckBox")->isChecked());
        QVERIFY(!child<QCheckBox>(second, "excelCheckBox")->isChecked());
        QCOMPARE(child<QLineEdit>(second, "groupsLineEdit")->text(), QStringLiteral("Samples;"));
        QCOMPARE(second->config()->name, QStringLiteral("Export"));
        QVERIFY(second->config()->created >= before);
    }

    // The suffix test is on the name as the workbook step left it, case-sensitive, dot or not.
    void fileNames_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("excel");
        QTest::addColumn<bool>("csv");
        QTest::addColumn<QStringList>("written");
        // With both formats, "results" first gets the workbook suffix, giving results.xlsx. The
        // csv name drops that ending again and adds its own, giving results_results.csv.
        QTest::newRow("both formats, no suffix")
            << "results" << true << true << QStringList{"results.xlsx", "results_results.csv"};
        QTest::newRow("xlsx without a dot") << "resultsxlsx" << true << false << QStringList{"resultsxlsx"};
        QTest::newRow("upper-case suffix") << "results.XLSX" << true << false << QStringList{"results.XLSX.xlsx"};
        QTest::newRow("csv ending left out") << "table.csv" << false << true << QStringList{"table_results.csv"};
    }

    void fileNames()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, excel);
        QFETCH(bool, csv);
        QFETCH(QStringList, written);
        PlenarWindow window;
        ExportFileWidget *form = openForm(window);
        choose(form, excel, csv);
        // The form deletes itself on closing, so a guarded pointer is needed to ask afterwards
        // whether it still exists.
        const QPointer<ExportFileWidget> guard(form);
        Modals modals({chooseFile(m_folder->filePath(chosen))});
        child<QPushButton>(form, "exportButton")->click();
        settle();

        QCOMPARE(modals.seen.size(), 1);
        QCOMPARE(modals.seen.first().title, QStringLiteral("Mirelo Export"));
        QCOMPARE(modals.seen.first().directory, QDir(m_folder->path()).absolutePath());
        QStringList files = QDir(m_folder->path()).entryList(QDir::Files, QDir::Name);
        // The folder listing comes sorted by name, so the expected names are sorted as well and a
        // row may list them in any order.
        written.sort();
        QCOMPARE(files, written);
        for (const QString &file : written)
            QVERIFY2(QFileInfo(m_folder->filePath(file)).size() > 0, qPrintable(file));
        QVERIFY(!guard);
        // The exporters deleted themselves; the folder chosen is the next start.
        QCOMPARE(m_tasks.size(), written.size());
        for (const QPointer<QObject> &task : qAsConst(m_tasks))
            QVERIFY(!task);
        QCOMPARE(Settings::LastExportPath(Settings::instance()), m_folder->path());
    }

    // The file dialog filters by the formats ticked, and the next form opens with this export's ticks,
    // also when another default was kept before.
    void nextFormKeepsTheTicks_data()
    {
        QTest::addColumn<bool>("excel");
        QTest::addColumn<bool>("csv");
        QTest::addColumn<QStringList>("filters");
        QTest::newRow("workbook") << true << false << QStringList{"Excel workbook (*.xlsx)"};
        QTest::newRow("csv") << false << true << QStringList{"Comma-separated values (*.csv)"};
        QTest::newRow("both") << true << true
                              << QStringList{"Excel workbook (*.xlsx)", "Comma-separated values (*.csv)"};
    }

    void nextFormKeepsTheTicks()
    {
        QFETCH(bool, excel);
        QFETCH(bool, csv);
        QFETCH(QStringList, filters);
        PlenarWindow window;
        ExportFileWidget *first = openForm(window);
        // Keeps a default that differs from the ticks chosen below, so that the last form shows
        // whether the export's options replaced it.
        child<QPushButton>(first, "favButton")->click();
        first->close();
        ExportFileWidget *form = openForm(window);
        choose(form, excel, csv);
        for (const char *box : {"medianCheckBox", "startTimeCheckBox", "spotSizeCheckBox"})
            child<QCheckBox>(form, box)->setChecked(true);
        child<QCheckBox>(form, "longerichCheckBox")->setChecked(false);
        child<QLineEdit>(form, "groupsLineEdit")->setText(QStringLiteral("Zircon;"));
        // A copy by value, taken before the export, because the form and its config are gone once
        // the export has closed it.
        const QVariantMap chosen = form->config()->options;
        QStringList shownFilters;
        // The filters can only be read while the dialog is open, so this answer notes them first
        // and then hands the dialog to the usual chooseFile answer.
        Modals modals({[this, &shownFilters](QWidget *modal) {
            shownFilters = qobject_cast<QFileDialog *>(modal)->nameFilters();
            chooseFile(m_folder->filePath(QStringLiteral("run")))(modal);
        }});
        child<QPushButton>(form, "exportButton")->click();
        settle();
        QCOMPARE(shownFilters, filters);
        QCOMPARE(modals.seen.first().directory, QDir(m_folder->path()).absolutePath());
        QTRY_VERIFY_WITH_TIMEOUT(openForms().isEmpty(), 5000);

        ExportFileWidget *next = openForm(window);
        QCOMPARE(next->config()->options, chosen);
        QCOMPARE(child<QCheckBox>(next, "excelCheckBox")->isChecked(), excel);
        QCOMPARE(child<QCheckBox>(next, "csvCheckBox")->isChecked(), csv);
        QVERIFY(child<QCheckBox>(next, "medianCheckBox")->isChecked());
        QVERIFY(!child<QCheckBox>(next, "longerichCheckBox")->isChecked());
        QCOMPARE(child<QLineEdit>(next, "groupsLineEdit")->text(), QStringLiteral("Zircon;"));
    }

    void cancelKeepsTheForm()
    {
        PlenarWindow window;
        ExportFileWidget *form = openForm(window);
        choose(form, true, true);
        // No answer is queued, yet the file dialog is still recorded as seen. The export must then
        // end without a file, a task or a closed form.
        Modals modals({});
        child<QPushButton>(form, "exportButton")->click();
        settle();
        QCOMPARE(modals.seen.size(), 1);
        QCOMPARE(openForms(), QList<ExportFileWidget *>{form});
        QVERIFY(QDir(m_folder->path()).entryList(QDir::Files).isEmpty());
        QVERIFY(m_tasks.isEmpty());
        QCOMPARE(Settings::LastExportPath(Settings::instance()), m_folder->path());
    }

    // A file at a name made from the chosen one is replaced only when the user says so; No writes nothing.
    void replaceSuffixedFile_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }

    void replaceSuffixedFile()
    {
        QFETCH(bool, replace);
        // The name chosen below is "run1", which doesn't exist, while the csv name made from it
        // does. The question therefore has to come from the export, after the file dialog.
        const QString existing = m_folder->filePath(QStringLiteral("run1_results.csv"));
        {
            // The inner block closes the file, so "earlier" is on disk before the export looks for
            // it.
            QFile file(existing);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("earlier");
        }
        PlenarWindow window;
        ExportFileWidget *form = openForm(window);
        choose(form, false, true);
        Modals modals({chooseFile(m_folder->filePath(QStringLiteral("run1"))),
                       press(replace ? QMessageBox::Yes : QMessageBox::No)});
        child<QPushButton>(form, "exportButton")->click();
        settle();

        QCOMPARE(modals.seen.size(), 2);
        QCOMPARE(modals.seen.at(1).title, QStringLiteral("Replace file?"));
        QCOMPARE(modals.seen.at(1).text, QStringLiteral("run1_results.csv already exists. Do you want to replace it?"));
        // With No the old text must still be there, with Yes it must be gone; comparing with
        // !replace covers both rows.
        QCOMPARE(contents(existing) == "earlier", !replace);
        QCOMPARE(openForms().size(), replace ? 0 : 1);
        QCOMPARE(m_tasks.size(), replace ? 1 : 0);
    }

    // A folder that is gone by the time the exporter writes: the window says the export failed.
    void exportIntoAMissingFolder_data()
    {
        QTest::addColumn<bool>("threaded");
        QTest::newRow("calling thread") << false;
        QTest::newRow("worker") << true;
    }

    void exportIntoAMissingFolder()
    {
        QFETCH(bool, threaded);
        Settings::instance()->setValue(QStringLiteral("Multithreading/Exporters"), threaded);
        Settings::instance()->sync();
        // A folder inside the temporary one, so it can be removed while m_folder stays valid.
        const QString folder = m_folder->filePath(QStringLiteral("gone"));
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/results.csv");
        PlenarWindow window;
        ExportFileWidget *form = openForm(window);
        choose(form, false, true);
        // The dialog's answer names a file in the folder, which is removed before the export starts.
        Modals modals({[folder, target](QWidget *modal) {
                           auto *dialog = qobject_cast<QFileDialog *>(modal);
                           dialog->selectFile(target);
                           QDir(folder).removeRecursively();
                           // accept() is protected in QFileDialog but public in QDialog, hence the
                           // cast. The call is virtual, so the file dialog's own version still
                           // runs.
                           static_cast<QDialog *>(dialog)->accept();
                       },
                       press(QMessageBox::Ok)});
        child<QPushButton>(form, "exportButton")->click();
        // On the worker row the failure can be reported after the click has returned, so the test
        // waits for the second modal, the message box, instead of checking at once.
        QTRY_COMPARE_WITH_TIMEOUT(modals.seen.size(), 2, 10000);
        settle();

        const Seen &box = modals.seen.at(1);
        QCOMPARE(box.kind, QStringLiteral("box"));
        QCOMPARE(box.title, QStringLiteral("Mirelo Export"));
        // The csv files are named after the chosen name without its ending: the message names that.
        QCOMPARE(box.text, QStringLiteral("The export to %1 failed. See the log for details.")
                               .arg(folder + QStringLiteral("/results")));
        QVERIFY(!QFile::exists(target));
        QCOMPARE(m_tasks.size(), 1);
        // A failed exporter must be deleted too, and that may happen only after the message box is
        // answered.
        QTRY_VERIFY(!m_tasks.first());
    }

private:
    // Owns the export folder of the current test; init() replaces it.
    std::unique_ptr<QTemporaryDir> m_folder;
    QList<QPointer<QObject>> m_tasks;
    QMetaObject::Connection m_taskConnection;
};

MIRELO_TEST(TestWindowExport)
#include "tst_windowexport.moc"
