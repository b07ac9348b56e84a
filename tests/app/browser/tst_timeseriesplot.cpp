/*
 * Tests a plot that draws a channel over time and lets the mouse move the active selection or its
 * edges. One helper fills the session with a channel, a group and a selection from 100 to 110 s; a
 * second shows a plot of them at a fixed scale, so that mouse positions can be worked out by hand.
 * The mouse tests press, move and release there and read the outcome from the selection, the
 * cursor and the results box. The others look at ranges, the empty state, the log button and an
 * imported file.
 */
#include "mireloarraymetatype.h"
#include "plotkit.h"
#include "testregistry.h"

#include "base/mpapplication.h"
#include "browser/timeseriesplot.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "widgets/overlaybutton.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>
#include <typeinfo>

using namespace plotkit;

namespace {

// The axis rectangle's margins and width make one second exactly 32 pixels over 96 s to 112 s.
const QMargins Margins(60, 10, 10, 30);
// With the left margin of 60, 100 s falls on pixel 60 + 4 * 32 = 188 and 110 s on 60 + 14 * 32 =
// 508, both whole numbers that a mouse event can hit exactly.
constexpr int AxisWidth = 512;
constexpr double ViewFrom = 96;
constexpr double ViewTo = 112;

double px(TimeSeriesPlot &plot, double time)
{
    return plot.xAxis->coordToPixel(time);
}

QPoint at(TimeSeriesPlot &plot, double pixel)
{
    // Mouse events take whole pixels, so the fraction is cut off; at 32 pixels to the second,
    // whole seconds lose nothing.
    return QPoint(int(pixel), plot.axisRect()->rect().center().y());
}

QCPItemRect *box(TimeSeriesPlot &plot)
{
    // Relies on the results box being the first item the plot adds; another type in that place
    // gives null.
    return qobject_cast<QCPItemRect *>(plot.item(0));
}

} // namespace

class TestTimeSeriesPlot : public QObject
{
    Q_OBJECT

    GroupPtr m_group;
    ChannelPtr m_channel;
    SelectionPtr m_selection;
    // Held here so that the reference returned by editablePlot stays valid for the whole test.
    std::unique_ptr<TimeSeriesPlot> m_plot;

    // Times 90 s to 120 s, one a second, valued as their time except two far outliers outside the window.
    void makeFixture()
    {
        // The store is emptied first, so whatever a test added before this call is gone; channels
        // of its own come after.
        resetStoreAndResults();
        m_group = Session().data()->createSelectionGroup(QStringLiteral("Samples"), SelectionGroup::sgSample);
        arma::vec t = arma::regspace(90, 120);
        arma::vec v = t;
        // Both outliers lie outside the window of 99 to 111 s, so a value range taken from the
        // whole channel would show at once.
        v(5) = 1000;   // 95 s
        v(25) = -1000; // 115 s
        m_channel = addChannel(QStringLiteral("Pb206"), t, v);
        m_selection = addSelection(m_group, 100, 110);
    }

    // A shown plot with fixed margins, the fixture plotted and made active, viewing 96 s to 112 s.
    TimeSeriesPlot &editablePlot()
    {
        makeFixture();
        m_plot = std::make_unique<TimeSeriesPlot>();
        // Automatic margins would follow the width of the tick labels and shift the pixel
        // positions the tests count on.
        m_plot->axisRect()->setAutoMargins(QCP::msNone);
        m_plot->axisRect()->setMargins(Margins);
        m_plot->resize(Margins.left() + AxisWidth + Margins.right(), 300);
        m_plot->show();
        // QVERIFY returns without a value and cannot be used in a function that returns a
        // reference, so a failure is reported as a warning.
        if (!QTest::qWaitForWindowExposed(m_plot.get()))
            qWarning("plot not exposed");
        // The mouse works on the session's active selection, not on one that is merely plotted;
        // without this line presses would change nothing.
        Session().data()->setActiveSelection(m_selection);
        m_plot->plotSelection(m_channel, m_selection);
        // Comes after plotSelection, which sets the time range itself, here to 99 to 111 s.
        m_plot->xAxis->setRange(ViewFrom, ViewTo);
        m_plot->replot();
        return *m_plot;
    }

private Q_SLOTS:
    void init() { m_plot.reset(); }
    void cleanup()
    {
        // The plot goes first, so it is not there to react while its channel and selection are
        // removed.
        m_plot.reset();
        resetStoreAndResults();
    }

    void rangesFollowTheSelectionWindow()
    {
        makeFixture();
        TimeSeriesPlot plot;
        plot.plotSelection(m_channel, m_selection);
        QVERIFY(qAbs(plot.xAxis->range().lower - 99) < 1e-9);
        QVERIFY(qAbs(plot.xAxis->range().upper - 111) < 1e-9);
        // Only 99 s to 111 s count: values 99 to 111, topped by a tenth of their span.
        QCOMPARE(plot.yAxis->range().lower, 99.0);
        QVERIFY(qAbs(plot.yAxis->range().upper - 112.2) < 1e-9);
        QVERIFY(dynamic_cast<QCPAxisTickerDateTime *>(plot.xAxis->ticker().data()));
        QCOMPARE(plot.yAxis->label(), QStringLiteral("Pb206"));
        // The whole channel is drawn.
        QCOMPARE(plot.graphCount(), 1);
        QVERIFY(plot.graph(0)->visible());
        QCOMPARE(plot.graph(0)->dataCount(), 31);
        // The outlier at 95 s is part of the graph though it lies outside both axis ranges.
        QCOMPARE(plot.graph(0)->data()->at(5)->value, 1000.0);

        const Result result = Session().results()->result(m_selection, m_channel);
        // The results box, and the whole-run hint kept hidden.
        QCOMPARE(plot.itemCount(), 2);
        QCPItemRect *rect = box(plot);
        QVERIFY(rect && rect->visible());
        QCOMPARE(rect->pen().color(), QColor(Qt::red));
        QCOMPARE(rect->brush().style(), Qt::NoBrush);
        // The box spans the selection in time and the result plus and minus its uncertainty in
        // value.
        QCOMPARE(rect->topLeft->coords(), QPointF(100, result.value() + result.uncertaintyAs2SE()));
        QCOMPARE(rect->bottomRight->coords(), QPointF(110, result.value() - result.uncertaintyAs2SE()));
        QVERIFY(result.uncertaintyAs2SE() > 0);
    }

    void valueRangeStaysWithoutAUsableWindow_data()
    {
        QTest::addColumn<arma::vec>("time");
        QTest::addColumn<arma::vec>("data");
        // Equal values give a window of no height, which makes no range to set.
        QTest::newRow("all equal in the window")
            << arma::vec(arma::regspace(90, 120)) << arma::vec(arma::vec(31, arma::fill::value(7.0)));
    }

    void valueRangeStaysWithoutAUsableWindow()
    {
        QFETCH(arma::vec, time);
        QFETCH(arma::vec, data);
        makeFixture();
        const ChannelPtr channel = addChannel(QStringLiteral("U238"), time, data);
        TimeSeriesPlot plot;
        // A range that the data would not lead to, so finding it again shows that it was left
        // alone; the time range is still moved.
        plot.yAxis->setRange(1, 2);
        plot.plotSelection(channel, m_selection);
        QCOMPARE(plot.yAxis->range(), QCPRange(1, 2));
        QVERIFY(qAbs(plot.xAxis->range().lower - 99) < 1e-9);
        QVERIFY(plot.graph(0)->visible());
    }

    // Times out of order are drawn sorted, and the window still picks its points by time.
    void unorderedTimesAreSorted()
    {
        makeFixture();
        // Falling times, 120 down to 90, with twice the time as value: the window from 99 to 111
        // then holds 198 to 222, and the last point after sorting is 120 with 240.
        const arma::vec t = arma::flipud(arma::regspace(90, 120));
        const ChannelPtr channel = addChannel(QStringLiteral("Th232"), t, 2 * t);
        const TimeSeriesPlot::Series series = TimeSeriesPlot::series(*channel, 99, 111);
        QVERIFY(!series.sorted);
        QCOMPARE(series.minimum, 198.0);
        QCOMPARE(series.maximum, 222.0);
        QCOMPARE(series.data->size(), 31);
        QCOMPARE(series.data->constBegin()->key, 90.0);
        QCOMPARE((series.data->constEnd() - 1)->value, 240.0);

        // The lower limit falls between two points, so the minimum comes from the first point
        // inside, 100.
        const TimeSeriesPlot::Series ordered = TimeSeriesPlot::series(*m_channel, 99.5, 111);
        QVERIFY(ordered.sorted);
        QCOMPARE(ordered.minimum, 100.0);
        QCOMPARE(ordered.maximum, 111.0);
    }

    // Whatever has nothing to draw shows the empty state: no graph, box or bands, no value labels, no
    // time labels unless a selection gives the times (never 1970); a press, a drag and a release there
    // make nothing, and the next plot with data shows everything again.
    void nothingToDrawShowsTheEmptyState_data()
    {
        QTest::addColumn<int>("situation");
        // True just for the two cases that have both a channel and a selection to take the times
        // from.
        QTest::addColumn<bool>("timeLabels");
        QTest::newRow("selection, no channel") << 0 << false;
        QTest::newRow("channel without points in the selection") << 1 << true;
        QTest::newRow("selection between two points") << 2 << true;
        QTest::newRow("whole run of an empty channel") << 3 << false;
        QTest::newRow("whole run of an empty store") << 4 << false;
    }

    void nothingToDrawShowsTheEmptyState()
    {
        QFETCH(int, situation);
        QFETCH(bool, timeLabels);
        // Starts from a plot that shows data and can be edited, so the empty state has to hide a
        // graph and a box and turn the mouse off.
        auto &plot = editablePlot();
        undoStack()->clear();
        QSignalSpy edited(&plot, &TimeSeriesPlot::finishedEditing);
        const unsigned long mark = MiLog().messageCount();
        switch (situation) {
        case 0:
            plot.plotSelection(ChannelPtr(), m_selection);
            break;
        case 1:
            plot.plotSelection(addChannel(QStringLiteral("U238"), arma::regspace(0, 50), arma::regspace(0, 50)),
                               m_selection);
            break;
        case 2:
            // The nearest points are at 100 and 101 s; a tenth of the length is a margin of 0.02
            // s, which reaches neither.
            plot.plotSelection(m_channel, addSelection(m_group, 100.2, 100.4));
            break;
        case 3:
            plot.plotWholeRun(addChannel(QStringLiteral("Empty"), arma::vec(), arma::vec()));
            break;
        default:
            resetStoreAndResults();
            // The fixture's group is gone from the emptied store, so a new one is made and set
            // active to give the counts below a meaning.
            m_group = Session().data()->createSelectionGroup(QStringLiteral("Samples"), SelectionGroup::sgSample);
            Session().data()->setActiveSelectionGroup(m_group);
            plot.plotWholeRun(ChannelPtr());
            break;
        }
        QVERIFY(plot.showsEmptyState());
        // The graph is hidden and not removed, so graph 0 and item 0 can be used again by the next
        // plot.
        QVERIFY(!plot.graph(0)->visible());
        QVERIFY(!box(plot)->visible());
        QCOMPARE(plot.bandCount(), 0);
        QVERIFY(!plot.yAxis->tickLabels());
        QCOMPARE(plot.xAxis->tickLabels(), timeLabels);
        if (timeLabels)
            QVERIFY(plot.xAxis->range().lower > 90);
        auto *hint = plot.findChild<QCPItemText *>(QStringLiteral("wholeRunHint"));
        QVERIFY(hint && hint->visible() && !hint->text().isEmpty());

        const int groups = Session().data()->selectionGroups().size();
        const int selections = m_group ? m_group->count() : 0;
        const QPoint from = plot.axisRect()->rect().center();
        QTest::mousePress(&plot, Qt::LeftButton, Qt::NoModifier, from);
        moveMouse(&plot, from + QPoint(60, 0));
        QTest::mouseRelease(&plot, Qt::LeftButton, Qt::NoModifier, from + QPoint(80, 0));
        QVERIFY(!plot.isEditing());
        // No signal on release either: the empty plot ignores the whole gesture, while a plot with
        // data signals even when nothing was edited.
        QCOMPARE(edited.count(), 0);
        QCOMPARE(undoStack()->count(), 0);
        QCOMPARE(Session().data()->selectionGroups().size(), groups);
        QCOMPARE(m_group->count(), selections);
        QCOMPARE(MiLog().messageCount(), mark);

        // New data rather than the fixture's channel, which the last case removed with the store.
        const ChannelPtr data = addChannel(QStringLiteral("Sr88"), arma::regspace(90, 120), arma::regspace(90, 120));
        plot.plotSelection(data, addSelection(m_group, 100, 110));
        QVERIFY(!plot.showsEmptyState());
        QVERIFY(plot.graph(0)->visible());
        QVERIFY(plot.xAxis->tickLabels() && plot.yAxis->tickLabels());
    }

    // In a plot as narrow as the window's side panel the empty note breaks into lines that fit the axis
    // rect and sits in the middle; the log button, with nothing to scale, is hidden until there is data.
    void narrowEmptyPlotBreaksItsNote()
    {
        makeFixture();
        resetStoreAndResults();
        TimeSeriesPlot plot;
        plot.resize(260, 150);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        auto *button = plot.findChild<OverlayButton *>();
        plot.plotWholeRun(ChannelPtr());
        plot.replot();
        auto *hint = plot.findChild<QCPItemText *>(QStringLiteral("wholeRunHint"));
        QVERIFY(hint && hint->visible());
        const QStringList lines = hint->text().split(QLatin1Char('\n'));
        QVERIFY(lines.size() > 1);
        for (const QString &line : lines)
            QVERIFY2(QFontMetrics(hint->font()).horizontalAdvance(line) <= plot.axisRect()->width(), qPrintable(line));
        QCOMPARE(hint->positionAlignment(), Qt::AlignCenter);
        // isHidden reports the button's own state, whatever that of the window around it.
        QVERIFY(button->isHidden());

        makeFixture();
        plot.plotSelection(m_channel, m_selection);
        QVERIFY(!plot.showsEmptyState());
        QVERIFY(!button->isHidden());
    }

    void nullArgumentsHideGraphAndBox()
    {
        makeFixture();
        TimeSeriesPlot plot;
        // A channel is needed for both graph and box, a selection for the box alone.
        plot.plotSelection(ChannelPtr(), m_selection);
        QVERIFY(!plot.graph(0)->visible());
        QVERIFY(!box(plot)->visible());
        plot.plotSelection(m_channel, m_selection);
        QVERIFY(plot.graph(0)->visible());
        QVERIFY(box(plot)->visible());
        // No selection: the whole channel, without a results box.
        plot.plotSelection(m_channel, SelectionPtr());
        QVERIFY(plot.graph(0)->visible());
        QCOMPARE(plot.graph(0)->dataCount(), 31);
        QVERIFY(!box(plot)->visible());
    }

    void pressChoosesWhatMoves_data()
    {
        QTest::addColumn<double>("edge"); // 0 the start edge, 1 the end edge
        QTest::addColumn<int>("offset");  // pixels from that edge, inwards positive
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("startMoves");
        QTest::addColumn<bool>("endMoves");
        QTest::newRow("4 before the start") << 0.0 << -4 << true << true << false;
        QTest::newRow("4 inside the start") << 0.0 << 4 << true << true << false;
        // Under 6 pixels from an edge a press takes that edge, over 6 on the inner side it takes
        // the whole selection; at exactly 6 it takes neither.
        QTest::newRow("exactly 6 inside the start") << 0.0 << 6 << false << false << false;
        QTest::newRow("7 inside the start") << 0.0 << 7 << true << true << true;
        QTest::newRow("7 inside the end") << 1.0 << 7 << true << true << true;
        QTest::newRow("exactly 6 inside the end") << 1.0 << 6 << false << false << false;
        QTest::newRow("4 inside the end") << 1.0 << 4 << true << false << true;
        QTest::newRow("5 past the end") << 1.0 << -5 << true << false << true;
    }

    void pressChoosesWhatMoves()
    {
        QFETCH(double, edge);
        QFETCH(int, offset);
        QFETCH(bool, editing);
        QFETCH(bool, startMoves);
        QFETCH(bool, endMoves);
        TimeSeriesPlot &plot = editablePlot();
        const double s = px(plot, 100);
        const double e = px(plot, 110);
        QCOMPARE(s, 188.0);
        QCOMPARE(e, 508.0);
        const double x = edge == 0 ? s + offset : e - offset;

        QTest::mousePress(&plot, Qt::LeftButton, {}, at(plot, x));
        QCOMPARE(plot.isEditing(), editing);
        moveMouse(&plot, at(plot, x + 32));
        // A dragged edge lands under the pointer and loses its first distance from it: pressed 4
        // pixels before 100 s, at 99.875, and moved by 32, the start ends at 100.875. A selection
        // moved whole shifts by the full second instead.
        const double moved = plot.xAxis->pixelToCoord(x + 32);
        if (startMoves && endMoves) {
            QVERIFY(qAbs(m_selection->startTimestamp() - 101) < 1e-9);
            QVERIFY(qAbs(m_selection->endTimestamp() - 111) < 1e-9);
        } else {
            QCOMPARE(m_selection->startTimestamp(), startMoves ? moved : 100.0);
            QCOMPARE(m_selection->endTimestamp(), endMoves ? moved : 110.0);
        }
        QTest::mouseRelease(&plot, Qt::LeftButton, {}, at(plot, x + 32));
        QVERIFY(!plot.isEditing());
    }

    // A press that edits nothing still refreshes the box from the selection as it is now.
    void pressThatEditsNothingRefreshesTheBox()
    {
        TimeSeriesPlot &plot = editablePlot();
        // The box does not follow this change by itself, as the next check shows; it takes the
        // press to bring it up to date.
        m_selection->setEndTimestamp(110.5);
        QCOMPARE(box(plot)->bottomRight->coords().x(), 110.0);
        QTest::mousePress(&plot, Qt::LeftButton, {}, at(plot, px(plot, 100) + 6));
        QVERIFY(!plot.isEditing());
        QCOMPARE(box(plot)->bottomRight->coords().x(), 110.5);
        QTest::mouseRelease(&plot, Qt::LeftButton, {}, at(plot, px(plot, 100) + 6));
    }

    void edgesStopBeforeTheOtherEdge()
    {
        TimeSeriesPlot &plot = editablePlot();
        const double s = px(plot, 100);
        const double e = px(plot, 110);
        QTest::mousePress(&plot, Qt::LeftButton, {}, at(plot, s));
        // The pointer passes the end and goes 40 pixels beyond; positions at or past it are
        // refused, and the start stays at the last one accepted, e - 1.
        for (double x : {s + 100, e - 1, e, e + 40})
            moveMouse(&plot, at(plot, x));
        QTest::mouseRelease(&plot, Qt::LeftButton, {}, at(plot, e + 40));
        // The last allowed position was one pixel (1/32 s) before the end.
        QCOMPARE(m_selection->startTimestamp(), 110 - 1.0 / 32);
        QCOMPARE(m_selection->endTimestamp(), 110.0);

        // The start is put back by hand for the mirrored drag; the view has not moved, so s and e
        // still hold.
        m_selection->setStartTimestamp(100);
        QTest::mousePress(&plot, Qt::LeftButton, {}, at(plot, e));
        for (double x : {e - 100, s + 1, s, s - 40})
            moveMouse(&plot, at(plot, x));
        QTest::mouseRelease(&plot, Qt::LeftButton, {}, at(plot, s - 40));
        QCOMPARE(m_selection->endTimestamp(), 100 + 1.0 / 32);
        QCOMPARE(m_selection->startTimestamp(), 100.0);
        QVERIFY(m_selection->duration() > 0.01);
    }

    void movingTheWholeSelectionKeepsItsDuration()
    {
        TimeSeriesPlot &plot = editablePlot();
        const double x = px(plot, 105);
        QSignalSpy finished(&plot, &TimeSeriesPlot::finishedEditing);
        QTest::mousePress(&plot, Qt::LeftButton, {}, at(plot, x));
        QVERIFY(plot.isEditing());
        // Panning has to be off while the selection is dragged, or the same movement would shift
        // the view as well.
        QVERIFY(!plot.interactions().testFlag(QCP::iRangeDrag));
        QCOMPARE(plot.selectionRectMode(), QCP::srmNone);
        const QCPRange view = plot.xAxis->range();
        // Back and forth many times, ending 2 s (64 pixels) to the right.
        for (int i = 0; i < 50; ++i)
            moveMouse(&plot, at(plot, x + ((i * 37) % 200) - 100));
        // This last position decides: 64 / 32 = 2 s from the press, however wide the detours.
        // Rounding must not pile up over the moves and change the duration.
        moveMouse(&plot, at(plot, x + 64));
        QCOMPARE(plot.xAxis->range(), view);
        QTest::mouseRelease(&plot, Qt::LeftButton, {}, at(plot, x + 64));
        QVERIFY(qAbs(m_selection->startTimestamp() - 102) < 1e-9);
        QVERIFY(qAbs(m_selection->endTimestamp() - 112) < 1e-9);
        QVERIFY(qAbs(m_selection->duration() - 10) < 1e-9);
        QVERIFY(!plot.isEditing());
        QVERIFY(plot.interactions().testFlag(QCP::iRangeDrag));
        QCOMPARE(finished.count(), 1);
        // The box followed the selection.
        QVERIFY(qAbs(box(plot)->topLeft->coords().x() - 102) < 1e-9);
    }

    void pressesThatEditNothing_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("onAxis");
        QTest::newRow("right button inside") << int(Qt::RightButton) << false;
        QTest::newRow("left button on the axis") << int(Qt::LeftButton) << true;
    }

    void pressesThatEditNothing()
    {
        QFETCH(int, button);
        QFETCH(bool, onAxis);
        TimeSeriesPlot &plot = editablePlot();
        QSignalSpy finished(&plot, &TimeSeriesPlot::finishedEditing);
        QPoint pos = at(plot, px(plot, 105));
        // Fifteen pixels below the rectangle lies within the bottom margin of 30, on the time
        // axis.
        if (onAxis)
            pos.setY(plot.axisRect()->rect().bottom() + 15);
        QTest::mousePress(&plot, Qt::MouseButton(button), {}, pos);
        QVERIFY(!plot.isEditing());
        moveMouse(&plot, pos + QPoint(40, 0), Qt::MouseButton(button));
        QTest::mouseRelease(&plot, Qt::MouseButton(button), {}, pos + QPoint(40, 0));
        QCOMPARE(m_selection->startTimestamp(), 100.0);
        QCOMPARE(m_selection->endTimestamp(), 110.0);
        // The release signals although nothing was edited, so a listener cannot take the signal as
        // proof of a change.
        QCOMPARE(finished.count(), 1);
    }

    void cursorShowsWhatAPressWouldDo()
    {
        TimeSeriesPlot &plot = editablePlot();
        // No button is held, so these are hover moves: 3 pixels inside the start, the middle, 64
        // pixels before the start, and 5 pixels inside the end.
        moveMouse(&plot, at(plot, px(plot, 100) + 3), Qt::NoButton);
        QCOMPARE(plot.cursor().shape(), Qt::SizeHorCursor);
        moveMouse(&plot, at(plot, px(plot, 105)), Qt::NoButton);
        QCOMPARE(plot.cursor().shape(), Qt::OpenHandCursor);
        moveMouse(&plot, at(plot, px(plot, 98)), Qt::NoButton);
        QCOMPARE(plot.cursor().shape(), Qt::ArrowCursor);
        moveMouse(&plot, at(plot, px(plot, 110) - 5), Qt::NoButton);
        QCOMPARE(plot.cursor().shape(), Qt::SizeHorCursor);
        QVERIFY(!plot.isEditing());
    }

    void withoutAnActiveSelectionNothingChanges()
    {
        TimeSeriesPlot &plot = editablePlot();
        Session().data()->setActiveSelection(SelectionPtr());
        // A cursor that the plot does not choose in these tests, so finding it unchanged shows
        // that the cursor was left alone.
        plot.setCursor(Qt::CrossCursor);
        const QPoint edge = at(plot, px(plot, 100));
        moveMouse(&plot, edge, Qt::NoButton);
        QCOMPARE(plot.cursor().shape(), Qt::CrossCursor);
        QTest::mousePress(&plot, Qt::LeftButton, {}, edge);
        QVERIFY(!plot.isEditing());
        moveMouse(&plot, edge + QPoint(50, 0));
        QTest::mouseRelease(&plot, Qt::LeftButton, {}, edge + QPoint(50, 0));
        QCOMPARE(plot.cursor().shape(), Qt::CrossCursor);
        QCOMPARE(m_selection->startTimestamp(), 100.0);
        QCOMPARE(m_selection->endTimestamp(), 110.0);
    }

    void channelRemovedMidDragIsLogged()
    {
        TimeSeriesPlot &plot = editablePlot();
        const QPointF topLeft = box(plot)->topLeft->coords();
        const double x = px(plot, 105);
        QSignalSpy finished(&plot, &TimeSeriesPlot::finishedEditing);
        QTest::mousePress(&plot, Qt::LeftButton, {}, at(plot, x));
        // Removed between press and move, so the drag is under way when its channel leaves the
        // store.
        Session().data()->removeTimeSeries(m_channel);
        // Taken after the removal, so that an entry logged by the removal itself does not count.
        const unsigned long mark = MiLog().messageCount();
        moveMouse(&plot, at(plot, x + 32));
        const auto entries = entriesSince(mark);
        QVERIFY(!entries.isEmpty());
        QVERIFY2(entries.last()->message().contains(QStringLiteral("Pb206")), qPrintable(entries.last()->message()));
        QVERIFY(entries.last()->origin().contains(QStringLiteral("TimeSeriesPlot::")));
        QCOMPARE(box(plot)->topLeft->coords(), topLeft);
        QTest::mouseRelease(&plot, Qt::LeftButton, {}, at(plot, x + 32));
        QCOMPARE(finished.count(), 1);
        QVERIFY(!plot.isEditing());
        QVERIFY(plot.interactions().testFlag(QCP::iRangeDrag));

        // Still usable: a channel of the store is drawn with its box again.
        arma::vec t = arma::regspace(90, 120);
        const ChannelPtr other = addChannel(QStringLiteral("U238"), t, t);
        plot.plotSelection(other, m_selection);
        QVERIFY(box(plot)->visible());
        // At 101 s: the selection did move by 32 pixels during the drag, although the box could
        // not follow without its channel.
        QVERIFY(qAbs(box(plot)->topLeft->coords().x() - 101) < 1e-9);
    }

    void logScaleButton()
    {
        TimeSeriesPlot &plot = editablePlot();
        auto *button = plot.findChild<OverlayButton *>();
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("10ⁿ"));
        QCOMPARE(button->toolTip(), QStringLiteral("Toggles log-scaling of y axis."));
        QCOMPARE(button->size(), QSize(25, 25));
        QVERIFY(button->isCheckable());
        QVERIFY(!button->isChecked());
        QCOMPARE(button->pos(), plot.axisRect()->rect().topLeft() + QPoint(5, 5));
        // New margins take effect at the replot, and the button moves with the corner of the
        // rectangle: 80 + 5 and 30 + 5.
        plot.axisRect()->setMargins(QMargins(80, 30, 10, 30));
        plot.replot();
        QCOMPARE(button->pos(), QPoint(85, 35));

        button->click();
        QCOMPARE(plot.yAxis->scaleType(), QCPAxis::stLogarithmic);
        // The ticker has to change with the scale, and the number format with it, so that ticks
        // and labels suit powers of ten.
        auto *log = dynamic_cast<QCPAxisTickerLog *>(plot.yAxis->ticker().data());
        QVERIFY(log);
        QCOMPARE(log->logBase(), 10.0);
        QCOMPARE(plot.yAxis->numberFormat(), QStringLiteral("ebc"));
        QCOMPARE(plot.yAxis->numberPrecision(), 0);

        button->click();
        QCOMPARE(plot.yAxis->scaleType(), QCPAxis::stLinear);
        // typeid asks for the exact type: the log ticker derives from QCPAxisTicker and would pass
        // a dynamic_cast.
        QCOMPARE(typeid(*plot.yAxis->ticker()), typeid(QCPAxisTicker));
        QCOMPARE(plot.yAxis->numberFormat(), QStringLiteral("gbc"));
        QCOMPARE(plot.yAxis->numberPrecision(), 6);
    }

    // An instrument export imported through its plug-in, one channel shown around a selection.
    void realExport()
    {
        const QString file = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test/Sample-1.csv");
        if (!QFile::exists(file))
            QSKIP("the real exports are not beside this checkout");
        resetStoreAndResults();
        // Set before the import, since the importer has to read the file's dates in this form.
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        Plugins().findPlugins();
        std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
        QVERIFY(importer);
        importer->setFileName(file);
        QVERIFY(importer->correctFormat());
        importer->importData(true);
        DataManager *data = Session().data();
        const ChannelPtr channel = data->timeSeries(QStringLiteral("Sr88"), TimeSeriesData::tsInput);
        // Guards the reads below as well as the lookup by name: an empty channel has no t(0).
        QVERIFY(channel && channel->length() > 100);
        const arma::vec t = *channel->time();
        const arma::vec v = *channel->data();
        // Counted from the file's first time: the selection is 62 s long, so the margin is 6.2 s,
        // the number checked below.
        const double start = t(0) + 24;
        const double end = t(0) + 86;
        const GroupPtr group = data->createSelectionGroup(QStringLiteral("Sample-1"), SelectionGroup::sgSample);
        const SelectionPtr selection = addSelection(group, start, end);

        const double margin = (end - start) * 0.1;

        TimeSeriesPlot plot;
        plot.plotSelection(channel, selection);
        QCOMPARE(plot.graph(0)->dataCount(), channel->length());
        QVERIFY(qAbs(plot.xAxis->range().lower - (start - 6.2)) < 1e-6);
        QVERIFY(qAbs(plot.xAxis->range().upper - (end + 6.2)) < 1e-6);
        const arma::vec window = v.elem(arma::find(t >= start - margin && t <= end + margin));
        const double lo = window.min();
        const double hi = window.max();
        QCOMPARE(plot.yAxis->range().lower, lo);
        // The top gets a tenth of the span and the bottom nothing; the tolerance grows with the
        // size of the values.
        QVERIFY(qAbs(plot.yAxis->range().upper - (hi + 0.1 * (hi - lo))) <= 1e-9 * hi);
        // With equal values the plot would leave its range as it was, and the checks above would
        // not test the window.
        QVERIFY(hi > lo);
        const Result result = Session().results()->result(selection, channel);
        QVERIFY(std::isfinite(result.value()) && result.value() > 0);
        QCOMPARE(box(plot)->topLeft->coords().y(), result.value() + result.uncertaintyAs2SE());
        QCOMPARE(plot.yAxis->label(), QStringLiteral("Sr88"));
    }
};

MIRELO_TEST(TestTimeSeriesPlot)
#include "tst_timeseriesplot.moc"
