#include "browser/browsersettings.h"
#include "downholeview.h"
#include "mainwindow/windowkit.h"
#include "schemes/concordiaplot.h"
#include "schemes/dataprocessor.h"
#include "schemes/schemesettingsdialog.h"
#include "screenshots.h"
#include "shell/windowsettings.h"
#include "simulatedsession.h"
#include "testregistry.h"
#include "upbsettingswidget.h"

#include <QComboBox>
#include <QtTest>

using namespace windowkit;

// The U-Pb settings panel, a down-hole view and the concordia plot of the simulated zircon session,
// run from the session window with 91500 as primary.
class ShotsUPb : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlenarWindow> m_window;
    QList<upbsim::Spot> m_spots;
    SchemeSettingsDialog *m_dialog = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        if (!QDir(upbsim::sharedFolder()).exists())
            QSKIP("the simulated zircon session is not beside this checkout");
        Settings::setTraceElementsEnabled(Settings::instance(), false);
        Settings::setUPbEnabled(Settings::instance(), true);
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
        qobject_cast<QComboBox *>(panel->editorOf(QStringLiteral("ReferenceMaterial")))
            ->setCurrentText(QStringLiteral("Z_91500"));
        child<QToolButton>(m_window.get(), "processButton")->click();
        QVERIFY(QTest::qWaitFor([this] { return !m_window->runInProgress(); }, 60000));
        settle();
        panel->refresh();
        settle();
    }

    void cleanupTestCase()
    {
        QThreadPool::globalInstance()->waitForDone(20000);
        m_window.reset();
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
        ConcordiaPlot big;
        big.resize(900, 700);
        big.updatePlot(unknowns, unknowns->selections().at(4), false);
        MIRELO_SCREENSHOT(&big, QStringLiteral("upb-concordia-unknowns.png"));
        const QSharedPointer<SelectionGroup> temora = Session().data()->selectionGroup(QStringLiteral("Z_Temora2"));
        Session().data()->setActiveSelectionGroup(temora);
        big.updatePlot(temora, temora->selections().first(), false);
        MIRELO_SCREENSHOT(&big, QStringLiteral("upb-concordia-temora.png"));
        ConcordiaPlot empty;
        empty.resize(600, 450);
        empty.updatePlot(QSharedPointer<SelectionGroup>(), QSharedPointer<Selection>(), false);
        MIRELO_SCREENSHOT(&empty, QStringLiteral("upb-concordia-nothing-chosen.png"));
    }
};

MIRELO_TEST(ShotsUPb)
#include "shots_upb.moc"
