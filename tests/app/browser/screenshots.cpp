/*
 * Builds one data browser tree over made-up channels, groups and samples, then saves pictures of
 * the tree, its context menu, a colour panel and two dialogs. The model, proxy and view are made
 * once in initTestCase and shared by the slots. Qt Test runs the slots in the order they are
 * declared, so model settings made for one picture carry over into the next. Most pictures go
 * through the screenshot macro, but the menus and the modal dialog need their own way of being
 * caught.
 */
#include "screenshots.h"
#include "browserkit.h"
#include "testpaths.h"
#include "testregistry.h"

#include "base/style.h"
#include "browser/browsersettings.h"
#include "browser/colorwidget.h"
#include "browser/createselectionsdialog.h"
#include "browser/datadelegate.h"
#include "browser/dataproxymodel.h"
#include "browser/datatreeview.h"
#include "browser/selectiontools.h"
#include "records/laserlogsample.h"
#include "records/mirelosamplemetadata.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <cmath>

using namespace browserkit;

namespace {

// A picture of the screen where the given windows are, for menus and their submenus.
bool saveScreenArea(const QList<QWidget *> &windows, const QString &name)
{
    QRect area;
    // The rectangle starts out null, and uniting a null rectangle with another gives the other, so
    // the first window needs no special case.
    for (QWidget *window : windows)
        area |= window->frameGeometry();
    // Leaves a margin of 8 pixels on each side: a 200 x 300 menu at (50, 60) is taken from (42,
    // 52) as 216 x 316.
    area.adjust(-8, -8, 8, 8);
    // A menu and its submenu are separate top-level windows, so grabbing one widget would miss the
    // other; window id 0 grabs from the screen itself.
    const QPixmap picture =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    QDir().mkpath(testPath(MIRELO_SCREENSHOT_DIR));
    const QString path = testPath(MIRELO_SCREENSHOT_DIR "/") + name;
    // The file is read back from disk, so a picture that was not written, or was written blank,
    // makes the result false.
    return picture.save(path) && !isBlank(QImage(path));
}

} // namespace

// Pictures of the data browser's windows, written to build/screenshots/browser/.
class BrowserScreenshots : public QObject
{
    Q_OBJECT

    std::unique_ptr<DataModel> m_model;
    std::unique_ptr<DataProxyModel> m_proxy;
    // Declared last and so destroyed first, the same order as in cleanupTestCase: the view uses
    // the proxy, and the proxy uses the model.
    std::unique_ptr<DataTreeView> m_view;

private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(testPath(MIRELO_SCREENSHOT_DIR)));
        loadStyle();
        Settings::setUseIntStds(Settings::instance(), true);
        m_model = std::make_unique<DataModel>();
        m_proxy = std::make_unique<DataProxyModel>();
        m_proxy->setSourceModel(m_model.get());
        // Signals that drift and wobble, so results, strips and splines differ from row to row.
        addChannel("Ca43", TimeSeriesData::tsInput, 43, 0, 2000,
                   [](double t) { return 1000 + 0.5 * t + 80 * std::sin(t / 7.0); });
        // The extra 4e5 between 1500 and 1530 s falls on the Zircons selection with that span.
        // Near 1510 s the level is about 80,000 without it and 480,000 with it, so one row stands
        // far apart from its neighbours.
        addChannel("Pb208", TimeSeriesData::tsInput, 208, 0, 2000,
                   [](double t) { return 5e4 + 20 * t + 4e3 * std::sin(t / 3.0) + (t > 1500 && t < 1530 ? 4e5 : 0); });
        addChannel("U238", TimeSeriesData::tsInput, 238, 0, 2000,
                   [](double t) { return 2e5 - 30 * t + 1e4 * std::cos(t / 5.0); });
        Session().data()->setIndexTimeToLongestTimeSeries();
        addGroup("Gas blank", SelectionGroup::sgBaseline, {{0, 30}, {500, 530}, {1000, 1030}, {1900, 1930}});
        addGroup("NIST610", SelectionGroup::sgReferenceMaterial, {{100, 160}, {600, 660}, {1100, 1160}});
        addGroup("Zircons", SelectionGroup::sgSample,
                 {{200, 240}, {300, 340}, {700, 740}, {1200, 1240}, {1500, 1530}, {1700, 1740}});
        // The model takes up the new groups through queued events, which must be delivered before
        // the rows are expanded and counted below.
        settle();
        m_view = std::make_unique<DataTreeView>();
        m_view->setModel(m_proxy.get());
        m_view->setItemDelegate(new DataDelegate(m_view.get()));
        m_view->resize(1400, 600);
        m_view->createVerticalHeader();
        m_view->expandAll();
        for (int g = 0; g < m_proxy->rowCount(); ++g)
            m_view->setFirstColumnSpanned(g, QModelIndex(), true);
        m_view->header()->resizeSection(0, 170);
        // Columns 1 to 3 get 150 pixels, 4 to 6 get 115, and the rest 150.
        for (int c = 1; c < m_proxy->columnCount(); ++c)
            m_view->header()->resizeSection(c, c < 4 ? 150 : c < 7 ? 115 : 150);
        // The numbers 200 and 245 enclose the first Zircons span, 200 to 240; the two samples
        // after it enclose the spans from 300 and 700 in the same way.
        Session().data()->appendSampleToSampleList(
            QSharedPointer<MireloSampleMetaData>::create("Zircon_A1", 200, 245, QDir()));
        Session().data()->appendSampleToSampleList(
            QSharedPointer<MireloSampleMetaData>::create("Zircon_A2", 300, 345, QDir()));
        Session().data()->appendLogSampleToLogSampleList(
            QSharedPointer<LaserLogSample>::create("Spot 14", 700, 745, QDir()));
    }
    void cleanupTestCase()
    {
        m_view.reset();
        m_proxy.reset();
        m_model.reset();
    }

    void treeModeOne()
    {
        m_model->setColorMode(1);
        m_model->setColorsEnabled(true);
        m_model->setGradient(QCPColorGradient(QCPColorGradient::gpThermal));
        m_model->setHighlightGroups(true);
        m_model->setHighlightChannels(true);
        MIRELO_SCREENSHOT(m_view.get(), QStringLiteral("tree-mode1.png"));
    }

    void treeModeThree()
    {
        // Colours are still enabled from treeModeOne; this slot does not switch them on itself.
        m_model->setColorMode(3);
        m_model->setGradient(QCPColorGradient(QCPColorGradient::gpSpectrum));
        m_model->setHighlightGroups(false);
        m_model->setHighlightChannels(false);
        MIRELO_SCREENSHOT(m_view.get(), QStringLiteral("tree-mode3.png"));
    }

    void treeMenu()
    {
        m_model->setColorsEnabled(false);
        m_view->show();
        // The view must be on screen before its coordinates are mapped to global ones for the
        // menu.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        const QModelIndex group = m_proxy->index(1, 0);
        // The first selection under the second top-level row, at column 8; the menu is built for
        // that cell.
        const QModelIndex index = m_proxy->index(0, 8, group);
        QMenu menu(m_view.get());
        m_view->buildContextMenu(&menu, index);
        const QPoint at = m_view->mapToGlobal(QPoint(250, 120));
        // popup() returns at once, unlike exec(), so the test can go on while the menu stays open.
        menu.popup(at);
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // Relies on the second action having a submenu; menu() gives null for a plain action.
        QMenu *edit = menu.actions().at(1)->menu();
        menu.setActiveAction(menu.actions().at(1));
        // Opens the submenu at the right edge of the menu, level with the top of its entry, while
        // setActiveAction keeps that entry highlighted.
        edit->popup(menu.mapToGlobal(QPoint(menu.width(), menu.actionGeometry(menu.actions().at(1)).top())));
        QVERIFY(QTest::qWaitForWindowExposed(edit));
        QTest::qWait(200);
        QVERIFY(saveScreenArea({&menu, edit}, QStringLiteral("tree-menu.png")));
        edit->close();
        menu.close();
    }

    void colourOptions()
    {
        ColorWidget panel;
        MIRELO_SCREENSHOT(&panel, QStringLiteral("colour-options.png"));
    }

    void createSelections()
    {
        CreateSelectionsDialog dialog;
        MIRELO_SCREENSHOT(&dialog, QStringLiteral("create-selections.png"));
    }

    void internalStandard()
    {
        const GroupPtr group = Session().data()->selectionGroup("Zircons");
        bool shot = false;
        // Set up before setInternalStandard, because a modal dialog keeps control until it is
        // closed. The flag is captured by reference and stays false if no dialog turns up, which
        // fails the check at the end.
        ModalAnswer answer([&shot](QWidget *modal) {
            modal->resize(360, modal->sizeHint().height());
            QTest::qWait(200);
            QDir().mkpath(testPath(MIRELO_SCREENSHOT_DIR));
            const QString path = testPath(MIRELO_SCREENSHOT_DIR "/internal-standard.png");
            shot = modal->grab().save(path) && !isBlank(QImage(path));
            // Cancel closes the dialog, so the blocked call can return.
            modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        });
        setInternalStandard(m_view.get(), group, {});
        QVERIFY(shot);
    }
};

MIRELO_TEST(BrowserScreenshots)
#include "screenshots.moc"
