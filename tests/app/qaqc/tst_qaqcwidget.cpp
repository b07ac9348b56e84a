/*
 * Checks the window that joins the two QA/QC modules of DataProcessor and the down-hole plot of
 * its U-Pb scheme in three tabs. Building a QAQCWidget for a group hands the group's name to both
 * modules and runs them, so the tests read results straight after the constructor. The modules are
 * shared between windows, and a second window therefore changes what the first one shows. A
 * session reset replaces the modules, so pointers to them have to be fetched again after one;
 * init() makes such a reset before each test.
 */
#include "messagecapture.h"
#include "qaqcfixture.h"
#include "testregistry.h"

#include "dataprocessor.h"
#include "qaqc/qaqcconcordiaage.h"
#include "qaqc/qaqcmodulewidget.h"
#include "qaqc/qaqcsecondarycheck.h"
#include "qaqc/qaqcsettings.h"
#include "qaqc/qaqcwidget.h"
#include "upbgeochronology.h"

#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include <qcustomplot.h>

#include <memory>

using namespace qaqctest;

namespace {

// Down-hole records on the holder's U-Pb scheme, as a run leaves them.
void setDownhole(const QSharedPointer<SelectionGroup> &group)
{
    UPbGeochronology *scheme = DataProcessor::instance()->uPbGeochronology();
    for (auto r : {UPbGeochronology::Pb206_U238, UPbGeochronology::Pb207_U235, UPbGeochronology::Pb208_Th232}) {
        UPbGeochronology::DownholeStruct d;
        const arma::vec t{1.0, 2.0, 3.0};
        // The data are keyed by the first selection, so the group needs at least one. Times and
        // values have three entries each to pair up, and the fit's last value, 1.18 against a mean
        // of 1.2, leaves a small difference between the curves.
        d.selectionData.insert(group->selection(0), qMakePair(t, arma::vec{1.0, 1.1, 1.2}));
        d.meanData = {1.0, 1.1, 1.2};
        d.meanTime = t;
        d.fitData = {1.0, 1.1, 1.18};
        d.fitTime = t;
        scheme->setDownholeRecord(r, d);
    }
}

} // namespace

class TestQAQCWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        clearSession();
        // A size stored by an earlier window would be restored, and geometry() expects its first
        // window at the default of 800 by 600.
        Settings::instance()->remove(QStringLiteral("QAQCGeometry"));
        // A fresh holder's objects: a reset replaces them.
        emit Session().beginSessionReset();
        emit Session().endSessionReset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void withoutUPbRun()
    {
        setMaterial(QStringLiteral("SRM"), {{QStringLiteral("Mg"), 100.0}});
        addOutput(QStringLiteral("Mg24_ppm"), QStringLiteral("Mg"), {101.0, 99.0});
        const auto group = addGroup(QStringLiteral("SRM"), 2, SelectionGroup::sgReferenceMaterial);
        // Has to exist before the window, because the message it catches comes while the window is
        // being built.
        MessageCapture capture;
        QAQCWidget window(group);
        QTabWidget *tabs = window.tabs();
        // A hidden tab still counts and keeps its index, which is why there are three although the
        // last one is not visible.
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Trace Elements"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("U-Pb Concordia"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("U-Pb Down-hole Fractionation"));
        QVERIFY(tabs->isTabVisible(0) && tabs->isTabVisible(1));
        QVERIFY(!tabs->isTabVisible(2));
        QVERIFY(capture.containsText(QStringLiteral("Could not create downhole fractionation summary: ")));

        // Both modules ran for the group, and each panel shows its module's report.
        QAQCSecondaryCheck *secondary = DataProcessor::instance()->secondaryCheck();
        QCOMPARE(secondary->settings().value(QStringLiteral("RefMat")).toString(), QStringLiteral("SRM"));
        // The mean of 101 and 99 is 100, equal to the material's value, so the difference is 0 %
        // and the module passes.
        QCOMPARE(secondary->status(), QAQCModule::Success);
        QCOMPARE(secondary->results().keys(), QStringList{"Mg24_ppm"});
        QCOMPARE(window.secondaryPanel()->module(), secondary);
        QVERIFY(window.secondaryPanel()->view()->toPlainText().contains(QLatin1String("Mg24_ppm")));
        QAQCConcordiaAge *concordia = DataProcessor::instance()->concordiaAge();
        QCOMPARE(concordia->settings().value(QStringLiteral("GroupName")).toString(), QStringLiteral("SRM"));
        QCOMPARE(concordia->status(), QAQCModule::NotRun); // no final ratios in this session
        QCOMPARE(window.concordiaPanel()->module(), concordia);
    }

    void withDownholeRecords()
    {
        const auto group = addGroup(QStringLiteral("Temora"), 1);
        setDownhole(group);
        QAQCWidget window(group);
        QVERIFY(window.tabs()->isTabVisible(2));
        QCOMPARE(window.downholePlot()->axisRectCount(), 4);
        QVERIFY(window.isAncestorOf(window.downholePlot()));
    }

    void geometry()
    {
        const auto group = addGroup(QStringLiteral("A"), 1);
        {
            // Made with new because WA_DeleteOnClose deletes the window on closing; a window on
            // the stack would then be destroyed a second time at the end of the block.
            auto *window = new QAQCWidget(group);
            window->setAttribute(Qt::WA_DeleteOnClose);
            QCOMPARE(window->size(), QSize(800, 600));
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            window->resize(900, 650);
            QTest::qWait(50);
            QPointer<QAQCWidget> guard(window);
            window->close();
            // Waits until the first window is really gone, so its geometry is in the settings
            // before the second one is built.
            QTRY_VERIFY(guard.isNull());
        }
        QVERIFY(!Settings::QAQCGeometry(Settings::instance()).isEmpty());
        QAQCWidget second(group);
        // The second window is not shown, so the stored size must already be restored by its
        // constructor.
        QCOMPARE(second.size(), QSize(900, 650));
    }

    void secondWindowRerunsModules()
    {
        setMaterial(QStringLiteral("A"), {{QStringLiteral("Mg"), 100.0}});
        setMaterial(QStringLiteral("B"), {{QStringLiteral("Mg"), 50.0}});
        addOutput(QStringLiteral("Mg24_ppm"), QStringLiteral("Mg"), {101.0, 99.0});
        const auto a = addGroup(QStringLiteral("A"), 2, SelectionGroup::sgReferenceMaterial);
        const auto b = addGroup(QStringLiteral("B"), 2, SelectionGroup::sgReferenceMaterial);
        QAQCWidget first(a);
        // The report begins with the material's name, so its first letter tells which group the
        // shared module was last run for.
        QVERIFY(first.secondaryPanel()->view()->toPlainText().startsWith(QLatin1String("A")));
        QAQCWidget second(b);
        QAQCSecondaryCheck *secondary = DataProcessor::instance()->secondaryCheck();
        QCOMPARE(secondary->settings().value(QStringLiteral("RefMat")).toString(), QStringLiteral("B"));
        QCOMPARE(secondary->status(), QAQCModule::SuccessWithAlerts); // Mg 100 against 50
        // Nothing was called on the first window; its view follows because its panel listens to
        // the same module that the second window has just run again.
        QVERIFY(first.secondaryPanel()->view()->toPlainText().startsWith(QLatin1String("B")));
        QCOMPARE(first.secondaryPanel()->view()->toHtml(), second.secondaryPanel()->view()->toHtml());
        QCOMPARE(first.concordiaPanel()->view()->toHtml(), second.concordiaPanel()->view()->toHtml());
    }

    void sessionResetDisablesPanels()
    {
        const auto group = addGroup(QStringLiteral("A"), 1);
        QAQCWidget window(group);
        QVERIFY(window.secondaryPanel()->runButton()->isEnabled());
        emit Session().beginSessionReset();
        emit Session().endSessionReset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The window outlives the modules here, so both panels must have let go of their pointers
        // and disabled the buttons that would use them.
        for (QAQCModuleWidget *panel : {window.secondaryPanel(), window.concordiaPanel()}) {
            QVERIFY(!panel->module());
            QVERIFY(!panel->runButton()->isEnabled());
            QVERIFY(!panel->settingsButton()->isEnabled());
            QVERIFY(!panel->saveButton()->isEnabled());
        }
    }
};

MIRELO_TEST(TestQAQCWidget)
#include "tst_qaqcwidget.moc"
