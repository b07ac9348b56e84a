/*
 * Runs the U-Pb reduction of a simulated zircon session once in the main window, then takes
 * pictures of the settings, down-hole, concordia and QA/QC views and writes tables of ages checked
 * against the simulated truth. The set-up slot imports the spots, chooses the primary in the
 * settings dialog and waits for the run; the later slots read that one result through the shared
 * window, dialog and session. Qt Test calls the slots in the order they are declared, and they
 * change shared state as they go, such as the active selection group and the plot's style.
 */
#include "browser/browserkit.h"
#include "browser/browsersettings.h"
#include "downholeview.h"
#include "mainwindow/windowkit.h"
#include "qaqc/qaqcconcordiaage.h"
#include "qaqc/qaqcwidget.h"
#include "schemes/concordiaplot.h"
#include "schemes/dataprocessor.h"
#include "schemes/schemesettingsdialog.h"
#include "screenshots.h"
#include "simulatedsession.h"
#include "testregistry.h"
#include "upbsettingswidget.h"
#include "window/windowsettings.h"

#include <QComboBox>
#include <QTabWidget>
#include <QTreeView>
#include <QtTest>

using namespace windowkit;

// The U-Pb settings panel, a down-hole view and the concordia plot of the simulated zircon session,
// run from the session window with 91500 as primary.
class ShotsUPb : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlenarWindow> m_window;
    // Filled by importSession() in initTestCase(); ages() compares the true ages held here with
    // the results of the run.
    QList<upbsim::Spot> m_spots;
    // Set once in initTestCase() and never deleted by this class; settingsPanel() and
    // downholeView() use it after the run.
    SchemeSettingsDialog *m_dialog = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        // A skip or a failure in initTestCase() keeps the test slots from running, so they use the
        // window and the dialog without checking that they exist.
        if (!QDir(upbsim::sharedFolder()).exists())
            QSKIP("the simulated zircon session is not beside this checkout");
        Settings::setTraceElementsEnabled(Settings::instance(), false);
        Settings::setUPbEnabled(Settings::instance(), true);
        // The returned text is the error report: empty means the import worked, and anything else
        // becomes the failure message.
        const QString problem = upbsim::importSession(upbsim::sharedFolder(), m_spots);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_window = std::make_unique<PlenarWindow>();
        m_window->setProperty("CloseWithoutSaving", true);
        m_window->resize(1400, 900);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_dialog = SchemeSettingsDialog::openUPb(m_window.get());
        auto *panel = qobject_cast<UPbSettingsWidget *>(m_dialog->panel());
        QVERIFY(panel);
        // Has to come before the click below, so that the run reduces against this material. In a
        // combo box that cannot be edited, setCurrentText() changes nothing when no entry matches,
        // so the material must already be listed by now.
        qobject_cast<QComboBox *>(panel->editorOf(QStringLiteral("ReferenceMaterial")))
            ->setCurrentText(QStringLiteral("Z_91500"));
        child<QToolButton>(m_window.get(), "processButton")->click();
        QVERIFY(QTest::qWaitFor([this] { return !m_window->runInProgress(); }, 60000));
        settle();
        // The panel was opened before the run, so it is refreshed to take in the results before
        // its pictures are made.
        panel->refresh();
        settle();
    }

    // Gives tasks in the global thread pool up to 20 s to finish before the window is destroyed,
    // so that they do not run on while it goes away. Qt Test calls this after a skipped set-up
    // too; m_window is then null and reset() does nothing.
    void cleanupTestCase()
    {
        QThreadPool::globalInstance()->waitForDone(20000);
        m_window.reset();
    }

    // The ages the guide's U-Pb page shows: the secondary zircons and the unknowns without common lead or
    // lead loss, each within its 2SE (secondaries) or 1 % (unknowns) of the simulated truth.
    void ages()
    {
        // One decimal for both numbers: a value of 337.13 with a 2SE of 2.04 becomes "337.1 ±
        // 2.0".
        const auto shown = [](const Result &r) {
            return QStringLiteral("%1 \u00b1 %2").arg(r.value(), 0, 'f', 1).arg(upbsim::twoSE(r), 0, 'f', 1);
        };
        QList<QStringList> secondaries{{"Spot", "206Pb/238U age (Ma, 2SE)", "true (Ma)"}};
        QList<QStringList> unknowns{{"Spot", "206Pb/238U age (Ma, 2SE)", "207Pb/206Pb age (Ma, 2SE)", "true (Ma)"}};
        for (const upbsim::Spot &s : qAsConst(m_spots)) {
            // A spot without a selection has no result to read, and 91500 is the primary the
            // others are reduced against, so its own age would be no independent check.
            if (!s.selection || s.material == QLatin1String("91500"))
                continue;
            // Keeps the part before the first dot: a file "spot-12.csv" is listed as "spot-12".
            const QString spot = s.file.section(QLatin1Char('.'), 0, 0);
            const Result a68 = upbsim::resultOf(s, QStringLiteral("Final Pb206/U238 age"));
            const Result a76 = upbsim::resultOf(s, QStringLiteral("Final Pb207/Pb206 age"));
            const QString where = QStringLiteral("%1: %2 against %3").arg(spot).arg(a68.value()).arg(s.age68());
            if (!s.unknown()) {
                // The tolerance is the spot's own error: with a true age of 337.1, a result of
                // 338.0 and a 2SE of 1.2 pass, as 0.9 is not above 1.2.
                QVERIFY2(std::fabs(a68.value() - s.age68()) <= upbsim::twoSE(a68), qPrintable(where));
                secondaries << QStringList{spot, shown(a68), QString::number(s.age68(), 'f', 1)};
            } else if (s.commonFraction() == 0 && s.leadLoss() == 0) {
                // A relative test: for a true age of 1000 Ma, results between 990 and 1010 pass.
                // Unknowns with common lead or lead loss match neither branch, so they are neither
                // checked nor listed.
                QVERIFY2(std::fabs(a68.value() / s.age68() - 1) < 0.01, qPrintable(where));
                unknowns << QStringList{spot, shown(a68), shown(a76), QString::number(s.age76(), 'f', 0)};
            }
        }
        // The first row of either list holds the column titles, so a size above 4 means at least
        // four spots were checked.
        QVERIFY(secondaries.size() > 4);
        QVERIFY(unknowns.size() > 4);
        // Reached only when the checks above have passed, since a failing QVERIFY returns from the
        // slot; a table is not written with an age outside its tolerance.
        QVERIFY(writeFigures(QStringLiteral("secondary-ages.md"), secondaries));
        QVERIFY(writeFigures(QStringLiteral("unknown-ages.md"), unknowns));
    }

    void settingsPanel()
    {
        m_dialog->resize(1300, 820);
        settle();
        MIRELO_SCREENSHOT(m_dialog, QStringLiteral("upb-settings-panel.png"));
    }

    void downholeView()
    {
        auto *panel = qobject_cast<UPbSettingsWidget *>(m_dialog->panel());
        auto *ratio = panel->findChild<QComboBox *>(QStringLiteral("downholeRatio"));
        // Going to index 1 and then back to 0 makes the second step a real change, as a combo box
        // reports nothing when it is set to the index it already has. It also leaves the panel on
        // index 0.
        ratio->setCurrentIndex(1);
        settle();
        panel->downholeView()->resize(800, 560);
        MIRELO_SCREENSHOT(panel->downholeView(), QStringLiteral("upb-downhole-207-235.png"));
        ratio->setCurrentIndex(0);
        settle();
        MIRELO_SCREENSHOT(panel->downholeView(), QStringLiteral("upb-downhole-206-238.png"));
    }

    void concordia()
    {
        auto *plot = m_window->findChild<ConcordiaPlot *>(QStringLiteral("concordiaPlot"));
        QVERIFY(plot);
        const QSharedPointer<SelectionGroup> unknowns = Session().data()->selectionGroup(QStringLiteral("Unknowns"));
        Session().data()->setActiveSelectionGroup(unknowns);
        // A plot of its own rather than the one inside the window, so that its size can be fixed
        // for the pictures.
        ConcordiaPlot big;
        big.resize(900, 700);
        // Takes the fifth selection, so the group must hold at least five.
        big.updatePlot(unknowns, unknowns->selections().at(4), false);
        MIRELO_SCREENSHOT(&big, QStringLiteral("upb-concordia-unknowns.png"));
        const QSharedPointer<SelectionGroup> temora = Session().data()->selectionGroup(QStringLiteral("Z_Temora2"));
        Session().data()->setActiveSelectionGroup(temora);
        big.updatePlot(temora, temora->selections().first(), false);
        MIRELO_SCREENSHOT(&big, QStringLiteral("upb-concordia-temora.png"));
        ConcordiaPlot empty;
        empty.resize(600, 450);
        // Null pointers for both group and selection mean that nothing is chosen; updatePlot() has
        // to cope with them and still leave something to draw.
        empty.updatePlot(QSharedPointer<SelectionGroup>(), QSharedPointer<Selection>(), false);
        MIRELO_SCREENSHOT(&empty, QStringLiteral("upb-concordia-nothing-chosen.png"));
    }

    // A click on a group's row in the tree: the concordia plot draws that group under its name.
    void concordiaFollowsTheTree()
    {
        auto *plot = m_window->findChild<ConcordiaPlot *>(QStringLiteral("concordiaPlot"));
        auto *plots = child<QToolButton>(m_window.get(), "plotsButton");
        // Clicked only while unchecked, as a click on a checked button would switch it off again.
        if (!plots->isChecked())
            plots->click();
        settle();
        // Finds the group's row through the proxy model and clicks it as a user would. The row is
        // scrolled into view first, because visualRect() is in viewport coordinates and a click
        // outside the viewport would miss it. The click lands 40 pixels from the row's left edge
        // at half its height: a rectangle starting at x = 20 is hit at x = 60.
        const auto clickGroup = [this](const QString &name) {
            const auto group = Session().data()->selectionGroup(name);
            const QModelIndex row = browserkit::rowOf(proxy(m_window.get()), group);
            QVERIFY(row.isValid());
            tree(m_window.get())->scrollTo(row);
            const QRect rect = tree(m_window.get())->visualRect(row);
            QTest::mouseClick(tree(m_window.get())->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(rect.left() + 40, rect.center().y()));
            settle();
        };
        clickGroup(QStringLiteral("Z_GJ1"));
        QCOMPARE(plot->group()->name(), QStringLiteral("Z_GJ1"));
        QCOMPARE(plot->title(), QStringLiteral("Z_GJ1 (Wetherill)"));
        MIRELO_SCREENSHOT(m_window.get(), QStringLiteral("upb-window-concordia-gj1-wetherill.png"));
        ConcordiaPlot *p = plot;
        // Queued before the menu is opened, so that the callback can run inside the menu's own
        // event loop if openContextMenu() blocks there. It triggers the entry in the Style submenu
        // and then closes the menu, which lets that call return.
        QTimer::singleShot(0, p, [p] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *top : menu->actions())
                    if (top->menu() && top->text() == QStringLiteral("Style"))
                        for (QAction *a : top->menu()->actions())
                            if (a->text() == QStringLiteral("Tera-Wasserburg"))
                                a->trigger();
                menu->close();
            }
        });
        plot->openContextMenu(QPoint(10, 10));
        // A different group than before the style change, so the title below shows that the chosen
        // style carries over to the next group.
        clickGroup(QStringLiteral("Z_Plesovice"));
        QCOMPARE(plot->title(), QStringLiteral("Z_Plesovice (Tera-Wasserburg)"));
        MIRELO_SCREENSHOT(m_window.get(), QStringLiteral("upb-window-concordia-plesovice-tera.png"));
    }

    // The QA/QC window's concordia picture for a secondary, and for the unknowns, which have no
    // accepted age to be checked against.
    void qaqcConcordia()
    {
        for (const char *name : {"Z_Plesovice", "Unknowns"}) {
            QAQCWidget window(Session().data()->selectionGroup(QString::fromLatin1(name)));
            window.tabs()->setCurrentIndex(1);
            window.resize(900, 760);
            window.move(40, 40);
            settle();
            MIRELO_SCREENSHOT(&window, QStringLiteral("upb-qaqc-concordia-%1.png").arg(QString::fromLatin1(name)));
            QAQCConcordiaAge *module = DataProcessor::instance()->concordiaAge();
            // Logged for the reader and not compared, so a changed report does not fail the test.
            qInfo().noquote() << name << module->status() << module->reportText();
        }
    }
};

MIRELO_TEST(ShotsUPb)
#include "shots_upb.moc"
