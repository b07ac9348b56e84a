#include "browser/browsersettings.h"
#include "downholeview.h"
#include "mainwindow/windowkit.h"
#include "schemes/concordiaplot.h"
#include "schemes/dataprocessor.h"
#include "schemes/schemesettingsdialog.h"
#include "simulatedsession.h"
#include "testregistry.h"
#include "upbsettingswidget.h"
#include "window/windowsettings.h"

#include <QComboBox>
#include <QLabel>
#include <QtTest>

using namespace windowkit;

// The simulated zircon session through the session window: the Process menu opens the U-Pb settings
// panel, 91500 is chosen there as primary, the Process button runs the scheme, and the ages and the
// concordia plot come out as the truth file says. The exports are read by the Agilent plug-in, as the
// import service's one-step import reads them; the selections are the truth file's windows.
class TestWindowUPb : public QObject
{
    Q_OBJECT

    QList<upbsim::Spot> m_spots;

private Q_SLOTS:
    void initTestCase()
    {
        if (!QDir(upbsim::sharedFolder()).exists())
            QSKIP("the simulated zircon session is not beside this checkout");
    }

    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone(20000);
        closeTopLevels();
    }

    void panelAndRun()
    {
        Settings::setTraceElementsEnabled(Settings::instance(), false);
        Settings::setUPbEnabled(Settings::instance(), true);
        const QString problem = upbsim::importSession(upbsim::sharedFolder(), m_spots);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        PlenarWindow window;
        window.setProperty("CloseWithoutSaving", true);
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QAction *entry =
            menuEntry(child<QToolButton>(&window, "processButton"), QStringLiteral("U-Pb Geochronology Settings..."));
        QVERIFY(entry);
        entry->trigger();
        settle();
        auto *dialog = window.findChild<SchemeSettingsDialog *>();
        QVERIFY(dialog && dialog->isVisible());
        auto *panel = qobject_cast<UPbSettingsWidget *>(dialog->panel());
        QVERIFY(panel);
        // No laser log: the panel says the cutoff is used.
        QVERIFY(panel->laserLogNote()->isVisibleTo(panel));
        QCOMPARE(panel->laserLogNote()->text(), UPbGeochronology::noLaserLogText());
        // The primary from the loaded zircons.
        auto *material = qobject_cast<QComboBox *>(panel->editorOf(QStringLiteral("ReferenceMaterial")));
        QVERIFY(material);
        QVERIFY(material->findText(QStringLiteral("Z_GJ1")) >= 0);
        material->setCurrentText(QStringLiteral("Z_Temora2"));
        material->setCurrentText(QStringLiteral("Z_91500"));
        UPbGeochronology *scheme = DataProcessor::instance()->uPbGeochronology();
        QCOMPARE(scheme->setting(QStringLiteral("ReferenceMaterial")).toString(), QStringLiteral("Z_91500"));
        QCOMPARE(Session().drsSettings(scheme->drsName()).value(QStringLiteral("ReferenceMaterial")).toString(),
                 QStringLiteral("Z_91500"));

        child<QToolButton>(&window, "processButton")->click();
        QVERIFY(QTest::qWaitFor([&window] { return !window.runInProgress(); }, 60000));
        settle();
        QVERIFY(scheme->finishedSuccessfully());

        for (const upbsim::Spot &s : qAsConst(m_spots)) {
            if (!s.selection || s.material == QLatin1String("91500"))
                continue;
            const Result a68 = upbsim::resultOf(s, QStringLiteral("Final Pb206/U238 age"));
            const Result a76 = upbsim::resultOf(s, QStringLiteral("Final Pb207/Pb206 age"));
            const QString text = QStringLiteral("%1: %2 against %3").arg(s.file).arg(a68.value()).arg(s.age68());
            if (!s.unknown()) {
                QVERIFY2(std::fabs(a68.value() - s.age68()) <= upbsim::twoSE(a68), qPrintable(text));
                QVERIFY2(std::fabs(a68.value() / s.age68() - 1) < 0.01, qPrintable(text));
            } else if (s.commonFraction() == 0 && s.leadLoss() == 0) {
                QVERIFY2(std::fabs(a68.value() / s.age68() - 1) < 0.01, qPrintable(text));
                if (s.age76() > 1000)
                    // Within 1 %, or within the 2SE where counting alone makes that wider (as in the scheme's test).
                    QVERIFY2(std::fabs(a76.value() / s.age76() - 1) < std::max(0.01, upbsim::twoSE(a76) / s.age76()),
                             qPrintable(QString::number(a76.value())));
            }
        }
        double sum = 0.0;
        int n = 0;
        for (const upbsim::Spot &s : qAsConst(m_spots))
            if (s.material == QLatin1String("91500")) {
                sum += upbsim::resultOf(s, QStringLiteral("Final Pb207/Pb206 age")).value();
                ++n;
            }
        QVERIFY2(std::fabs(sum / n / 1065.4 - 1) < 0.005, qPrintable(QString::number(sum / n)));

        // The panel shows the fits of the run; the concordia plot draws the unknowns' ellipses.
        settle();
        QVERIFY(panel->downholeView()->graph(2)->dataCount() > 10);
        auto *plot = window.findChild<ConcordiaPlot *>(QStringLiteral("concordiaPlot"));
        QVERIFY(plot);
        const QSharedPointer<SelectionGroup> unknowns = Session().data()->selectionGroup(QStringLiteral("Unknowns"));
        Session().data()->setActiveSelectionGroup(unknowns);
        plot->updatePlot(unknowns, unknowns->selections().first(), false);
        QVERIFY(plot->property("note").toString().isEmpty());
        QCOMPARE(plot->graphCount(), 2);
        int ellipses = 0;
        for (int i = 0; i < plot->plottableCount(); ++i)
            if (plot->plottable(i)->property("MireloSelection").isValid())
                ++ellipses;
        QCOMPARE(ellipses, unknowns->count());
    }
};

MIRELO_TEST(TestWindowUPb)
#include "tst_windowupb.moc"
