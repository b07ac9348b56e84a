/*
 * Exports with two formats chosen while neither exporter exists, then checks that each format
 * brings up its own warning and that the target folder stays empty.
 */
#include "exportkit.h"
#include "testregistry.h"

#include <QTemporaryDir>

using namespace windowkit;
using namespace exportkit;

// The test plug-in tree has no result-table exporter: each format is skipped with a warning.
class TestWindowExportMissing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { freshStart(); }
    void cleanup() { closeTopLevels(); }

    void exporterNotAvailable()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        PlenarWindow window;
        ExportFileWidget *form = openForm(window);
        QVERIFY(form);
        choose(form, true, true);
        // The answers are listed in the order the dialogs open, so the list has to be ready before
        // the click on Export starts them.
        Modals modals(
            {chooseFile(folder.filePath(QStringLiteral("results"))), press(QMessageBox::Ok), press(QMessageBox::Ok)});
        child<QPushButton>(form, "exportButton")->click();
        settle();

        QCOMPARE(modals.seen.size(), 3);
        for (const char *name : {"ExcelExporter", "TextExporter"}) {
            // Index 0 is the file dialog, so the Excel warning is at 1 and the text warning at 2.
            const Seen &box = modals.seen.at(name[0] == 'E' ? 1 : 2);
            QCOMPARE(box.title, QStringLiteral("Mirelo Export"));
            QCOMPARE(box.text, QStringLiteral("The exporter %1 is not available; nothing was written in that format.")
                                   .arg(QLatin1String(name)));
        }
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(openForms().isEmpty());
    }
};

MIRELO_TEST(TestWindowExportMissing)
#include "tst_windowexportmissing.moc"
