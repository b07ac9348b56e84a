/*
 * Drives a shown tree view, fed by DataModel through DataProxyModel, and checks what reaches the
 * groups, channels and windows behind it. For each test, init fills the session with three groups
 * and eight channels and then stacks model, proxy, tester and view; cleanup takes them down from
 * the top. The tests act through key presses, the clipboard, drop events, signals and menu
 * entries, then read the result from the groups or from the view. Tests that open a menu or
 * message box must arrange its answer beforehand, because the call waits until it closes.
 */
#include "browserkit.h"
#include "messagecapture.h"
#include "testregistry.h"

#include "browser/browsersettings.h"
#include "browser/datadelegate.h"
#include "browser/dataproxymodel.h"
#include "browser/datatreeview.h"
#include "log/log.h"
#include "qaqc/qaqcwidget.h"
#include "results/result.h"
#include "schemes/dataprocessor.h"
#include "upbgeochronology.h"

#include <QClipboard>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace browserkit;

namespace {

// Hidden entries are left out, so the expected lists describe what a user would see.
QStringList entryTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        if (action->isVisible())
            texts << action->text();
    return texts;
}

// Looks at the direct entries only. A hidden submenu gives null just like an absent one, so a null
// result means the user cannot open it.
QMenu *submenu(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions())
        if (action->menu() && action->text() == title)
            return action->isVisible() ? action->menu() : nullptr;
    return nullptr;
}

// Searches depth first and returns the first match, whether visible or not. An entry's own text is
// compared before its submenu is entered, so a submenu's title can be found as well as the entries
// inside it.
QAction *entry(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction *inner = entry(action->menu(), text))
                return inner;
    }
    return nullptr;
}

// The view with its drop handler in reach: a drop event sent without a drag is not delivered.
class ExposedTreeView : public DataTreeView
{
public:
    using DataTreeView::dropEvent;
};

} // namespace

// The tree view as the session window sets it up: frozen first column, keys, paste, drag, drop and menu.
class TestDataTreeView : public QObject
{
    Q_OBJECT

    std::unique_ptr<DataModel> m_model;
    std::unique_ptr<DataProxyModel> m_proxy;
    // Watches the proxy for breaches of the item model rules while a test runs; in Fatal mode a
    // breach aborts the run, even where a test makes no check of its own.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<ExposedTreeView> m_view;
    GroupPtr m_first;
    GroupPtr m_second;
    GroupPtr m_reference;

    // The row counts from 0 within the group, with the group's own row as the parent index.
    QModelIndex cell(const GroupPtr &group, int row, int column) const
    {
        return m_proxy->index(row, column, rowOf(m_proxy.get(), group));
    }
    // Finds a column by its exact header text, so tests need not depend on its position; gives -1
    // when no column has that title.
    int columnOf(const QString &title) const
    {
        for (int c = 0; c < m_proxy->columnCount(); ++c)
            if (m_proxy->headerData(c, Qt::Horizontal).toString() == title)
                return c;
        return -1;
    }

private slots:
    void init()
    {
        resetSession();
        Settings::instance()->clear();
        // Set before the model is built; the paste test looks up the Internal value and Internal
        // units columns.
        Settings::setUseIntStds(Settings::instance(), true);
        m_model = std::make_unique<DataModel>();
        m_proxy = std::make_unique<DataProxyModel>();
        m_proxy->setSourceModel(m_model.get());
        m_tester = std::make_unique<QAbstractItemModelTester>(m_proxy.get(),
                                                              QAbstractItemModelTester::FailureReportingMode::Fatal);
        m_reference = addGroup("Ref", SelectionGroup::sgReferenceMaterial, {{50, 60}});
        m_first = addGroup("A", SelectionGroup::sgSample, {{100, 110}, {120, 130}, {140, 150}});
        m_second = addGroup("B", SelectionGroup::sgSample, {{200, 210}, {220, 230}});
        // Ch0 to Ch7 also help to make the tree wider than the 400 pixel view, which gives the
        // horizontal scroll bar a range to move in.
        for (int i = 0; i < 8; ++i)
            addChannel(QStringLiteral("Ch%1").arg(i), TimeSeriesData::tsInput, 10 + i, 0, 300);
        settle();
        m_view = std::make_unique<ExposedTreeView>();
        m_view->setModel(m_proxy.get());
        // A view does not take ownership of its delegate, so the view is made its parent and
        // deletes it.
        m_view->setItemDelegate(new DataDelegate(m_view.get()));
        m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
        m_view->resize(400, 500);
        // Has to come after setModel: on a view without a model this call throws.
        m_view->createVerticalHeader();
        m_view->expandAll();
        m_view->show();
        // Scrolling, visibility and cell rectangles can be relied on only once the window is on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup()
    {
        // The view and the tester refer to the proxy, and the proxy to the model, so each goes
        // before what it uses. The session is reset last, when no model is left to follow it.
        m_view.reset();
        m_tester.reset();
        m_proxy.reset();
        m_model.reset();
        resetSession();
    }

    void verticalHeaderFollowsTheView()
    {
        // Without a model the call must throw and leave no half-made header behind.
        DataTreeView bare;
        QVERIFY_EXCEPTION_THROWN(bare.createVerticalHeader(), std::runtime_error);
        QVERIFY(!bare.verticalHeader());

        QTreeView *header = m_view->verticalHeader();
        QVERIFY(header->isHidden());
        // The frozen column is a second tree shown only while the view is scrolled sideways. At 0
        // the real first column is in sight and the copy is hidden.
        m_view->horizontalScrollBar()->setValue(1);
        QVERIFY(header->isVisible());
        m_view->horizontalScrollBar()->setValue(0);
        QVERIFY(header->isHidden());
        // The width of column 0 is carried over in both directions: 150 from the view to the
        // header, then 170 back. Resizing column 2 must leave the header at 170.
        m_view->header()->resizeSection(0, 150);
        QCOMPARE(header->header()->sectionSize(0), 150);
        header->header()->resizeSection(0, 170);
        QCOMPARE(m_view->header()->sectionSize(0), 170);
        m_view->header()->resizeSection(2, 90);
        QCOMPARE(header->header()->sectionSize(0), 170);
        // Expansion is linked both ways too: collapsing in the view collapses the header's row,
        // and expanding there opens the view's row again.
        m_view->collapse(rowOf(m_proxy.get(), m_first));
        QVERIFY(!header->isExpanded(rowOf(m_proxy.get(), m_first)));
        header->expand(rowOf(m_proxy.get(), m_first));
        QVERIFY(m_view->isExpanded(rowOf(m_proxy.get(), m_first)));
        m_view->resize(400, 350);
        QCOMPARE(header->height(), 350);
    }

    // Left has three meanings in turn: from column 5 it steps to column 4, from column 0 of a
    // selection it goes up to the group row without collapsing it, and on an expanded group row it
    // collapses the group.
    void leftKey()
    {
        m_view->setCurrentIndex(cell(m_first, 1, 5));
        QTest::keyClick(m_view.get(), Qt::Key_Left);
        QCOMPARE(m_view->currentIndex(), cell(m_first, 1, 4));
        m_view->setCurrentIndex(cell(m_first, 1, 0));
        QTest::keyClick(m_view.get(), Qt::Key_Left);
        QCOMPARE(m_view->currentIndex(), rowOf(m_proxy.get(), m_first));
        QVERIFY(m_view->isExpanded(rowOf(m_proxy.get(), m_first)));
        QTest::keyClick(m_view.get(), Qt::Key_Left);
        QVERIFY(!m_view->isExpanded(rowOf(m_proxy.get(), m_first)));
    }

    void pasteWalksAcrossGroups()
    {
        const int value = columnOf("Internal value");
        const int units = columnOf("Internal units");
        // The pasted lines hold a value and a unit side by side, so the two columns must be
        // neighbours.
        QVERIFY(value > 0 && units == value + 1);
        // Three lines from the second-last selection of A: its last two, then B's first, past the summary rows.
        QApplication::clipboard()->setText("12.5\tppm\n1,5\tppm\r\n7\t\n");
        m_view->setCurrentIndex(cell(m_first, 1, value));
        QTest::keySequence(m_view.get(), QKeySequence::Paste);
        const QList<SelectionPtr> a = m_first->selections();
        const QList<SelectionPtr> b = m_second->selections();
        QCOMPARE(a.at(1)->property("Internal value").toDouble(), 12.5);
        QCOMPARE(a.at(1)->property("Internal units").value<Result::Units>(), Result::ppm);
        QVERIFY(!a.at(2)->properties().contains("Internal value"));
        QCOMPARE(a.at(2)->property("Internal units").value<Result::Units>(), Result::ppm);
        QCOMPARE(b.at(0)->property("Internal value").toDouble(), 7.0);
        QVERIFY(!b.at(0)->properties().contains("Internal units"));
        // The row above the starting cell must stay untouched.
        QVERIFY(!a.at(0)->properties().contains("Internal value"));
        // Past the last group nothing more is written; cells beyond the last column are dropped.
        QApplication::clipboard()->setText("1\tx\n5\tx\n");
        m_view->setCurrentIndex(cell(m_second, 1, 0));
        QTest::keySequence(m_view.get(), QKeySequence::Paste);
        QCOMPARE(b.at(1)->name(), QStringLiteral("1"));
        QCOMPARE(b.at(0)->name(), QStringLiteral("B 1"));
        QApplication::clipboard()->setText("Ca43\tz\n");
        // Starts in the last column, so "z" has no cell to go to. Nothing is compared afterwards;
        // the paste just has to get through without a crash or a complaint from the tester.
        m_view->setCurrentIndex(cell(m_second, 0, m_proxy->columnCount(rowOf(m_proxy.get(), m_second)) - 1));
        QTest::keySequence(m_view.get(), QKeySequence::Paste);
    }

    // The second line has one cell where the first has two. Both names are still written, and the
    // problem shows up as a new log message instead of an exception leaving the key handler.
    void pasteOfAShortRowIsCaught()
    {
        QApplication::clipboard()->setText("a\tb\nc\n");
        m_view->setCurrentIndex(cell(m_first, 0, 0));
        const unsigned long before = MiLog().messageCount();
        QTest::keySequence(m_view.get(), QKeySequence::Paste);
        QCOMPARE(m_first->selections().at(0)->name(), QStringLiteral("a"));
        QCOMPARE(m_first->selections().at(1)->name(), QStringLiteral("c"));
        QVERIFY(MiLog().messageCount() > before);
    }

    void dragLabelsAndDrops()
    {
        QCOMPARE(DataTreeView::dragLabel(3, Qt::NoModifier), QStringLiteral("Move 3 selection(s)"));
        QCOMPARE(DataTreeView::dragLabel(3, Qt::ShiftModifier), QStringLiteral("Copy 3 selection(s)"));
        // Shift must be the only modifier for a copy; together with Control the label is back to a
        // move.
        QCOMPARE(DataTreeView::dragLabel(3, Qt::ShiftModifier | Qt::ControlModifier),
                 QStringLiteral("Move 3 selection(s)"));
        // A drop with Shift copies, without it moves, whatever the drag said.
        std::unique_ptr<QMimeData> mime(m_proxy->mimeData({cell(m_first, 0, 0)}));
        // The row has to be scrolled into the viewport first, or the point taken from its
        // rectangle would miss the visible area.
        m_view->scrollTo(cell(m_second, 0, 1));
        const QPoint onB = m_view->visualRect(cell(m_second, 0, 1)).center();
        QVERIFY(m_view->viewport()->rect().contains(onB));
        // Each event names the action opposite to its modifier, to prove that the modifier
        // decides. The copy takes B from 2 to 3 and leaves A at 3; the move then gives 4 and 2.
        QDropEvent copy(onB, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::ShiftModifier);
        m_view->dropEvent(&copy);
        QCOMPARE(m_second->count(), 3);
        QCOMPARE(m_first->count(), 3);
        QDropEvent move(onB, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        m_view->dropEvent(&move);
        QCOMPARE(m_second->count(), 4);
        QCOMPARE(m_first->count(), 2);
    }

    void doubleClickEmitsGroupAndSelection()
    {
        QSignalSpy spy(m_view.get(), &DataTreeView::selectionDoubleClicked);
        // The base signal is emitted directly, so no mouse position is involved. A cell yields its
        // group and selection, a group row the group and a null selection.
        emit m_view->doubleClicked(cell(m_first, 2, 1));
        emit m_view->doubleClicked(rowOf(m_proxy.get(), m_second));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).value<MireloPlenar::GroupPtr>(), m_first);
        QCOMPARE(spy.at(0).at(1).value<MireloPlenar::SelectionPtr>(), m_first->selections().at(2));
        QVERIFY(!spy.at(1).at(1).value<MireloPlenar::SelectionPtr>());
    }

    void menuEntriesByGroupType()
    {
        QMenu onSample;
        // The clicked column matters as well as the group type: a channel column offers "Delete
        // channel", while the reference row below is opened at column 0 and must lack it.
        m_view->buildContextMenu(&onSample, cell(m_first, 0, columnOf("Ch0")));
        QCOMPARE(entryTexts(submenu(&onSample, "Setup")), (QStringList{"Reference material", "Set internal standard"}));
        QVERIFY(!submenu(&onSample, "View"));
        QCOMPARE(entryTexts(submenu(&onSample, "Edit")),
                 (QStringList{"Move to group", "Copy to group", "Nudge", "Optimize", "Copy row(s)", "Delete selections",
                              "Delete channel"}));

        QMenu onReference;
        m_view->buildContextMenu(&onReference, cell(m_reference, 0, 0));
        QCOMPARE(entryTexts(submenu(&onReference, "Setup")),
                 (QStringList{"Spline type", "Use as trace elements primary", "Use as U-Pb primary",
                              "Reference material", "Set internal standard"}));
        QVERIFY(!entry(submenu(&onReference, "Edit"), "Delete channel"));
        QCOMPARE(entryTexts(submenu(&onReference, "View")), QStringList{"QA/QC"});

        const GroupPtr baseline = addGroup("Gas", SelectionGroup::sgBaseline, {{1, 2}});
        settle();
        // Set before the menu is built, so that the check mark can be tested against a known type.
        baseline->setSplineType(Interpolator::StepForward);
        QMenu onBaseline;
        m_view->buildContextMenu(&onBaseline, rowOf(m_proxy.get(), baseline));
        QCOMPARE(entryTexts(submenu(&onBaseline, "Setup")), QStringList{"Spline type"});
        QMenu *spline = submenu(submenu(&onBaseline, "Setup"), "Spline type");
        QStringList checked;
        for (QAction *action : spline->actions())
            if (action->isChecked())
                checked << action->text();
        QCOMPARE(checked, QStringList{"StepForward"});
        QCOMPARE(spline->actions().size(), 23);
        // Created after the setter call above, so the single signal counted comes from triggering
        // the entry.
        QSignalSpy changed(baseline.data(), &SelectionGroup::splineChanged);
        entry(spline, "Spline_AutoSmooth")->trigger();
        QCOMPARE(int(baseline->splineType()), 23);
        QCOMPARE(changed.count(), 1);
    }

    void menuActions()
    {
        QMenu menu;
        // One menu, opened on the reference group in Ch3's column, serves the primary, copy and
        // delete steps that follow.
        m_view->buildContextMenu(&menu, cell(m_reference, 0, columnOf("Ch3")));
        QSignalSpy calibration(&Session(), &SessionManager::calibrationModified);
        entry(&menu, "Use as U-Pb primary")->trigger();
        QCOMPARE(calibration.count(), 1);
        QCOMPARE(DataProcessor::instance()->uPbGeochronology()->setting("ReferenceMaterial").toString(),
                 QStringLiteral("Ref"));

        QSignalSpy copy(m_view.get(), &DataTreeView::copyRequested);
        entry(&menu, "Copy row(s)")->trigger();
        QCOMPARE(copy.count(), 1);

        {
            ModalAnswer cancel(
                [](QWidget *modal) { qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Cancel)->click(); });
            entry(&menu, "Delete channel")->trigger();
            // Proves that the question was really asked; otherwise the channel's survival would
            // say nothing about Cancel.
            QCOMPARE(cancel.answered(), 1);
        }
        QVERIFY(Session().data()->timeSeriesExists("Ch3", TimeSeriesData::AllTimeSeriesTypes));
        {
            ModalAnswer ok(
                [](QWidget *modal) { qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Ok)->click(); });
            entry(&menu, "Delete channel")->trigger();
        }
        QVERIFY(!Session().data()->timeSeriesExists("Ch3", TimeSeriesData::AllTimeSeriesTypes));

        // A handler whose core call throws: logged with its origin, and the next menu works.
        QMenu failing;
        m_view->buildContextMenu(&failing, cell(m_first, 0, 0));
        const unsigned long before = MiLog().messageCount();
        entry(&failing, "Optimize")->trigger(); // no "TotalBeam" channel
        QVERIFY(MiLog().messageCount() > before);
        QMenu next;
        m_view->buildContextMenu(&next, cell(m_first, 0, 0));
        QSignalSpy copyAgain(m_view.get(), &DataTreeView::copyRequested);
        entry(&next, "Copy row(s)")->trigger();
        QCOMPARE(copyAgain.count(), 1);
    }

    // The frozen column opens the same menu at a row, and nothing over empty space.
    void verticalHeaderOpensTheMenu()
    {
        // The header is visible only while the view is scrolled, so this has to come before its
        // rectangles are used.
        m_view->horizontalScrollBar()->setValue(1);
        QTreeView *header = m_view->verticalHeader();
        QVERIFY(header->isVisible());
        // The parent index comes from m_proxy, which works only because the header shows that same
        // model.
        const QModelIndex row = header->model()->index(0, 0, rowOf(m_proxy.get(), m_first));
        const QPoint at = header->visualRect(row).center();
        QVERIFY(header->viewport()->rect().contains(at));
        QStringList seen;
        // Runs while the menu is open: it notes the visible entries and closes the menu, which
        // lets the emit below return. With no popup active it does nothing.
        const auto readAndClose = [&seen] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *action : menu->actions())
                    if (action->isVisible())
                        seen << action->text();
                menu->close();
            }
        };
        // Queued before the signal is emitted, because the open menu keeps the emit waiting and
        // code after it would run too late to close it.
        QTimer::singleShot(0, this, readAndClose);
        emit header->customContextMenuRequested(at);
        QCOMPARE(seen, (QStringList{"Setup", "Edit"}));

        seen.clear();
        QTimer::singleShot(0, this, readAndClose);
        // Two pixels above the bottom edge of the viewport, below the last row.
        emit header->customContextMenuRequested(QPoint(5, header->viewport()->height() - 2));
        // With no menu there is no nested event loop to fire the timer, so this wait does. Without
        // it the list would be empty simply because nobody had looked.
        QTest::qWait(20);
        QVERIFY(seen.isEmpty());
    }

    void qaqcTwiceOpensTwoWindows()
    {
        // The windows have no parent to be found through, so they are picked out of the
        // application's top-level widgets. QPointer turns null when its window is deleted, which
        // the last check relies on.
        const auto windows = [] {
            QList<QPointer<QAQCWidget>> found;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *window = qobject_cast<QAQCWidget *>(widget))
                    found << window;
            return found;
        };
        QMenu menu;
        m_view->buildContextMenu(&menu, cell(m_reference, 0, 0));
        entry(submenu(&menu, "View"), "QA/QC")->trigger();
        entry(submenu(&menu, "View"), "QA/QC")->trigger();
        const QList<QPointer<QAQCWidget>> opened = windows();
        QCOMPARE(opened.size(), 2);
        for (const auto &window : opened) {
            QVERIFY(window->isVisible());
            QVERIFY(!window->parent());
            QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
            window->close();
        }
        // Closing a window with WA_DeleteOnClose deletes it later, from the event loop, so the
        // check is repeated until all the pointers are null.
        QTRY_VERIFY(std::none_of(opened.begin(), opened.end(), [](const auto &w) { return !w.isNull(); }));
    }

    void noMenuWithoutAGroup()
    {
        QMenu menu;
        // An invalid index has no group: showContextMenu returns at once.
        m_view->showContextMenu(QModelIndex(), QPoint());
        QVERIFY(!QApplication::activePopupWidget());
    }
};

MIRELO_TEST(TestDataTreeView)
#include "tst_treeview.moc"
