/*
 * Takes a user's first import through the real import window, page by page, saving a numbered
 * screenshot at each stage and checking the state behind it. Qt Test runs the slots in the order
 * they are declared, and they share one settings store and one session. That order counts:
 * initTestCase empties the settings, firstImport needs the date format still unset, and
 * zirconGroups then writes one. Reading and previews finish in the background, so a slot waits for
 * the window to settle before it grabs a picture or reads a model.
 */
#include "screenshots.h"
#include "testpaths.h"
#include "testregistry.h"
#include "windowfixture.h"

#include "base/mpapplication.h"
#include "base/style.h"
#include "browser/signalselectionsdialog.h"
#include "browser/timeseriesplot.h"
#include "import/groupsmodel.h"
#include "plugins/pluginmanager.h"
#include "refmat/referencematerialmanager.h"
#include "selections/selectiongroup.h"
#include "store/datamanager.h"
#include "window/plenarwindow.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QUndoStack>
#include <QtTest>

namespace {

const QString s_latools = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test");
const QString s_zircons = QStringLiteral(MIRELO_SHARED_DATA_DIR "/simulated/zircon-upb");

} // namespace

// A new user's first import of exports without a laser log: nothing stored, so the stored date
// format is the default that does not fit them; then the session window's view of the whole run.
class FirstImportScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        Settings::instance()->clear();
        Settings::instance()->sync();
        loadStyle();
        Plugins().findPlugins();
        Session().newSession();
        wfx::setMaterials({});
    }

    // A folder of files no reader takes: the note above the tables, Continue disabled.
    void folderWithoutDataFiles()
    {
        QTemporaryDir dir;
        // All three files get the same text, so export.csv has the extension of a data file but
        // nothing inside that a reader recognises.
        for (const char *name : {"notes.txt", "photo.png", "export.csv"})
            wfx::writeFile(dir.filePath(QLatin1String(name)), "Sample,Value\nunknown instrument,1\n");
        ImportWidget w;
        w.resize(1300, 780);
        w.show();
        QVERIFY(wfx::scanAndWait(&w, dir.path()));
        // isHidden() reports the label's own hide flag, so the check does not depend on whether
        // its parents are on screen.
        QTRY_VERIFY_WITH_TIMEOUT(!w.findChild<QLabel *>(QStringLiteral("noDataNote"))->isHidden(), 5000);
        QVERIFY(!wfx::child<QPushButton>(&w, "continueButton")->isEnabled());
        MIRELO_SCREENSHOT(&w, QStringLiteral("firstimport-0-no-data-files.png"));
    }

    void firstImport()
    {
        if (!QFileInfo::exists(s_latools))
            QSKIP("The folder of real exports is not there.");
        // A null value means the key was never written, which a stored empty string would not
        // give. zirconGroups writes this key, so it has to run after this slot.
        QVERIFY(Settings::instance()->value(QStringLiteral("agilentDateFormat")).isNull());
        // The window deletes itself when the last Continue closes it, and the QPointer then turns
        // null. That is how the test learns that the import has finished.
        QPointer<ImportWidget> w = new ImportWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->resize(1300, 780);
        w->show();
        QVERIFY(wfx::scanAndWait(w, s_latools));
        QVERIFY(QTest::qWaitFor([&w]() { return !wfx::dataModel(w)->busy(); }, 20000));
        // An empty status means the row was read without a problem; otherwise its text becomes the
        // failure message.
        for (const DataFilesModel::DataFile &file : wfx::dataModel(w)->dataFiles())
            QVERIFY2(file.status.isEmpty(), qPrintable(file.status));
        MIRELO_SCREENSHOT(w.data(), QStringLiteral("firstimport-1-files.png"));

        // One button serves each page, so the same pointer is clicked three times. It belongs to
        // the window and must not be used once w is null.
        auto *next = wfx::child<QPushButton>(w, "continueButton");
        next->click();
        QTest::qWait(300);
        MIRELO_SCREENSHOT(w.data(), QStringLiteral("firstimport-2-signal-selections.png"));
        next->click();
        // The baselines page computes its preview in the background; a picture taken earlier could
        // show a plot without it.
        QVERIFY(QTest::qWaitFor([&w]() { return !w->previewing(); }, 10000));
        QTest::qWait(300);
        MIRELO_SCREENSHOT(w.data(), QStringLiteral("firstimport-3-baselines.png"));
        next->click();
        QVERIFY(QTest::qWaitFor([&w]() { return w.isNull(); }, 20000));

        DataManager *data = Session().data();
        QVERIFY(data->selectionGroup(QStringLiteral("STD")));
        // The 6 standards and 12 samples counted here are the 18 ablations that the dialog at the
        // end has to find again.
        QCOMPARE(data->selectionGroup(QStringLiteral("STD"))->count(), 6);
        QCOMPARE(data->selectionGroup(QStringLiteral("Sample"))->count(), 12);

        PlenarWindow window;
        window.setProperty("CloseWithoutSaving", true);
        window.resize(1300, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(300);
        // The plots opened, nothing chosen in the tree: the whole run with its selections as bands.
        auto *plots = window.findChild<QToolButton *>(QStringLiteral("plotsButton"));
        QVERIFY(plots);
        plots->click();
        auto *plot = window.findChild<TimeSeriesPlot *>();
        QVERIFY(plot);
        plot->plotWholeRun(nullptr);
        QVERIFY(plot->showsWholeRun());
        // One band is expected for each selection: 6 + 12 = 18 from the two groups, plus however
        // many baselines were made.
        QCOMPARE(plot->bandCount(), data->selectionGroup("STD")->count() + data->selectionGroup("Sample")->count() +
                                        data->firstBaselineGroup()->count());
        MIRELO_SCREENSHOT(&window, QStringLiteral("firstimport-4-whole-run.png"));

        SignalSelectionsDialog dialog(&window);
        dialog.resize(1000, 700);
        MIRELO_SCREENSHOT(&dialog, QStringLiteral("firstimport-5-create-from-signal.png"));
        QCOMPARE(dialog.proposal().log.samples.size(), 18);
        dialog.reject();
    }

    // The simulated zircon session with the built-in materials and nothing stored: the groups page
    // proposes the preferences' default, 91500, as the one U-Pb primary, never a secondary.
    void zirconGroups()
    {
        if (!QFileInfo::exists(s_zircons))
            QSKIP("The simulated zircon session is not there.");
        // The materials are copied so that the session works on a folder of its own and the
        // built-in files stay as they are.
        QTemporaryDir materials;
        for (const QString &name : QDir(testPath(MIRELO_MATERIALS_DIR "/")).entryList({"*.json"}))
            QVERIFY(QFile::copy(testPath(MIRELO_MATERIALS_DIR "/") + name, materials.filePath(name)));
        Session().newSession();
        // The folder is changed before the import window exists, so its groups page can already
        // match names against these materials.
        Session().RMs()->changeRMFolder(materials.path());
        QVERIFY(Session().RMs()->referenceMaterialNames().contains(QStringLiteral("Z_Plesovice")));
        Settings::instance()->setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));

        QPointer<ImportWidget> w = new ImportWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->resize(1300, 780);
        w->show();
        QVERIFY(wfx::scanAndWait(w, s_zircons));
        QVERIFY(QTest::qWaitFor([&w]() { return !wfx::dataModel(w)->busy(); }, 20000));
        wfx::child<QPushButton>(w, "continueButton")->click();
        QTest::qWait(300);
        auto *groups = wfx::child<GroupsModel>(w, "groupsModel");
        QVERIFY(groups);
        QStringList primaries;
        for (const GroupsModel::Group &g : groups->groups())
            if (g.type == GroupsModel::PrimaryUPb)
                primaries << g.name;
        // Comparing the whole list proves two things: Z_91500 is a U-Pb primary, and no other
        // group, such as one for Z_Plesovice, is.
        QCOMPARE(primaries, QStringList{QStringLiteral("Z_91500")});
        MIRELO_SCREENSHOT(w.data(), QStringLiteral("firstimport-6-zircon-groups.png"));
        // This import is left unfinished, so the window has to be closed by hand; closing also
        // deletes it.
        w->close();
    }
};

MIRELO_TEST(FirstImportScreenshots)
#include "shots_firstimport.moc"
