/*
 * Checks the concordia plot against figures worked out apart from it: curve and marker positions
 * from the decay equations, ellipses from known results, axis ranges, menu entries, dialogs and
 * replot counts. A typical test fills the session through the fixture's build, sets results on the
 * selections, makes a plot, picks menu entries, calls updatePlot and reads the graphs, curves and
 * items back. Results have to be in place before that call. The tests share one session and one
 * log, so init clears the session and log checks count from a starting figure.
 */
#include "concordiafixture.h"
#include "concordiaplot.h"
#include "errorellipse.h"
#include "testregistry.h"

#include "log/log.h"
#include "log/logentry.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <stdexcept>

using namespace concordiatest;

namespace {

// Decay constants per year, so the helpers below take ages in years: 1000 Ma goes in as 1e9.
constexpr double kL238 = 1.55125e-10;
constexpr double kL235 = 9.8485e-10;

// For 1e9 years the exponents are 0.98485 and 0.155125, which puts the point at about (1.6774,
// 0.1678).
QPointF wetherill(double t)
{
    return {std::exp(kL235 * t) - 1, std::exp(kL238 * t) - 1};
}

// The x value is the inverse of the Wetherill y, and the y value is Wetherill x over y, divided by
// 137.818. For 1e9 years that is 1 / 0.1678 = 5.959 and 1.6774 / (0.1678 × 137.818) = 0.0725. At t
// = 0 both divide by zero, so the age must be positive.
QPointF teraWasserburg(double t)
{
    return {1 / (std::exp(kL238 * t) - 1), (std::exp(kL235 * t) - 1) / ((std::exp(kL238 * t) - 1) * 137.818)};
}

// The tolerance scales with the larger magnitude, so small ratios are held to as many digits as
// large ones. Against an expected 0 only an exact 0 passes. The final comparison lets equal
// infinities through, whose difference is NaN; a NaN on either side fails.
bool close(double a, double b, double relative)
{
    return std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b)) || a == b;
}

// Collects QCPCurve objects only, so the concordia line and its markers, which are QCPGraph
// objects, are left out. The result keeps the plot's order of plottables, and errorKinds relies on
// that when it takes the first curve for the first selection's.
QList<QCPCurve *> curvesOn(QCustomPlot &plot, const QString &layer)
{
    QList<QCPCurve *> out;
    for (int i = 0; i < plot.plottableCount(); ++i)
        if (auto *curve = qobject_cast<QCPCurve *>(plot.plottable(i)))
            if (curve->layer()->name() == layer)
                out << curve;
    return out;
}

// The selection is read from a dynamic property on the curve. A curve without that property gives
// a null pointer.
QSharedPointer<Selection> selectionOf(const QCPCurve *curve)
{
    return curve->property("MireloSelection").value<QSharedPointer<Selection>>();
}

// The curve's points against an ellipse worked out from the given figures.
bool sameEllipse(const QCPCurve *curve, double x, double sx, double y, double sy, double rho, double p)
{
    // The expected points come from errorEllipsePoints, so this checks which figures the plot puts
    // into an ellipse and not the formula itself. shortSelection tests the shape against its own
    // equation.
    const auto expected = errorEllipsePoints(x, sx, y, sy, rho, p);
    if (curve->dataCount() != 100)
        return false;
    for (int k = 0; k < 100; ++k) {
        // Points are compared index by index, so the curve must also start at the same place and
        // run the same way round. The count check above keeps the index in range.
        const QCPCurveData &d = *(curve->data()->constBegin() + k);
        if (!close(d.key, expected.first[k], 1e-9) || !close(d.value, expected.second[k], 1e-9))
            return false;
    }
    return true;
}

// The largest distance of the curve's points from the centre.
double reach(const QCPCurve *curve, double x, double y)
{
    // Only the curve's own points are measured, so the result can fall a little short of the true
    // semi-major axis. errorKinds uses it as a ratio between two ellipses of one shape, where such
    // a shortfall cancels if both are sampled alike.
    double r = 0;
    for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it)
        r = std::max(r, std::hypot(it->key - x, it->value - y));
    return r;
}

int replotsDuring(QCustomPlot &plot, const std::function<void()> &act)
{
    // A new plot queues a replot of its own for the next pass of the event loop.
    QTest::qWait(10);
    // The spy starts after the wait, so it counts the replots finished while act runs. One that is
    // still queued when act returns is not counted.
    QSignalSpy spy(&plot, &QCustomPlot::afterReplot);
    act();
    return spy.count();
}

} // namespace

// Each test makes its own plot, so a menu choice or marker setting in one can't reach the next. A
// test with a _data function runs once for each row of it.
class TestConcordiaPlot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before each test function and again before each data row, so no row starts
    // with the groups, results or removed channels of the one before.
    void init() { clearSession(); }

    void construction_data()
    {
        QTest::addColumn<bool>("withParent");
        QTest::newRow("parent") << true;
        QTest::newRow("no parent") << false;
    }
    void construction()
    {
        QFETCH(bool, withParent);
        QWidget parent;
        QPalette colours;
        // Window is set for all colour groups but WindowText for Active only. In the row with a
        // parent, the axis checks therefore fail if the plot takes its text colour from another
        // colour group.
        colours.setColor(QPalette::Window, QColor(30, 60, 90));
        colours.setColor(QPalette::Active, QPalette::WindowText, QColor(200, 180, 20));
        parent.setPalette(colours);
        ConcordiaPlot *plot = withParent ? new ConcordiaPlot(&parent) : new ConcordiaPlot();
        // The parent widget deletes the plot when there is one. Otherwise the scoped pointer does,
        // also when a failed check returns early.
        QScopedPointer<ConcordiaPlot> owned(withParent ? nullptr : plot);
        const QPalette expected = withParent ? colours : plot->palette();

        QStringList layers;
        for (int i = 0; i < plot->layerCount(); ++i)
            layers << plot->layer(i)->name();
        // The first six are QCustomPlot's own layers and the rest are added above them. Later
        // layers are painted on top, so the active ellipse lies over those of the group, and both
        // lie over the concordia line.
        QCOMPARE(layers, (QStringList{"background", "grid", "main", "axes", "legend", "overlay", "concordia", "group",
                                      "active", "rm", "corrections", "calculations"}));
        QCOMPARE(plot->interactions(), QCP::iRangeDrag | QCP::iRangeZoom);
        QVERIFY(plot->plottingHints().testFlag(QCP::phFastPolylines));
        QVERIFY(plot->plottingHints().testFlag(QCP::phCacheLabels));
        QCOMPARE(plot->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(plot->axisRect()->backgroundBrush(), QBrush(Qt::white));
        for (QCPAxis *axis : {plot->xAxis, plot->yAxis, plot->xAxis2, plot->yAxis2}) {
            QVERIFY(axis->visible());
            QCOMPARE(axis->labelColor(), expected.color(QPalette::Active, QPalette::WindowText));
            QCOMPARE(axis->tickLabelColor(), expected.color(QPalette::Active, QPalette::WindowText));
        }
        QVERIFY(!plot->xAxis->grid()->visible());
        QVERIFY(plot->yAxis->grid()->visible());
        // The top and right axes are visible without ticks, so they only close the frame around
        // the plot.
        QVERIFY(!plot->xAxis2->ticks() && !plot->yAxis2->ticks());
        QVERIFY(plot->xAxis->ticks() && plot->yAxis->ticks());
        // The plot's background outside the axis rect is the palette's window colour.
        plot->resize(300, 200);
        const QImage picture = plot->toPixmap(300, 200).toImage();
        QCOMPARE(picture.pixelColor(1, 1), expected.color(QPalette::Window));
        QCOMPARE(picture.pixelColor(plot->axisRect()->center()), QColor(Qt::white));

        QVERIFY(!plot->teraWasserburg());
        QCOMPARE(plot->markerMin(), 100);
        QCOMPARE(plot->markerMax(), 4500);
        QCOMPARE(plot->markerStep(), 100);
        // The contextMenu test shows what these numbers stand for: error type 1 has Internal 2SE
        // ticked, and resize mode 0 has Group ticked. The mode is therefore not the entry's
        // position, as Group comes second in its submenu.
        QCOMPARE(plot->errorType(), 1);
        QCOMPARE(plot->resizeMode(), 0);
        QVERIFY(!plot->group() && !plot->selection());
    }

    void curve_data()
    {
        QTest::addColumn<bool>("tera");
        QTest::newRow("Wetherill") << false;
        QTest::newRow("Tera-Wasserburg") << true;
    }
    void curve()
    {
        QFETCH(bool, tera);
        const Fixture f = build();
        ConcordiaPlot plot;
        if (tera)
            choose(plot, QStringLiteral("Style"), QStringLiteral("Tera-Wasserburg"));
        plot.updatePlot(f.group, f.selections.first(), false);
        QCOMPARE(plot.teraWasserburg(), tera);
        // Graph 0 is the concordia line and graph 1 holds the age markers. Other tests address
        // them by these indices too.
        QCOMPARE(plot.graphCount(), 2);
        QCPGraph *graph = plot.graph(0);
        QCOMPARE(graph->layer()->name(), QStringLiteral("concordia"));
        QCOMPARE(graph->dataCount(), 1000);
        // Tera-Wasserburg starts at 1 Ma because its x value is infinite at age 0, while the
        // Wetherill curve can start at the origin.
        const double t0 = tera ? 1e6 : 0.0;
        // The graph keeps its points by key; find the three by age.
        for (int i : {0, 499, 999}) {
            // 1000 points make 999 equal steps. From age 0 a step is about 4.5045 Ma, so point 499
            // lies near 2247.7 Ma. The last age is given as 4.5e9 outright, which keeps rounding
            // in the step out of the comparison.
            const double t = i == 999 ? 4.5e9 : t0 + i * (4.5e9 - t0) / 999;
            const QPointF want = tera ? teraWasserburg(t) : wetherill(t);
            bool found = false;
            for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd() && !found; ++it)
                found = close(it->key, want.x(), 1e-12) && close(it->value, want.y(), 1e-12);
            QVERIFY2(found, qPrintable(QStringLiteral("point %1").arg(i)));
        }
        bool foundRange = false;
        const QCPRange keys = graph->data()->keyRange(foundRange);
        // In Tera-Wasserburg x falls with age, so the largest key belongs to the youngest point,
        // about 6445.9 at 1 Ma. In Wetherill it belongs to the oldest, about 83.1 at 4500 Ma.
        if (tera) {
            QVERIFY(close(keys.upper, teraWasserburg(1e6).x(), 1e-12));
        } else {
            QCOMPARE(keys.lower, 0.0);
            QVERIFY(close(keys.upper, std::exp(kL235 * 4.5e9) - 1, 1e-12));
            QCOMPARE(graph->data()->constBegin()->value, 0.0);
            QVERIFY(close((graph->data()->constEnd() - 1)->value, std::exp(kL238 * 4.5e9) - 1, 1e-12));
        }
        const QPen pen = graph->pen();
        QCOMPARE(pen.color(), QColor(Qt::black));
        QCOMPARE(pen.widthF(), 2.0);
        QCOMPARE(pen.style(), Qt::SolidLine);
        QCOMPARE(pen.capStyle(), Qt::SquareCap);
        QCOMPARE(pen.joinStyle(), Qt::BevelJoin);

        const QString x = tera ? QStringLiteral("²³⁸U/²⁰⁶Pb") : QStringLiteral("²⁰⁷Pb/²³⁵U");
        const QString y = tera ? QStringLiteral("²⁰⁷Pb/²⁰⁶Pb") : QStringLiteral("²⁰⁶Pb/²³⁸U");
        QCOMPARE(plot.xAxis->label(), x);
        QCOMPARE(plot.yAxis->label(), y);
    }

    void markers_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("labels"); // first, second and last
        // The counts in these rows follow (maximum − minimum) / step + 1 in whole numbers, here
        // 4400 / 100 + 1 = 45.
        QTest::newRow("default") << 100 << 4500 << 100 << 45 << QStringList{"100 Ma", "200 Ma", "4500 Ma"};
        // 4400 / 300 gives 14 whole intervals and so 15 marks. The interval is stretched to 4400 /
        // 14 = 314.286 Ma so that the last mark still falls on the maximum, which puts the second
        // one at 414.286 Ma.
        QTest::newRow("step 300") << 100 << 4500 << 300 << 15 << QStringList{"100 Ma", "414.286 Ma", "4500 Ma"};
        QTest::newRow("min = max") << 700 << 700 << 100 << 1 << QStringList{"700 Ma"};
        // Whole-number division rounds toward zero, so −50 / 100 is 0 and one mark is left, placed
        // at the maximum. In the next row −100 / 100 is −1, which leaves none.
        QTest::newRow("min above max by less than a step") << 150 << 100 << 100 << 1 << QStringList{"100 Ma"};
        QTest::newRow("min above max by a step") << 200 << 100 << 100 << 0 << QStringList{};
        // A step of 0 has to give no marks rather than a division by zero.
        QTest::newRow("step 0") << 100 << 4500 << 0 << 0 << QStringList{};
    }
    void markers()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, step);
        QFETCH(int, count);
        QFETCH(QStringList, labels);
        const Fixture f = build();
        ConcordiaPlot plot;
        plot.updatePlot(f.group, f.selections.first(), false);
        setMarkers(plot, minimum, maximum, step);
        QCOMPARE(plot.markerMin(), minimum);
        QCOMPARE(plot.markerMax(), maximum);
        QCOMPARE(plot.markerStep(), step);
        // The marker graph stays even when it holds no marks, so graph(1) can also be read in the
        // rows that expect 0.
        QCOMPARE(plot.graphCount(), 2);
        QCOMPARE(plot.graph(1)->dataCount(), count);
        // One label for each mark and nothing else. The group was drawn, so there is no note among
        // the items as there is in earlyEnds.
        QCOMPARE(plot.itemCount(), count);
        QStringList seen;
        for (int i = 0; i < plot.itemCount(); ++i)
            seen << qobject_cast<QCPItemText *>(plot.item(i))->text();
        // Longer lists are cut to the first, second and last label, which pin down the start, the
        // interval and the end.
        if (count > 2)
            seen = QStringList{seen.at(0), seen.at(1), seen.last()};
        QCOMPARE(seen, labels);
        if (count == 1) {
            // A lone mark sits at the maximum. For 150 to 100 that is 100 Ma, with x =
            // exp(0.098485) − 1, about 0.1035.
            const QPointF at = wetherill(maximum * 1e6);
            QVERIFY(close(plot.graph(1)->data()->constBegin()->key, at.x(), 1e-12));
        }
    }

    void markerLook_data()
    {
        QTest::addColumn<bool>("tera");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        // The 1000 Ma point is written out in figures, so this test doesn't depend on the helper
        // functions above. Being rounded, the figures are compared with wider tolerances than the
        // curve's points.
        QTest::newRow("Wetherill") << false << 1.6774102428 << 0.1678039275;
        QTest::newRow("Tera-Wasserburg") << true << 5.959336 << 0.0725322627;
    }
    void markerLook()
    {
        QFETCH(bool, tera);
        QFETCH(double, x);
        QFETCH(double, y);
        const Fixture f = build();
        ConcordiaPlot plot;
        if (tera)
            choose(plot, QStringLiteral("Style"), QStringLiteral("Tera-Wasserburg"));
        plot.updatePlot(f.group, f.selections.first(), false);
        QCPGraph *markers = plot.graph(1);
        QCOMPARE(markers->layer()->name(), QStringLiteral("concordia"));
        QCOMPARE(markers->lineStyle(), QCPGraph::lsNone);
        // Small open rings, which hide no ellipse.
        QCOMPARE(markers->scatterStyle().shape(), QCPScatterStyle::ssCircle);
        QCOMPARE(markers->scatterStyle().size(), 5.0);
        QCOMPARE(markers->pen().color(), QColor(Qt::blue));
        QCPItemText *label = nullptr;
        for (int i = 0; i < plot.itemCount(); ++i)
            if (auto *text = qobject_cast<QCPItemText *>(plot.item(i)); text->text() == QStringLiteral("1000 Ma"))
                label = text;
        QVERIFY(label);
        QCOMPARE(label->layer()->name(), QStringLiteral("concordia"));
        QVERIFY(close(label->position->coords().x(), x, 1e-6));
        QVERIFY(close(label->position->coords().y(), y, 1e-8));
        // Plot coordinates keep the label tied to its age when the axes are zoomed or dragged; a
        // pixel position would stay behind.
        QCOMPARE(label->position->type(), QCPItemPosition::ptPlotCoords);
        bool onGraph = false;
        for (auto it = markers->data()->constBegin(); it != markers->data()->constEnd(); ++it)
            onGraph = onGraph || (close(it->key, x, 1e-6) && close(it->value, y, 1e-8));
        QVERIFY(onGraph);

        // Drawn at a window's size over the whole curve: every label shown lies inside the axis rect, beside its mark
        // (left where there is room), and none over another.
        plot.resize(900, 700);
        plot.rescaleAxes(); // the whole curve, every mark in view
        // Visibility, side and pixel positions are read after this replot, because they depend on
        // the new size and ranges.
        plot.replot();
        const QRect area = plot.axisRect()->rect();
        QList<QRectF> shown;
        for (int i = 0; i < plot.itemCount(); ++i) {
            auto *text = qobject_cast<QCPItemText *>(plot.item(i));
            // Hidden labels take no space and are skipped. The check on the ending leaves out text
            // that is not an age, such as a note.
            if (!text || !text->visible() || !text->text().endsWith(QLatin1String(" Ma")))
                continue;
            const QMargins pad = text->padding();
            // The item's corner anchors include its padding, which is taken off here so that the
            // text areas alone are compared. The paddings of two labels may overlap.
            const QRectF box = QRectF(text->topLeft->pixelPosition(), text->bottomRight->pixelPosition())
                                   .adjusted(pad.left(), pad.top(), -pad.right(), -pad.bottom());
            QVERIFY2(area.contains(box.toAlignedRect()), qPrintable(text->text()));
            for (const QRectF &other : qAsConst(shown))
                QVERIFY2(!other.intersects(box), qPrintable(text->text()));
            // The alignment names the edge of the text that is held at the position, so AlignRight
            // means that the label lies to the left of its mark.
            const Qt::Alignment side = text->positionAlignment() & Qt::AlignHorizontal_Mask;
            QVERIFY(side == Qt::AlignRight || side == Qt::AlignLeft);
            shown << box;
        }
        // Without a lower bound the loop above would also pass with all labels hidden.
        QVERIFY2(shown.size() >= 5, qPrintable(QString::number(shown.size())));
    }

    void earlyEnds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("null group") << "null";
        QTest::newRow("empty group") << "empty";
        QTest::newRow("baseline group") << "baseline";
        QTest::newRow("channels missing") << "missing";
    }
    void earlyEnds()
    {
        QFETCH(QString, kind);
        const Fixture f = build();
        ConcordiaPlot plot;
        // A normal drawing comes first, with two red ellipses and one blue, so that the checks
        // further down prove their removal.
        plot.updatePlot(f.group, f.selections.at(1), false);
        QCOMPARE(curvesOn(plot, QStringLiteral("group")).size(), 2);
        QCOMPARE(curvesOn(plot, QStringLiteral("active")).size(), 1);

        DataManager *data = Session().data();
        QSharedPointer<SelectionGroup> next;
        if (kind == QLatin1String("empty")) {
            next = data->createSelectionGroup(QStringLiteral("Empty"), SelectionGroup::sgSample);
        } else if (kind == QLatin1String("baseline")) {
            next = data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
            // The group gets a selection so that this row tests the baseline type and not an empty
            // group again.
            next->addSelection(QSharedPointer<Selection>::create(next, 14.0, 20.0, false));
        } else if (kind == QLatin1String("missing")) {
            next = data->createSelectionGroup(QStringLiteral("Other"), SelectionGroup::sgSample);
            next->addSelection(QSharedPointer<Selection>::create(next, 14.0, 20.0, false));
            // The group and its selection stay in order while the channels go, so the update has
            // to cope with missing data alone.
            for (const QString &name : {kX75, kY68, kX38, kY76})
                data->removeTimeSeries(channel(name));
        }
        // For the empty group, value(0) gives a null selection where at(0) would assert. The
        // null-group row passes a real selection of the earlier group, which must not be drawn
        // either.
        const QSharedPointer<Selection> nextSelection = next ? next->selections().value(0) : f.selections.at(2);
        const unsigned long logged = MiLog().messageCount();
        const int replots = replotsDuring(plot, [&] { plot.updatePlot(next, nextSelection, false); });

        QCOMPARE(replots, 1);
        // The curve and its 45 markers stay, with a note saying why there are no ellipses; none of
        // the earlier group's stays, and the plot holds what it was given.
        QCOMPARE(plot.graphCount(), 2);
        QCOMPARE(plot.itemCount(), 45 + 1);
        QVERIFY(!plot.property("note").toString().isEmpty());
        // Graphs and curves both count as plottables, so 2 leaves room for the concordia line and
        // its markers only.
        QCOMPARE(plot.plottableCount(), 2);
        QCOMPARE(curvesOn(plot, QStringLiteral("group")).size(), 0);
        QCOMPARE(curvesOn(plot, QStringLiteral("active")).size(), 0);
        // Ending early is an ordinary outcome: the user sees the note, and nothing goes to the
        // log.
        QCOMPARE(MiLog().messageCount(), logged);
        QCOMPARE(plot.group(), next);
        QCOMPARE(plot.selection(), nextSelection);
        QCOMPARE(plot.title(),
                 next ? QStringLiteral("%1 (Wetherill)").arg(next->name()) : QStringLiteral("Concordia (Wetherill)"));

        // A run's redraw keeps it so: the earlier group does not come back.
        plot.redraw(false);
        QCOMPARE(curvesOn(plot, QStringLiteral("group")).size(), 0);
        QCOMPARE(plot.group(), next);
    }

    // The title names the group drawn and the diagram.
    void title()
    {
        const Fixture f = build();
        ConcordiaPlot plot;
        // Before an update there is no group to name, so the title falls back to the word
        // Concordia.
        QCOMPARE(plot.title(), QStringLiteral("Concordia (Wetherill)"));
        plot.updatePlot(f.group, f.selections.first(), false);
        QCOMPARE(plot.title(), QStringLiteral("Zircons (Wetherill)"));
        choose(plot, QStringLiteral("Style"), QStringLiteral("Tera-Wasserburg"));
        // The menu choice has to refresh the title by itself, as updatePlot is not called again.
        QCOMPARE(plot.title(), QStringLiteral("Zircons (Tera-Wasserburg)"));
        auto *element = plot.findChild<QCPTextElement *>(QStringLiteral("concordiaTitle"));
        QVERIFY(element && element->visible());
        QCOMPARE(element->text(), plot.title());
        // The title's area ends above that of the axis rect, so it can't cover the curve or its
        // labels.
        QVERIFY(element->outerRect().bottom() <= plot.axisRect()->outerRect().top());
    }

    // Over young grains the marks crowd: no shown label covers another label or any mark.
    void labelsClearOfMarksBelow1000Ma_data()
    {
        QTest::addColumn<bool>("tera");
        QTest::addColumn<int>("step");
        QTest::newRow("Wetherill, every 100 Ma") << false << 100;
        QTest::newRow("Wetherill, every 50 Ma") << false << 50;
        QTest::newRow("Tera-Wasserburg, every 100 Ma") << true << 100;
    }
    void labelsClearOfMarksBelow1000Ma()
    {
        QFETCH(bool, tera);
        QFETCH(int, step);
        ConcordiaPlot plot;
        if (tera)
            choose(plot, QStringLiteral("Style"), QStringLiteral("Tera-Wasserburg"));
        // From 50 to 1000 a step of 100 gives 950 / 100 = 9 intervals and 10 marks, about 105.6 Ma
        // apart. A step of 50 gives 20 marks.
        setMarkers(plot, 50, 1000, step);
        plot.resize(500, 400);
        const QPointF young = tera ? teraWasserburg(1000e6) : wetherill(1000e6);
        if (tera) {
            // The oldest mark has the smallest x here, so 1000 Ma (5.959) sets the lower end and
            // 50 Ma (about 128.4) the upper one, with some room on both sides. The fixed y range
            // takes in 0.0725 at 1000 Ma and about 0.0470 at 50 Ma.
            plot.xAxis->setRange(young.x() * 0.9, 1 / (std::exp(kL238 * 50e6) - 1) * 1.05);
            plot.yAxis->setRange(0.04, 0.08);
        } else {
            // Both axes run from 0 to a tenth past the 1000 Ma mark, about 1.845 in x and 0.1846
            // in y.
            plot.xAxis->setRange(0, young.x() * 1.1);
            plot.yAxis->setRange(0, young.y() * 1.1);
        }
        plot.replot();
        QList<QRectF> labels, marks;
        QCPGraph *markers = plot.graph(1);
        // A mark's box reaches 2.5 pixels to each side of its centre, which matches the scatter
        // size of 5 checked in markerLook.
        for (auto it = markers->data()->constBegin(); it != markers->data()->constEnd(); ++it)
            marks << QRectF(plot.xAxis->coordToPixel(it->key) - 2.5, plot.yAxis->coordToPixel(it->value) - 2.5, 5, 5);
        for (int i = 0; i < plot.itemCount(); ++i) {
            auto *text = qobject_cast<QCPItemText *>(plot.item(i));
            if (!text || !text->visible() || !text->text().endsWith(QLatin1String(" Ma")))
                continue;
            const QMargins pad = text->padding();
            const QRectF box = QRectF(text->topLeft->pixelPosition(), text->bottomRight->pixelPosition())
                                   .adjusted(pad.left(), pad.top(), -pad.right(), -pad.bottom());
            for (const QRectF &other : qAsConst(labels))
                QVERIFY2(!other.intersects(box), qPrintable(text->text()));
            // A label is held against all marks, its own included, so it has to stand clear beside
            // its ring.
            for (const QRectF &mark : qAsConst(marks))
                QVERIFY2(!mark.intersects(box), qPrintable(text->text()));
            labels << box;
        }
        QVERIFY2(labels.size() >= 3, qPrintable(QString::number(labels.size())));
    }

    // An exception inside an update is logged with its origin and ends that update only.
    void throwingUpdate()
    {
        const Fixture f = build();
        ConcordiaPlot plot;
        bool armed = true;
        // The exception starts at the first change of the x range, which comes from within
        // updatePlot, and travels through the signal call back into that method. Disarming before
        // the throw lets the later update run normally.
        connect(plot.xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), &plot, [&armed] {
            if (armed) {
                armed = false;
                throw std::runtime_error("range refused");
            }
        });
        const unsigned long logged = MiLog().messageCount();
        int replots = 0;
        try {
            replots = replotsDuring(plot, [&] { plot.updatePlot(f.group, f.selections.first(), false); });
        } catch (const std::exception &) {
            QFAIL("the exception left updatePlot");
        }
        // The plot is still replotted once although the update broke off, so the screen shows what
        // was built so far.
        QCOMPARE(replots, 1);
        QCOMPARE(MiLog().messageCount(), logged + 1);
        // Entries are counted from 0, so the message count taken before is the index of the new
        // entry.
        const QSharedPointer<LogEntry> entry = MiLog().entryAt(logged);
        QCOMPARE(entry->message(), QStringLiteral("range refused"));
        QCOMPARE(entry->type(), LogEntry::leDebug);
        QVERIFY2(entry->origin().contains(QStringLiteral("ConcordiaPlot::updatePlot")), qPrintable(entry->origin()));
        // What was built before the throw stays; the next update runs in full.
        QCOMPARE(plot.graphCount(), 2);
        plot.updatePlot(f.group, f.selections.first(), false);
        QCOMPARE(MiLog().messageCount(), logged + 1);
        QCOMPARE(plot.graphCount(), 2);
        // Two of the three selections are in this layer; the first one is active and drawn in the
        // other.
        QCOMPARE(curvesOn(plot, QStringLiteral("group")).size(), 2);
        // The Group rule ran: the x range closes in on the results near 1.6 (the default range is 0 to 5).
        QVERIFY(plot.xAxis->range().contains(1.6) && plot.xAxis->range().size() < 0.5);
    }

    void ellipses_data()
    {
        QTest::addColumn<bool>("activeInGroup");
        QTest::newRow("active in the group") << true;
        QTest::newRow("active elsewhere") << false;
    }
    void ellipses()
    {
        QFETCH(bool, activeInGroup);
        const Fixture f = build();
        QSharedPointer<Selection> active = f.selections.at(1);
        if (!activeInGroup) {
            // The extra selection lives in a group that is not being drawn, so the plot has to add
            // it beside the three ellipses of the group.
            auto other = Session().data()->createSelectionGroup(QStringLiteral("Other"), SelectionGroup::sgSample);
            active = QSharedPointer<Selection>::create(other, 14.9, 20.1, false);
            other->addSelection(active);
        }
        const QList<double> values{1.60, 1.65, 1.70, 1.62};
        QList<QSharedPointer<Selection>> all = f.selections;
        if (!activeInGroup)
            all << active;
        for (int i = 0; i < all.size(); ++i) {
            // Each selection gets its own values and uncertainties, so an ellipse drawn from
            // another one's figures is noticed. Index 1 has x = 1.65 with a 2SE of 0.03, and y =
            // 0.165 with a 2SE of 0.003.
            setResult(all.at(i), kX75, values.at(i), 0.02 + 0.01 * i);
            setResult(all.at(i), kY68, values.at(i) / 10, 0.002 + 0.001 * i);
        }
        ConcordiaPlot plot;
        plot.updatePlot(f.group, active, false);

        const QList<QCPCurve *> red = curvesOn(plot, QStringLiteral("group"));
        const QList<QCPCurve *> blue = curvesOn(plot, QStringLiteral("active"));
        // An active selection inside the group is drawn blue instead of red, not in both colours.
        // One from elsewhere leaves all three of the group red.
        QCOMPARE(red.size(), activeInGroup ? 2 : 3);
        QCOMPARE(blue.size(), 1);
        QCOMPARE(plot.plottableCount(), 2 + red.size() + 1);
        QCOMPARE(selectionOf(blue.first()), active);
        QCOMPARE(blue.first()->pen().color(), QColor(Qt::blue));
        QCOMPARE(blue.first()->brush().color(), QColor(0, 0, 255, 20));
        QList<QSharedPointer<Selection>> shown;
        for (const QCPCurve *curve : red) {
            QCOMPARE(curve->pen().color(), QColor(Qt::red));
            QCOMPARE(curve->brush(), QBrush(QColor(255, 0, 0, 20)));
            shown << selectionOf(curve);
        }
        // The lists are compared item by item, so the red ellipses must also come in the order of
        // the group's selections.
        QList<QSharedPointer<Selection>> others = f.selections;
        others.removeAll(active);
        QCOMPARE(shown, others);
        // Centre from the results, σ half the 2SE, ρ from the points, 95 %.
        for (const QCPCurve *curve : red + blue) {
            const auto s = selectionOf(curve);
            const int i = all.indexOf(s);
            // ρ comes from the points of both channels inside the selection, not from the results
            // set above. Index 1 then expects σ = 0.03 / 2 = 0.015 in x and 0.0015 in y.
            const double rho = pearson(*channel(kX75)->extractData(s), *channel(kY68)->extractData(s));
            QVERIFY2(sameEllipse(curve, values.at(i), (0.02 + 0.01 * i) / 2, values.at(i) / 10, (0.002 + 0.001 * i) / 2,
                                 rho, 0.95),
                     qPrintable(QString::number(i)));
        }
    }

    // Fewer than three points with both channels finite: ρ = 0, the ellipse's axes along the plot's.
    void shortSelection()
    {
        const Fixture f = build();
        auto s = QSharedPointer<Selection>::create(f.group, 56.9, 58.1, false);
        f.group->addSelection(s);
        // The results are set directly, so the selection has values and uncertainties even though
        // it holds too few points for a correlation.
        setResult(s, kX75, 1.6, 0.02);
        setResult(s, kY68, 0.16, 0.004);
        ConcordiaPlot plot;
        plot.updatePlot(f.group, s, false);
        // If no ellipse was drawn, value(0) gives null and the next check reports it, where
        // first() would assert.
        const QCPCurve *curve = curvesOn(plot, QStringLiteral("active")).value(0);
        QVERIFY(curve);
        QVERIFY(sameEllipse(curve, 1.6, 0.01, 0.16, 0.002, 0.0, 0.95));
        // Every point lies on the ellipse with semi-axes σ√q along x and y.
        const double q = -2 * std::log(0.05);
        for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it) {
            // Divided by the semi-axes, each point must lie on the unit circle. The expected shape
            // is not taken from errorEllipsePoints here.
            const double u = (it->key - 1.6) / (0.01 * std::sqrt(q)), v = (it->value - 0.16) / (0.002 * std::sqrt(q));
            QVERIFY(std::fabs(u * u + v * v - 1) < 1e-9);
        }
    }

    void errorKinds()
    {
        const Fixture f = build();
        const auto s = f.selections.first();
        for (const auto &each : f.selections) {
            // The last two figures are the internal and the propagated 2SE. In x, 0.02 and 0.08
            // give σ of 0.01 and 0.04; in y, 0.002 and 0.006 give 0.001 and 0.003.
            setResult(each, kX75, 1.6, 0.02, 0.08);
            setResult(each, kY68, 0.16, 0.002, 0.006);
        }
        const double rho = pearson(*channel(kX75)->extractData(s), *channel(kY68)->extractData(s));
        ConcordiaPlot plot;
        // With no active selection the whole group is red, so the first red curve belongs to the
        // first selection, the one ρ was worked out for.
        plot.updatePlot(f.group, QSharedPointer<Selection>(), false);
        const double twoSE = reach(curvesOn(plot, QStringLiteral("group")).first(), 1.6, 0.16);
        QVERIFY(sameEllipse(curvesOn(plot, QStringLiteral("group")).first(), 1.6, 0.01, 0.16, 0.001, rho, 0.95));
        struct Kind
        {
            const char *entry;
            double sx, sy, p;
        };
        // A 1SE entry uses the same σ as its 2SE partner and only lowers the probability from 0.95
        // to 0.6827. The propagated entries bring in the larger σ. Internal 2SE, the default, was
        // checked before the first pick.
        for (const Kind &kind : {Kind{"Internal 1SE", 0.01, 0.001, 0.6827}, Kind{"Propagated 1SE", 0.04, 0.003, 0.6827},
                                 Kind{"Propagated 2SE", 0.04, 0.003, 0.95}}) {
            choose(plot, QStringLiteral("Error"), QString::fromLatin1(kind.entry));
            const QCPCurve *curve = curvesOn(plot, QStringLiteral("group")).first();
            QVERIFY2(sameEllipse(curve, 1.6, kind.sx, 0.16, kind.sy, rho, kind.p), kind.entry);
            // σ and ρ are the same in both, so the sizes differ only through the probability: −2
            // ln 0.05 = 5.9915 against −2 ln 0.3173 = 2.2958, and the root of their ratio is
            // 1.6155.
            if (QByteArray(kind.entry) == "Internal 1SE")
                QVERIFY(close(twoSE / reach(curve, 1.6, 0.16), 1.6154668, 1e-6));
        }
    }

    void ranges_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("finite");
        QTest::addColumn<bool>("activeGroup");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        // The active selection's x plus and minus four times its 2SE: 0.5 ± 4 × 0.01.
        QTest::newRow("Selection") << "Selection" << true << true << 0.46 << 0.54;
        // The values 0.1 to 0.3 have a half-width of 0.1. Adding the median 2SE of 0.01 and then a
        // tenth of the sum gives 1.1 × 0.11 = 0.121. The mean 2SE would give about 0.1228 and
        // fail.
        QTest::newRow("Group") << "Group" << true << true << 0.2 - 0.121 << 0.2 + 0.121;
        // With NaN for the uncertainties only the spread of the values counts: 1.1 × 0.1 = 0.11.
        QTest::newRow("Group, no finite uncertainty") << "Group" << false << true << 0.2 - 0.11 << 0.2 + 0.11;
        QTest::newRow("Group, no active group") << "Group" << true << false << -3.0 << 5.0;
        QTest::newRow("None") << "None" << true << true << -3.0 << 5.0;
    }
    void ranges()
    {
        QFETCH(QString, rule);
        QFETCH(bool, finite);
        QFETCH(bool, activeGroup);
        QFETCH(double, lower);
        QFETCH(double, upper);
        const Fixture f = build();
        // x: 0.1, 0.2 and 0.3 with 2SEs 0.02, 0.01 and 0.005 (median 0.01); the active selection at 0.5 for
        // the Selection rule.
        const QList<double> x{0.1, rule == QLatin1String("Selection") ? 0.5 : 0.2, 0.3}, ux{0.02, 0.01, 0.005};
        for (int i = 0; i < 3; ++i) {
            setResult(f.selections.at(i), kX75, x.at(i), finite ? ux.at(i) : kNaN);
            setResult(f.selections.at(i), kY68, 0.05, 0.001);
        }
        // The Group rule depends on the session's active group as well as on the group given to
        // updatePlot. With none active the range stays at −3 to 5, although f.group is still
        // passed in.
        if (!activeGroup)
            Session().data()->setActiveSelectionGroup(QSharedPointer<SelectionGroup>());
        ConcordiaPlot plot;
        // Group is the default rule and needs no pick.
        if (rule != QLatin1String("Group"))
            choose(plot, QStringLiteral("Resize"), rule);
        // Set after the menu pick, whose redraw could move the axes, and before updatePlot, so
        // that an unchanged −3 to 5 proves that the rule left the zoom alone.
        plot.xAxis->setRange(-3.0, 5.0); // the user's zoom
        plot.updatePlot(f.group, f.selections.at(1), false);
        QVERIFY2(std::fabs(plot.xAxis->range().lower - lower) < 1e-12,
                 qPrintable(QString::number(plot.xAxis->range().lower, 'g', 17)));
        QVERIFY2(std::fabs(plot.xAxis->range().upper - upper) < 1e-12,
                 qPrintable(QString::number(plot.xAxis->range().upper, 'g', 17)));
    }

    void contextMenu()
    {
        const Fixture f = build();
        ConcordiaPlot plot;
        plot.updatePlot(f.group, f.selections.first(), false);
        // Turns the menu into one string for each submenu, with [x] or [ ] after checkable
        // entries, so that texts, order and ticks are compared together. It needs each top entry
        // to have a submenu.
        const auto layout = [](QMenu *menu) {
            QStringList out;
            for (QAction *top : menu->actions()) {
                QStringList entries;
                for (QAction *action : top->menu()->actions())
                    entries << action->text() + (action->isCheckable() ? (action->isChecked() ? "[x]" : "[ ]") : "");
                out << top->text() + ": " + entries.join(QLatin1String(", "));
            }
            return out;
        };
        QStringList seen;
        const int building =
            replotsDuring(plot, [&] { withContextMenu(plot, [&](QMenu *menu) { seen = layout(menu); }); });
        // Opening the menu and setting its ticks must not set off the handlers, or a look at the
        // menu would redraw the plot.
        QCOMPARE(building, 0);
        QCOMPARE(seen,
                 (QStringList{"Style: Wetherill[x], Tera-Wasserburg[ ]", "Resize: Selection[ ], Group[x], None[ ]",
                              "Error: Internal 1SE[ ], Internal 2SE[x], Propagated 1SE[ ], Propagated 2SE[ ]",
                              "Markers: Minimum, Maximum, Step size"}));

        struct Pick
        {
            const char *submenu, *entry;
            int redraws;
        };
        // The picks run in order and build on each other: the second of each pair finds its entry
        // already ticked and causes no redraw. A real change makes two redraws, which fits one
        // handler running for the entry that loses its tick and one for the entry that gains it.
        for (const Pick &pick :
             {Pick{"Style", "Tera-Wasserburg", 2}, Pick{"Style", "Tera-Wasserburg", 0}, Pick{"Resize", "None", 2},
              Pick{"Resize", "None", 0}, Pick{"Error", "Propagated 1SE", 2}, Pick{"Error", "Propagated 1SE", 0}}) {
            const int redraws = replotsDuring(
                plot, [&] { choose(plot, QString::fromLatin1(pick.submenu), QString::fromLatin1(pick.entry)); });
            QVERIFY2(redraws == pick.redraws,
                     qPrintable(QStringLiteral("%1/%2: %3 redraws").arg(pick.submenu, pick.entry).arg(redraws)));
        }
        QVERIFY(plot.teraWasserburg());
        QCOMPARE(plot.resizeMode(), 2);
        QCOMPARE(plot.errorType(), 2);
        // Opening the menu again has to show the state left by the picks above.
        withContextMenu(plot, [&](QMenu *menu) { seen = layout(menu); });
        QCOMPARE(seen,
                 (QStringList{"Style: Wetherill[ ], Tera-Wasserburg[x]", "Resize: Selection[ ], Group[ ], None[x]",
                              "Error: Internal 1SE[ ], Internal 2SE[ ], Propagated 1SE[x], Propagated 2SE[ ]",
                              "Markers: Minimum, Maximum, Step size"}));
        // Back to Wetherill: both handlers run and both leave it false.
        QCOMPARE(replotsDuring(plot, [&] { choose(plot, QStringLiteral("Style"), QStringLiteral("Wetherill")); }), 2);
        QVERIFY(!plot.teraWasserburg());
    }

    void markerDialogs_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("initial");
        QTest::addColumn<int>("value");
        // After the texts, each row gives the dialog's largest value, its step, the value it opens
        // with and the value the test enters.
        QTest::newRow("minimum") << "Minimum"
                                 << "Marker minimum"
                                 << "Marker minimum (Ma)" << 4600 << 50 << 100 << 250;
        QTest::newRow("maximum") << "Maximum"
                                 << "Marker maximum"
                                 << "Marker maximum (Ma)" << 4600 << 50 << 4500 << 3000;
        // Entering 0 is allowed for the step; the markers test shows that it leaves the plot
        // without marks.
        QTest::newRow("step") << "Step size"
                              << "Marker step"
                              << "Marker step (Ma)" << 1000 << 1 << 100 << 0;
    }
    void markerDialogs()
    {
        QFETCH(QString, entry);
        QFETCH(QString, title);
        QFETCH(QString, label);
        QFETCH(int, maximum);
        QFETCH(int, step);
        QFETCH(int, initial);
        QFETCH(int, value);
        const Fixture f = build();
        ConcordiaPlot plot;
        plot.updatePlot(f.group, f.selections.first(), false);
        const auto current = [&] {
            return entry == QLatin1String("Minimum")   ? plot.markerMin()
                   : entry == QLatin1String("Maximum") ? plot.markerMax()
                                                       : plot.markerStep();
        };
        QStringList seen;
        // Cancelling goes first and must change nothing, so the accepted pass still finds the
        // initial value in the dialog.
        for (bool accept : {false, true}) {
            // Set up before the menu pick, because the dialog opens and has to be answered while
            // that call is running.
            onNextIntDialog(&plot, [&](QInputDialog *dialog) {
                seen = QStringList{dialog->windowTitle(),
                                   dialog->labelText(),
                                   QString::number(dialog->intMinimum()),
                                   QString::number(dialog->intMaximum()),
                                   QString::number(dialog->intStep()),
                                   QString::number(dialog->intValue()),
                                   dialog->parentWidget() == &plot ? "plot" : "other"};
                dialog->setIntValue(value);
                return accept;
            });
            const int redraws = replotsDuring(plot, [&] { choose(plot, QStringLiteral("Markers"), entry); });
            QCOMPARE(seen, (QStringList{title, label, "0", QString::number(maximum), QString::number(step),
                                        QString::number(initial), "plot"}));
            // Cancelling keeps the old value and causes no replot. Accepting causes one and not
            // two, as these entries carry no tick that moves from one to another.
            QCOMPARE(current(), accept ? value : initial);
            QCOMPARE(redraws, accept ? 1 : 0);
        }
    }

    // Clearing a layer that also holds a layerable other than a plottable or item ends, and keeps that one.
    void clearLayerKeepsOthers()
    {
        ConcordiaPlot plot;
        // A new plot shows the curve, its markers and a note.
        const int plottables = plot.plottableCount(), items = plot.itemCount();
        QCOMPARE(plottables, 2);
        QCOMPARE(items, 45 + 1);
        QCPLayer *rm = plot.layer(QStringLiteral("rm"));
        // The legend is a layerable but neither a plottable nor an item, so it has to stay on the
        // layer. A loop that removes things until the layer is empty would never end here.
        plot.legend->setLayer(rm);
        // The plot owns the curve and the text item from construction on. Once clearLayer has
        // removed them, neither pointer may be used, so the checks below go by the plot's counts.
        auto *curve = new QCPCurve(plot.xAxis, plot.yAxis);
        curve->setLayer(rm);
        auto *text = new QCPItemText(&plot);
        text->setLayer(rm);
        plot.clearLayer(rm);
        // A null layer is accepted and changes nothing.
        plot.clearLayer(nullptr);
        QCOMPARE(plot.plottableCount(), plottables);
        QCOMPARE(plot.itemCount(), items);
        QCOMPARE(rm->children(), QList<QCPLayerable *>{plot.legend});
    }
};

// The .moc include that follows is needed because a Q_OBJECT class is defined in a .cpp file;
// without it the class has no meta-object code and linking fails.
MIRELO_TEST(TestConcordiaPlot)
#include "tst_concordiaplot.moc"
