/*
 * Takes pictures of a session window that has little or nothing to show, and of two answers to
 * unsuitable input: selections that had to be clipped and a file that is no session. Each test
 * starts from fresh settings and leaves an empty session behind. Whatever answers the modal
 * windows is set up before the action that opens them.
 */
#include "dialogdriver.h"
#include "screenshots.h"
#include "testregistry.h"
#include "windowkit.h"

#include "base/style.h"
#include "import/importhelper.h"
#include "importwindow/windowfixture.h"
#include "modalanswer.h"
#include "plugins/pluginmanager.h"
#include "window/windowsettings.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>

using namespace windowkit;

// What the session window shows with short or no data: the note of clipped selections, the plots'
// empty state, the box that refuses a file that is no session.
class EmptyDataScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        loadStyle();
        Plugins().findPlugins();
    }
    void init()
    {
        freshStart();
        wfx::useAgilentDates();
    }
    void cleanup()
    {
        // Windows go first, then the undo commands, then the data, so nothing still on screen or
        // on the stack works with data already reset.
        closeTopLevels();
        undoStack()->clear();
        Session().data()->reset();
    }

    void clippedSelectionsNote()
    {
        QTemporaryDir dir;
        // The signal is 1000 + t, so it reads 1002 at t = 2; the callback's first argument is not
        // used.
        ImportHelper::importFile(
            wfx::writeFile(dir.filePath("short.csv"), wfx::agilentCsv(QStringLiteral("short"), 0, 13, 0.25, {"Ca43"},
                                                                      [](int, double t) { return 1000.0 + t; })));
        settle();
        PlenarWindow window;
        // Set at once, so the window also goes without a question when a check ends the test
        // early.
        window.setProperty("CloseWithoutSaving", true);
        window.show();
        // OK on the filled dialog leads to a message box, the driver answers it with OK, and the
        // dialog becomes active again; this second sight of it is the one in the picture.
        DialogDriver driver(
            [](QDialog *dialog) {
                dialog->findChild<QTableView *>("tableView")->selectAll();
                dialog->findChild<QComboBox *>("groupComboBox")->setEditText(QStringLiteral("Spots"));
                dialog->findChild<QDoubleSpinBox *>("durationSpinBox")->setValue(10);
                DialogDriver::ok(dialog);
            },
            {QMessageBox::Ok},
            [](QDialog *dialog) {
                // The inner lambda takes any return out of the macro, so Cancel is pressed even
                // after a failed shot.
                [&] { MIRELO_SCREENSHOT(dialog, QStringLiteral("create-selections-clipped.png")); }();
                DialogDriver::cancel(dialog);
            });
        menuEntry(child<QToolButton>(&window, "createButton"), QStringLiteral("Selections"))->trigger();
        // Once to be filled, once after the box; 1 would mean the dialog never came back.
        QCOMPARE(driver.seen(), 2);
    }

    void emptyPlots()
    {
        // A group without selections gives the tree a row to make current while the plots have
        // nothing to draw.
        Session().data()->createSelectionGroup(QStringLiteral("Spots"), SelectionGroup::sgSample);
        Settings::setPlotsVisible(Settings::instance(), true);
        PlenarWindow window;
        window.setProperty("CloseWithoutSaving", true);
        window.resize(1300, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        tree(&window)->setCurrentIndex(proxy(&window)->index(0, 0));
        settle();
        MIRELO_SCREENSHOT(&window, QStringLiteral("plots-empty-session.png"));
    }

    void notASessionBox()
    {
        QTemporaryDir dir;
        // The name ends like a session's, but the content is plain CSV text.
        const QString file = wfx::writeFile(dir.filePath("export.mi4"), "Time [Sec],Ca43\n0.25,100\n");
        PlenarWindow window;
        window.setProperty("CloseWithoutSaving", true);
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bool shot = false;
        // Handles each window by its kind, not by its turn, so it does not matter whether the
        // question about saving comes up at all.
        appkit::ModalAnswer answer([&](QWidget *modal) {
            if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                files->selectFile(file);
                static_cast<QDialog *>(files)->accept();
            } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                if (box->objectName() != QLatin1String("notASessionBox")) {
                    // The question whether to save the session opened first.
                    box->done(QMessageBox::Discard);
                    return;
                }
                [&] { MIRELO_SCREENSHOT(box, QStringLiteral("not-a-session-box.png")); }();
                // Set even if the picture failed, so that failure does not also make the wait
                // below time out.
                shot = true;
                box->accept();
            }
        });
        child<QAction>(&window, "actionOpen_Session")->trigger();
        // The box need not have come by the time trigger() returns, hence the wait of up to 5 s.
        QVERIFY(QTest::qWaitFor([&] { return shot; }, 5000));
    }
};

MIRELO_TEST(EmptyDataScreenshots)
#include "shots_emptydata.moc"
