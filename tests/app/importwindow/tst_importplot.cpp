/*
 * Tests the import plot on its own, without the import window. Rescaling and the log scale act on
 * the axes at once, so those tests need neither a visible widget nor a replot. The button
 * positions depend on the layout, so that test shows the plot and waits before it measures.
 */
#include "import/importcustomplot.h"
#include "testregistry.h"

#include <QToolButton>
#include <QtTest>

// The import window's plot widget: buttons, rescaling and log scale.
class TestImportPlot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construction()
    {
        ImportCustomPlot plot;
        QCOMPARE(plot.xAxis->label(), QStringLiteral("Time (s)"));
        QCOMPARE(plot.yAxis->label(), QStringLiteral("Intensity"));
        // The cast gives null for any other ticker. With a date ticker the keys are seconds since
        // 1970.
        auto ticker = plot.xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
        QVERIFY(ticker);
        QCOMPARE(ticker->dateTimeFormat(), QStringLiteral("yyyy-MM-dd\nhh:mm:ss"));
        QVERIFY(plot.plottingHints() & QCP::phFastPolylines);
        QVERIFY(plot.plottingHints() & QCP::phCacheLabels);
        // No axis can be dragged vertically, so dragging with the mouse moves the time axis only.
        QCOMPARE(plot.axisRect()->rangeDragAxes(Qt::Vertical).size(), 0);
        QCOMPARE(plot.rescaleIntensityButton()->toolTip(), QStringLiteral("Rescale intensity"));
        QCOMPARE(plot.rescaleTimeButton()->text(), QStringLiteral("Rescale time"));
        QCOMPARE(plot.logScaleButton()->text(), QString::fromUtf8("10\u207F"));
        QVERIFY(plot.logScaleButton()->isCheckable());
        QVERIFY(!plot.logScaleButton()->isChecked());
    }

    void rescaleIntensity_data()
    {
        QTest::addColumn<QVector<double>>("left");
        QTest::addColumn<QVector<double>>("right");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        // 0 to 5 is the range the test sets beforehand: without a graph on the left axis it must
        // stay as it is.
        QTest::newRow("no graphs") << QVector<double>() << QVector<double>() << 0.0 << 5.0;
        // The range fits the values exactly, from -7 to -3, without being stretched to zero or
        // padded.
        QTest::newRow("negative values") << QVector<double>{-7, -3, -5} << QVector<double>() << -7.0 << -3.0;
        QTest::newRow("right axis alone") << QVector<double>() << QVector<double>{0, 1, 1} << 0.0 << 5.0;
        // The 100 on the right axis must not widen the left axis beyond 2 to 4.
        QTest::newRow("right axis ignored") << QVector<double>{2, 4, 3} << QVector<double>{0, 100, 0} << 2.0 << 4.0;
    }

    // Over the left axis's graphs in the visible time range only.
    void rescaleIntensity()
    {
        QFETCH(QVector<double>, left);
        QFETCH(QVector<double>, right);
        QFETCH(double, lower);
        QFETCH(double, upper);
        ImportCustomPlot plot;
        plot.yAxis->setRange(0, 5);
        // Keys 1 to 3 are visible. The points at 50 and 60 are not, and would stretch the range to
        // -1000 and 1000 if they counted.
        plot.xAxis->setRange(0, 10);
        const QVector<double> keys{1, 2, 3};
        if (!left.isEmpty()) {
            plot.addGraph(plot.xAxis, plot.yAxis)->setData(keys, left);
            // Outside the time range: not counted.
            plot.addGraph(plot.xAxis, plot.yAxis)->setData({50, 60}, {-1000, 1000});
        }
        if (!right.isEmpty())
            plot.addGraph(plot.xAxis, plot.yAxis2)->setData(keys, right);
        plot.rescaleIntensity();
        QCOMPARE(plot.yAxis->range().lower, lower);
        QCOMPARE(plot.yAxis->range().upper, upper);
    }

    void rescaleTimeAndLogScale()
    {
        ImportCustomPlot plot;
        plot.addGraph(plot.xAxis, plot.yAxis)->setData({10, 20}, {1, 2});
        // Unlike the intensity, the time range also takes in the right axis and hidden graphs: the
        // result is 5 to 30 and not 10 to 20.
        QCPGraph *hidden = plot.addGraph(plot.xAxis, plot.yAxis2);
        hidden->setData({5, 30}, {0, 1});
        hidden->setVisible(false);
        plot.rescaleTime();
        QCOMPARE(plot.xAxis->range().lower, 5.0);
        QCOMPARE(plot.xAxis->range().upper, 30.0);

        // Each click changes scale and ticker together, and the second must restore both.
        plot.logScaleButton()->click();
        QCOMPARE(plot.yAxis->scaleType(), QCPAxis::stLogarithmic);
        QVERIFY(plot.yAxis->ticker().dynamicCast<QCPAxisTickerLog>());
        plot.logScaleButton()->click();
        QCOMPARE(plot.yAxis->scaleType(), QCPAxis::stLinear);
        QVERIFY(!plot.yAxis->ticker().dynamicCast<QCPAxisTickerLog>());
    }

    void buttonsFollowTheAxisRect()
    {
        ImportCustomPlot plot;
        plot.resize(600, 400);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        // A second size, after the first layout, shows that the buttons move along with later
        // changes.
        plot.resize(700, 450);
        // Lets the pending resize and layout events run before the geometry is read.
        QTest::qWait(20);
        const QRect inner = plot.axisRect()->rect();
        const QMargins margins = plot.axisRect()->margins();
        QCOMPARE(plot.rescaleTimeButton()->x(), inner.right() - 25);
        // The axis rectangle's bottom plus its margin is the lower edge of the axis area; from
        // there the button goes up by the axis padding and its own height of 25.
        QCOMPARE(plot.rescaleTimeButton()->y(), inner.bottom() + margins.bottom() - plot.xAxis->padding() - 25);
        QCOMPARE(plot.rescaleIntensityButton()->y(), inner.top());
        QCOMPARE(plot.logScaleButton()->x(), plot.rescaleIntensityButton()->x());
        // The second button sits below the first: 25 pixels of button and a gap of 5.
        QCOMPARE(plot.logScaleButton()->y(), inner.top() + 25 + 5);
        QCOMPARE(plot.rescaleTimeButton()->size(), QSize(25, 25));
        // The axis label starts right of the buttons' column.
        QVERIFY(plot.rescaleIntensityButton()->geometry().right() < inner.left() - margins.left() + plot.yAxis->padding());
        QVERIFY(plot.rescaleIntensityButton()->x() >= 0);
    }
};

MIRELO_TEST(TestImportPlot)
#include "tst_importplot.moc"
