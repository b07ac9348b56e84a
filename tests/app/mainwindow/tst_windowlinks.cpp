/*
 * Drives the session window through its data tree and checks what the other widgets make of it.
 * The current cell sets the session's active group and selection and from there feeds the
 * time-series, statistics and concordia plots, while a double-click in a plot moves the tree's
 * current cell. Each test builds a PlenarWindow first and fills the session afterwards, so the
 * window has to follow the additions. Where widgets follow with a delay, settle() stands between
 * the action and the checks. The helpers address cells by proxy row and header text, so filters
 * and column order are taken into account.
 */
#include "testregistry.h"
#include "windowkit.h"

#include "browser/browserkit.h"
#include "browser/datatreeview.h"
#include "browser/statsplot.h"
#include "browser/timeseriesplot.h"
#include "schemes/concordiafixture.h"
#include "schemes/concordiaplot.h"
#include "window/windowsettings.h"

#include <QClipboard>
#include <QMouseEvent>

#include <thread>

using namespace windowkit;
using browserkit::addChannel;
using browserkit::addGroup;

namespace {

// A channel, a reference-material group of three selections and a sample group of two.
struct LinkedSession
{
    browserkit::ChannelPtr channel;
    browserkit::GroupPtr standard, samples;

    // The tests construct this after their window. The closing settle() lets the tree take in the
    // channel and both groups before a test looks up a row.
    LinkedSession()
    {
        channel = addChannel(QStringLiteral("Cu65"), TimeSeriesData::tsInput, 65, 0, 400);
        // The intervals matter to the range checks below: row 1 here is 30 to 40, and row 1 of the
        // samples is 150 to 160.
        standard =
            addGroup(QStringLiteral("G_NIST610"), SelectionGroup::sgReferenceMaterial, {{10, 20}, {30, 40}, {50, 60}});
        samples = addGroup(QStringLiteral("Zircons"), SelectionGroup::sgSample, {{130, 140}, {150, 160}});
        settle();
    }
};

// Looks a column up by its header text, because its position depends on which channels the session
// has. The first match wins, and -1 means there is no such column, so callers check the index or
// the number they get.
int columnOf(const QAbstractItemModel *model, const QString &header)
{
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == header)
            return c;
    return -1;
}

// The proxy's cell of the channel's column in the group's row-th selection row.
QModelIndex cell(QWidget *window, const browserkit::GroupPtr &group, int row, const QString &channel)
{
    // The group's own row is the parent, so the row counts within that group and in the proxy's
    // order, not in the order of the source model.
    QAbstractItemModel *p = proxy(window);
    return p->index(row, columnOf(p, channel), browserkit::rowOf(p, group));
}

// Checks the top-level rows only, since these are the groups.
bool allGroupRowsSpanned(QWidget *window)
{
    for (int r = 0; r < proxy(window)->rowCount(); ++r)
        if (!tree(window)->isFirstColumnSpanned(r, QModelIndex()))
            return false;
    // An empty tree would pass the loop without one check, so it counts as a failure.
    return proxy(window)->rowCount() > 0;
}

// Takes the spans away on purpose. A later allGroupRowsSpanned() can then hold only if something
// has set them again.
void unspanAll(QWidget *window)
{
    for (int r = 0; r < proxy(window)->rowCount(); ++r)
        tree(window)->setFirstColumnSpanned(r, QModelIndex(), false);
}

// What the tree shows of one selection row: the header texts and the cells of the visible columns.
QString shownRow(QWidget *window, const QModelIndex &row)
{
    // Builds the text a copy of this row should give. The headers are joined, so their line has no
    // comma at its end, while each cell is followed by one: headers A and B with cells 1 and 2
    // give "A,B", a newline, "1,2," and a newline. copyTable() compares the clipboard with this
    // character by character.
    QAbstractItemModel *p = proxy(window);
    QStringList headers;
    QString cells;
    for (int c = 0; c < p->columnCount(row.parent()); ++c) {
        headers << p->headerData(c, Qt::Horizontal).toString();
        cells += p->index(row.row(), c, row.parent()).data().toString() + QLatin1Char(',');
    }
    return headers.join(QLatin1Char(',')) + QLatin1Char('\n') + cells + QLatin1Char('\n');
}

} // namespace

// The data tree's current cell into the session and the plots, spanning, copying, and the plots'
// double-clicks back to the tree.
class TestWindowLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        freshStart();
        // No reduction runs after the groups' edits.
        Settings::setAutoRunDataReduction(Settings::instance(), false);
    }
    // Closes what a test left open, also after a failed check has ended it early, so that no
    // window of one test follows the session of the next.
    void cleanup() { closeTopLevels(); }

    // Follows one current cell into the session, the time-series plot, the statistics plot and the
    // concordia plot, then moves to a group row to see the selection dropped again.
    void cellFeedsSessionAndPlots()
    {
        PlenarWindow window;
        LinkedSession session;
        DataManager *data = Session().data();
        const QModelIndex index = cell(&window, session.standard, 1, QStringLiteral("Cu65"));
        QVERIFY(index.isValid());
        tree(&window)->setCurrentIndex(index);
        // Straight after the change the session has no active selection yet. The tree passes its
        // current cell on with a delay, and the checks that need it come after settle().
        QVERIFY(!data->activeSelection());
        settle();
        const auto selection = session.standard->selections().at(1);
        QCOMPARE(data->activeSelectionGroup(), session.standard);
        QCOMPARE(data->activeSelection(), selection);
        auto *timeSeries = window.findChild<TimeSeriesPlot *>();
        QCOMPARE(timeSeries->yAxis->label(), QStringLiteral("Cu65"));
        // The plot shows the selection with a margin of one on each side: 30 to 40 becomes 29 to
        // 41.
        QCOMPARE(timeSeries->xAxis->range().lower, 29.0);
        QCOMPARE(timeSeries->xAxis->range().upper, 41.0);
        QVERIFY(window.findChild<StatsPlot *>()->plottableCount() > 0);
        auto *concordia = window.findChild<ConcordiaPlot *>();
        QCOMPARE(concordia->group(), session.standard);
        QCOMPARE(concordia->selection(), selection);

        // A group row carries no selection.
        tree(&window)->setCurrentIndex(browserkit::rowOf(proxy(&window), session.samples));
        settle();
        QCOMPARE(data->activeSelectionGroup(), session.samples);
        QVERIFY(!data->activeSelection());
        // The statistics plot had plottables for the selection above, so a count of zero shows
        // that it was cleared and not merely left unfilled.
        QCOMPARE(window.findChild<StatsPlot *>()->plottableCount(), 0);
    }

    // A double-click on a selection shows the plots, the time-series plot on that selection.
    void doubleClickShowsTheSelection()
    {
        PlenarWindow window;
        window.setProperty("CloseWithoutSaving", true);
        window.resize(1200, 800);
        window.show();
        // Row positions and mouse clicks need a window that is laid out on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        LinkedSession session;
        // A row under a collapsed group has no rectangle to click, so the groups are opened before
        // visualRect() is asked.
        tree(&window)->expandAll();
        settle();
        const QModelIndex index = cell(&window, session.samples, 1, QStringLiteral("Cu65"));
        // The scroll has to come before the rectangle is read, as it moves the rows within the
        // viewport.
        tree(&window)->scrollTo(index);
        const QPoint at = tree(&window)->visualRect(index).center();
        QTest::mouseClick(tree(&window)->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(tree(&window)->currentIndex(), index);
        // A real click has made the cell current. The double-click itself is given as the tree's
        // signal, which makes the test independent of the platform's double-click timing.
        emit tree(&window)->doubleClicked(index);
        settle();
        QVERIFY(child<QToolButton>(&window, "plotsButton")->isChecked());
        QVERIFY(child<QWidget>(&window, "plotsFrame")->isVisible());
        QCOMPARE(Settings::PlotsVisible(Settings::instance()), true);
        auto *timeSeries = window.findChild<TimeSeriesPlot *>();
        // The second sample selection, 150 to 160, with the margin of one on each side.
        QCOMPARE(timeSeries->xAxis->range().lower, 149.0);
        QCOMPARE(timeSeries->xAxis->range().upper, 161.0);
    }

    // Each row names an event after which the tree has to span its group rows again.
    void spanning_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("group made on a worker") << "worker group";
        QTest::newRow("model reset announced") << "reset";
        QTest::newRow("filters changed") << "filters";
        // The tree model resets after it, and the tree's own reset drops every span.
        QTest::newRow("session import finished") << "import";
    }

    // The spans are checked once after the session is filled, removed by hand, and expected back
    // after the trigger.
    void spanning()
    {
        QFETCH(QString, trigger);
        PlenarWindow window;
        LinkedSession session;
        QVERIFY(allGroupRowsSpanned(&window));
        unspanAll(&window);
        if (trigger == QLatin1String("worker group")) {
            // The group is made outside the window's thread. Joining before settle() means the
            // creation is over by then, and only the window's reaction to it is still to come.
            std::thread worker(
                [] { Session().data()->createSelectionGroup(QStringLiteral("Late"), SelectionGroup::sgSample); });
            worker.join();
        } else if (trigger == QLatin1String("reset")) {
            emit model(&window)->didModelReset();
        } else if (trigger == QLatin1String("filters")) {
            // Default filters are enough here: what counts is that the filters are set, not that
            // they hide a row.
            proxy(&window)->setFilters(FiltersState());
        } else {
            emit Session().finishedSessionImport();
        }
        settle();
        QVERIFY(allGroupRowsSpanned(&window));
    }

    // The name column takes the longest selection name (the group names span the table), up to a
    // limit, and the time columns their texts; once the user sizes a column, it keeps that width.
    void textColumnsFitTheSelections()
    {
        // Goes through three cases on one window: a name that fits, a name that hits the limit,
        // and a width set by hand.
        PlenarWindow window;
        addGroup(QStringLiteral("Basalt glass standard"), SelectionGroup::sgReferenceMaterial, {{10, 20}});
        settle();
        QHeaderView *header = tree(&window)->header();
        // This is the only group so far, so it is row 0, and its one selection is row 0 below it.
        const QModelIndex group = proxy(&window)->index(0, 0);
        const QModelIndex name = proxy(&window)->index(0, 0, group);
        QCOMPARE(name.data().toString(), QStringLiteral("Basalt glass standard 1"));
        // The least width that shows the name: the text in the tree's font plus two indentations,
        // because the selection rows sit one level below the groups.
        const int needed =
            tree(&window)->fontMetrics().horizontalAdvance(name.data().toString()) + 2 * tree(&window)->indentation();
        QVERIFY2(header->sectionSize(0) >= needed, qPrintable(QString::number(header->sectionSize(0))));
        // Staying under 320 shows that the width came from the text and not from the limit tested
        // further down.
        QVERIFY2(header->sectionSize(0) < 320, qPrintable(QString::number(header->sectionSize(0))));
        // The start time too; a channel's column keeps its width.
        const int start = columnOf(proxy(&window), QStringLiteral("Start"));
        // Greater than 0 rules out both a missing header, which gives -1, and the name column
        // itself.
        QVERIFY(start > 0);
        const QString startText = proxy(&window)->index(0, start, group).data().toString();
        QVERIFY(!startText.isEmpty());
        QVERIFY(header->sectionSize(start) >= tree(&window)->fontMetrics().horizontalAdvance(startText));

        // Two hundred characters need far more than the limit, so the column has to stop at
        // exactly 320.
        addGroup(QString(200, QLatin1Char('x')), SelectionGroup::sgSample, {{30, 40}});
        settle();
        QCOMPARE(header->sectionSize(0), 320);

        // Sizing the section from code stands for the user's drag. Both a new group and a model
        // reset follow, and neither may fit the column to its texts again.
        header->resizeSection(0, 90);
        addGroup(QStringLiteral("Later"), SelectionGroup::sgSample, {{50, 60}});
        emit model(&window)->didModelReset();
        settle();
        QCOMPARE(header->sectionSize(0), 90);
    }

    void copyTable_data()
    {
        QTest::addColumn<bool>("oneSelection");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("one selection") << true << false;
        QTest::newRow("whole group") << false << false;
        QTest::newRow("all rows hidden") << false << true;
    }

    // Asks for a copy through the tree's signal and compares the clipboard with text built cell by
    // cell from the proxy.
    void copyTable()
    {
        QFETCH(bool, oneSelection);
        QFETCH(bool, hidden);
        PlenarWindow window;
        LinkedSession session;
        if (hidden) {
            FiltersState state;
            state.selectionsString = QStringLiteral("no such selection");
            proxy(&window)->setFilters(state);
        }
        // A known text goes in first, so a copy that does nothing cannot pass on what an earlier
        // row left in the clipboard.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        // With a null selection beside the group, the request covers the whole group.
        const auto selection = session.standard->selections().at(1);
        emit window.findChild<DataTreeView *>()->copyRequested(session.standard,
                                                               oneSelection ? selection : browserkit::SelectionPtr());
        const QString text = QApplication::clipboard()->text();
        if (hidden) {
            // With no row left there are no headers and no cells, only the newline that ends the
            // header line.
            QCOMPARE(text, QStringLiteral("\n"));
            return;
        }
        const QModelIndex group = browserkit::rowOf(proxy(&window), session.standard);
        QString expected;
        if (oneSelection) {
            expected = shownRow(&window, proxy(&window)->index(1, 0, group));
        } else {
            for (int r = 0; r < 3; ++r) {
                const QString row = shownRow(&window, proxy(&window)->index(r, 0, group));
                // The headers belong at the top once. Row 0 keeps both of its lines, and later
                // rows lose everything up to and including their first newline.
                expected += r == 0 ? row : row.mid(row.indexOf(QLatin1Char('\n')) + 1);
            }
        }
        QCOMPARE(text, expected);
        // One newline ends the header line and one ends each row: 1 + 1 for a single selection, 1
        // + 3 for the group of three.
        QCOMPARE(text.count(QLatin1Char('\n')), oneSelection ? 2 : 4);
        QVERIFY(text.section(QLatin1Char('\n'), 1, 1).endsWith(QLatin1Char(',')));
        QVERIFY(!text.section(QLatin1Char('\n'), 0, 0).endsWith(QLatin1Char(',')));

        // Neither a group nor a selection: the clipboard keeps its text.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        emit window.findChild<DataTreeView *>()->copyRequested(browserkit::GroupPtr(), browserkit::SelectionPtr());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    }

    // A double-click on a point in the statistics plot moves the tree to the row with the point's
    // index, in the column that was current.
    void statsPointSelectsItsRow()
    {
        PlenarWindow window;
        LinkedSession session;
        const QModelIndex first = cell(&window, session.standard, 0, QStringLiteral("Cu65"));
        tree(&window)->setCurrentIndex(first);
        settle();
        auto *stats = window.findChild<StatsPlot *>();
        // The second argument is the index of the point. Plottable and event are null, so the
        // receiving code has to manage with the index alone.
        emit stats->plottableDoubleClick(nullptr, 2, nullptr);
        QCOMPARE(tree(&window)->currentIndex(), first.sibling(2, first.column()));
        // The old cell must be deselected as well, so the list holds exactly the new one.
        QCOMPARE(tree(&window)->selectionModel()->selectedIndexes(), QModelIndexList{first.sibling(2, first.column())});
        // Past the group's rows: nothing changes.
        emit stats->plottableDoubleClick(nullptr, 7, nullptr);
        // The group has rows 0 to 2, so index 7 has no row and the current cell stays where the
        // previous double-click put it.
        QCOMPARE(tree(&window)->currentIndex(), first.sibling(2, first.column()));
    }

    // A click on a group's row shows that group's ellipses under its name, on both diagrams; with
    // nothing chosen no ellipse stays.
    void concordiaFollowsGroupRows()
    {
        using namespace concordiatest;
        PlenarWindow window;
        window.setProperty("CloseWithoutSaving", true);
        window.resize(1200, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The concordia plot has to be visible for this test, so the plots are switched on before
        // any data is there.
        child<QToolButton>(&window, "plotsButton")->click();
        const Fixture f = build();
        const auto primary =
            addGroup(QStringLiteral("Z_91500"), SelectionGroup::sgReferenceMaterial, {{14.0, 19.0}, {34.0, 39.0}});
        // Results go to the fixture's three selections and to the two of the second group, so each
        // group has ellipses of its own and the counts 3 and 2 tell them apart.
        for (const auto &s : f.selections + primary->selections()) {
            setResult(s, kX75, 1.6, 0.02);
            setResult(s, kY68, 0.16, 0.002);
            setResult(s, kX38, 6.2, 0.05);
            setResult(s, kY76, 0.072, 0.0006);
        }
        settle();
        auto *plot = window.findChild<ConcordiaPlot *>();
        QVERIFY(plot->isVisible());
        // An ellipse is known by the selection stored in its property. Plottables without one,
        // such as other curves of the diagram, give a null pointer and are left out.
        const auto ellipsesOf = [plot] {
            QList<QSharedPointer<Selection>> out;
            for (int i = 0; i < plot->plottableCount(); ++i)
                if (auto s = plot->plottable(i)->property("MireloSelection").value<QSharedPointer<Selection>>())
                    out << s;
            return out;
        };
        const auto clickRow = [&](const QSharedPointer<SelectionGroup> &group) {
            const QModelIndex row = browserkit::rowOf(proxy(&window), group);
            // Inside this lambda a failed check leaves only the lambda. The failure is recorded,
            // but the test goes on with the next step.
            QVERIFY(row.isValid());
            // On the spanned row, right of its name.
            const QRect rect = tree(&window)->visualRect(row);
            QTest::mouseClick(tree(&window)->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(rect.left() + 40, rect.center().y()));
            settle();
        };

        clickRow(primary);
        QCOMPARE(plot->group(), primary);
        QCOMPARE(plot->title(), QStringLiteral("Z_91500 (Wetherill)"));
        QCOMPARE(ellipsesOf().size(), 2);
        clickRow(f.group);
        QCOMPARE(plot->group(), f.group);
        QCOMPARE(plot->title(), QStringLiteral("Zircons (Wetherill)"));
        QCOMPARE(ellipsesOf().size(), 3);
        // The count alone would not show whose ellipses these are, so one of the group shown
        // before is looked for by its selection.
        QVERIFY(!ellipsesOf().contains(primary->selections().first()));

        // The other diagram type has to follow a changed group in the same way, title included.
        choose(*plot, QStringLiteral("Style"), QStringLiteral("Tera-Wasserburg"));
        clickRow(primary);
        QCOMPARE(plot->title(), QStringLiteral("Z_91500 (Tera-Wasserburg)"));
        QCOMPARE(ellipsesOf().size(), 2);

        // Nothing current (as after a run rebuilds the tree): the note, and no ellipse of before.
        tree(&window)->selectionModel()->clear();
        settle();
        QVERIFY(!plot->group());
        QCOMPARE(plot->property("note").toString(),
                 QStringLiteral("Choose a reference-material or sample group to show its ellipses."));
        QVERIFY(ellipsesOf().isEmpty());
        // A redraw on changed data must not bring the old ellipses back while no group is chosen.
        emit Session().data()->dataChanged();
        settle();
        QVERIFY(ellipsesOf().isEmpty());
    }

    // A session without U-Pb results shows no concordia diagram, and its button says why.
    void concordiaOnlyWithUPbResults()
    {
        // The session starts with one input channel and gets the ratio channels later, so both
        // states of the button are seen in one window.
        PlenarWindow window;
        window.setProperty("CloseWithoutSaving", true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        child<QToolButton>(&window, "plotsButton")->click();
        LinkedSession session;
        settle();
        auto *plot = window.findChild<ConcordiaPlot *>();
        auto *button = child<QToolButton>(&window, "concordiaButton");
        QVERIFY(!plot->isVisible());
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->toolTip(), QStringLiteral("No U-Pb results in this session: the concordia diagram shows the "
                                                   "U-Pb scheme's final ratios once it has run."));

        // The results of a run bring it back.
        for (const QString &name : {concordiatest::kX75, concordiatest::kY68})
            concordiatest::addChannel(name, arma::vec(400, arma::fill::ones));
        settle();
        QVERIFY(button->isEnabled());
        QVERIFY(plot->isVisible());
        // Once enabled, the button switches the plot: the first click hides it, the second shows
        // it again.
        button->click();
        QVERIFY(!plot->isVisible());
        button->click();
        QVERIFY(plot->isVisible());
    }

    // A double-click on the diagram picks the ellipse near it and makes that selection's row
    // current. One click is placed too far away and one just beside the ellipse.
    void concordiaPicksWithinTenPixels()
    {
        using namespace concordiatest;
        PlenarWindow window;
        window.setProperty("CloseWithoutSaving", true);
        window.resize(1200, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        child<QToolButton>(&window, "plotsButton")->click();
        const Fixture f = build();
        // The three ellipses share one height and lie 0.5 apart, so a step to the left of the
        // third meets no other ellipse at once.
        const QList<double> x{1.0, 1.5, 2.0};
        for (int i = 0; i < 3; ++i) {
            setResult(f.selections.at(i), kX75, x.at(i), 0.02);
            setResult(f.selections.at(i), kY68, 0.15, 0.002);
        }
        settle();
        const QModelIndex first = cell(&window, f.group, 0, kX75);
        QVERIFY(first.isValid());
        // Starting on row 0 makes a pick of row 2 visible as a change, and a miss as no change.
        tree(&window)->setCurrentIndex(first);
        settle();
        auto *plot = window.findChild<ConcordiaPlot *>();
        // The same selection can have another plottable on the layer "active". That one is passed
        // over, so the click is aimed at the ellipse outside that layer.
        QCPAbstractPlottable *third = nullptr;
        for (int i = 0; i < plot->plottableCount(); ++i)
            if (plot->plottable(i)->property("MireloSelection").value<QSharedPointer<Selection>>() ==
                    f.selections.at(2) &&
                plot->plottable(i)->layer()->name() != QLatin1String("active"))
                third = plot->plottable(i);
        QVERIFY(third);
        auto *curve = qobject_cast<QCPCurve *>(third);
        QVERIFY(curve);
        // The ellipse's leftmost point, then a point 30 pixels further left, clear of every ellipse.
        double leftKey = std::numeric_limits<double>::infinity(), leftValue = 0;
        // Walks the points of the curve for the smallest key and keeps the value that goes with
        // it, as both are needed for a pixel position.
        for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it)
            if (it->key < leftKey) {
                leftKey = it->key;
                leftValue = it->value;
            }
        // Cutting to whole pixels shifts the point by less than one pixel per axis, well within
        // the ten.
        const QPoint onEllipse(int(plot->xAxis->coordToPixel(leftKey)), int(plot->yAxis->coordToPixel(leftValue)));
        const QPoint farAway = onEllipse - QPoint(30, 0);
        // Guards the layout the test relies on: the centre of the middle ellipse has to be more
        // than 40 pixels from the far point horizontally.
        QVERIFY(std::fabs(plot->xAxis->coordToPixel(x.at(1)) - farAway.x()) > 40);

        QMouseEvent far(QEvent::MouseButtonDblClick, farAway, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        emit plot->mouseDoubleClick(&far);
        QCOMPARE(tree(&window)->currentIndex(), first);

        // Three pixels to the left of the ellipse is off the line but within the ten. The far
        // click was 30 pixels away.
        QMouseEvent near(QEvent::MouseButtonDblClick, onEllipse + QPoint(-3, 0), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        emit plot->mouseDoubleClick(&near);
        QCOMPARE(tree(&window)->currentIndex(), first.sibling(2, first.column()));
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc output is included at the end, after
// the declaration.
MIRELO_TEST(TestWindowLinks)
#include "tst_windowlinks.moc"
