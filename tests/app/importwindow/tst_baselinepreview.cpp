/*
 * Checks the baseline preview on two levels. The first tests call the computing functions directly
 * on a synthetic ramp, so that each expected interval can be worked out by hand; ramp() and
 * logSamples() build matching data and log from the same spans, given in seconds after t0. The
 * later tests write a small run to disk, scan it into a real import window and open the baselines
 * page. There the preview arrives in the background, so the plot and label are read only after
 * previewing() has turned false.
 */
#include "import/baselinepreview.h"
#include "import/importcustomplot.h"
#include "import/importsettings.h"
#include "splines/splinemanager.h"
#include "testregistry.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Seconds since the epoch. At this size a double still resolves well under a microsecond, so the
// half-second steps and whole-second limits used below are exact.
const double t0 = 1.4e9;

// Data every 0.5 s from t0 to t0 + 200 s: a baseline rising from 100 by 0.1 per second, 1e5 inside
// the samples.
DataFilesModel::DataFile ramp(const QList<QPointF> &samples)
{
    DataFilesModel::DataFile file;
    file.path = "/data/ramp.csv";
    file.startTime = QDateTime::fromMSecsSinceEpoch(qint64(t0 * 1000.0), Qt::UTC);
    // regspace includes both ends, which gives 401 times for 200 s at 0.5 s.
    QSharedPointer<arma::vec> time(new arma::vec(arma::regspace(t0, 0.5, t0 + 200.0)));
    // The level depends on the time: 100 at the start, 105 after 50 s and 120 at the end.
    QSharedPointer<arma::vec> values(new arma::vec(100.0 + 0.1 * (*time - t0)));
    for (const QPointF &s : samples)
        values->elem(arma::find(*time >= t0 + s.x() && *time <= t0 + s.y())).fill(1e5);
    file.time = time;
    file.data.insert("Ca43", values);
    return file;
}

// Shifts the logged times back by the offset and stores the same offset in each sample, so that
// adding it returns the span. With offset 5 the span 50-60 is logged as 45-55.
QList<LogSample> logSamples(const QList<QPointF> &spans, double offset)
{
    QList<LogSample> out;
    for (const QPointF &s : spans)
        out << wfx::sample("s", t0 + s.x() - offset, t0 + s.y() - offset, "", offset);
    return out;
}

} // namespace

// The baseline preview: intervals, levels, spline, verdict, and what the window draws.
class TestBaselinePreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the spans, the offset, the four times and the intervals expected, in seconds
    // after t0. A baseline runs from the previous sample's end plus washout to the next start
    // minus washin. With washout 10 and washin 2, the gap from 60 to 100 gives 70-98.
    void intervals_data()
    {
        QTest::addColumn<QList<QPointF>>("spans");
        QTest::addColumn<double>("offset");
        QTest::addColumn<QList<double>>("times"); // washin, washout, shortest, longest
        QTest::addColumn<QList<QPointF>>("rectangles");
        const QList<QPointF> three{{50, 60}, {100, 110}, {150, 160}};
        // Before the first sample the end is 50 - 2 = 48. Reaching back to the start of the data
        // would exceed the longest baseline of 30, so the start moves up to 48 - 30 = 18 and the
        // end stays.
        QTest::newRow("longest baseline keeps its end")
            << three << 0.0 << QList<double>{2, 10, 2, 30} << QList<QPointF>{{18, 48}, {70, 98}, {120, 148}};
        // The log is 5 s early here, yet the intervals equal those of the row above: they must
        // follow the corrected times.
        QTest::newRow("offsets move the intervals")
            << three << 5.0 << QList<double>{2, 10, 2, 30} << QList<QPointF>{{18, 48}, {70, 98}, {120, 148}};
        // The gap before the first sample is exactly the required 50 s and counts. The two later
        // gaps, 60-100 and 110-150, are only 40 s and give nothing.
        QTest::newRow("gap equal to the shortest is taken")
            << three << 0.0 << QList<double>{0, 0, 50, 1000} << QList<QPointF>{{0, 50}};
        // The 2 s between 60 and 62 are under the shortest length of 5, so the second sample gets
        // no baseline. Its end at 70 still opens the next interval; going back to 60 would put a
        // sample inside the baseline.
        QTest::newRow("previous end counts without a baseline")
            << QList<QPointF>{{50, 60}, {62, 70}, {150, 160}} << 0.0 << QList<double>{0, 0, 5, 1000}
            << QList<QPointF>{{0, 50}, {70, 150}};
        // With a shortest length of 0 the gap from 60.1 to 60.3 passes the length test, but no
        // half-second reading falls inside it, so it is dropped for want of data.
        QTest::newRow("fewer than two points") << QList<QPointF>{{50, 60.1}, {60.3, 70}, {150, 160}} << 0.0
                                               << QList<double>{0, 0, 0, 1000} << QList<QPointF>{{0, 50}, {70, 150}};
    }

    void intervals()
    {
        QFETCH(QList<QPointF>, spans);
        QFETCH(double, offset);
        QFETCH(QList<double>, times);
        QFETCH(QList<QPointF>, rectangles);
        // The values are positional: washin, washout, shortest, longest, then the spline type
        // asked for.
        BaselinePreview::Settings settings{times[0], times[1], times[2], times[3], Interpolator::Spline_AutoSmooth};
        const auto out =
            BaselinePreview::channel("Ca43", false, settings, {ramp(spans)}, logSamples(spans, offset), nullptr);
        // The rectangles have absolute times on x; taking t0 off brings them back to the seconds
        // used in the table.
        QList<QPointF> got;
        for (const QRectF &r : out.rectangles)
            got << QPointF(r.left() - t0, r.right() - t0);
        QCOMPARE(got, rectangles);
        QCOMPARE(out.points, rectangles.size());
        // samples counts every span, while points counts only those that got a baseline. In the
        // row with 50 s as the shortest length that is 3 against 1.
        QCOMPARE(out.samples, spans.size());
        QCOMPARE(out.adjustedType,
                 SplineManager::interpolatorAdjustedForAvailableData(out.points, Interpolator::Spline_AutoSmooth));
        // Each rectangle spans the level's mean plus and minus the spread over sqrt(n).
        for (const QRectF &r : out.rectangles)
            QVERIFY(r.top() >= r.bottom());
    }

    void gapOneHundredthShortGivesNoBaseline()
    {
        const QList<QPointF> three{{50, 60}, {100, 110}, {150, 160}};
        // The widest gap is the 50 s before the first sample, so asking for 50.01 leaves no
        // interval at all and the minimum is then taken over an empty set of levels.
        BaselinePreview::Settings settings{0, 0, 50.01, 1000, Interpolator::Spline_AutoSmooth};
        // The exception takes the return value with it; what was settled before the throw can only
        // be seen through this object, which channel() fills by pointer.
        BaselineChannelPreview partial;
        try {
            BaselinePreview::channel("Ca43", false, settings, {ramp(three)}, logSamples(three, 0), &partial);
            QFAIL("no error");
        } catch (const std::exception &e) {
            // The library's own wording around "min(): object has no elements".
            QVERIFY2(QString::fromUtf8(e.what()).contains("min(): object has no elements"), e.what());
        }
        QCOMPARE(partial.adjustedType, Interpolator::NoData);
        // Spline_AutoSmooth was asked for and NoData came out, so the type counts as adjusted.
        QVERIFY(partial.typeAdjusted);
        // No data at all: the first data time is missing.
        const auto result =
            BaselinePreview::run({"Missing", "Ca43"}, true, settings, {ramp(three)}, logSamples(three, 0));
        // Two channels were asked for, but the run ends at the first one that fails: "Missing" is
        // recorded as failed and Ca43 gets no entry. The exception is handed back in the result
        // instead of leaving run().
        QCOMPARE(result.channels.size(), 1);
        QVERIFY(result.channels.first().failed);
        try {
            std::rethrow_exception(result.error);
        } catch (const std::exception &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Mat::front(): matrix is empty"));
        }
    }

    void verdict_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<QString>("verdict");
        // Levels 10, 12, 14: sd 2.
        QTest::newRow("inside") << 10.0 << 14.0 << "good";
        // low is measured against the lowest level, 10, and high against the highest, 14. Here 10
        // - 8 = 2 is exactly one sd, and the limit still counts as good; 7.9 in the next row is
        // 2.1 away and drops to ok.
        QTest::newRow("exactly one sd below") << 8.0 << 14.0 << "good";
        QTest::newRow("past one sd") << 7.9 << 14.0 << "ok";
        QTest::newRow("exactly three sd below") << 4.0 << 14.0 << "ok";
        // 20.1 - 14 = 6.1 exceeds three sd, which is 6.
        QTest::newRow("past three sd above") << 10.0 << 20.1 << "bad";
    }

    void verdict()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(QString, verdict);
        QCOMPARE(BaselinePreview::verdict(arma::vec{10, 12, 14}, low, high), verdict);
        // One level: no spread, so any difference is bad.
        QCOMPARE(BaselinePreview::verdict(arma::vec{10}, 10.0, 10.0), QStringLiteral("good"));
        QCOMPARE(BaselinePreview::verdict(arma::vec{10}, 10.0, 10.5), QStringLiteral("bad"));
    }

    // The window: label, rectangles, the all-channels palette and legend, and the zoom rules.
    void window()
    {
        wfx::clearWindowSettings();
        wfx::useAgilentDates();
        QTemporaryDir dir;
        wfx::writeRun(dir.path(), 3, 0.0);
        ImportWidget w;
        QVERIFY(wfx::scanAndWait(&w, dir.path()));
        // The coarse alignment puts the first sample at the first file's start; the log is in step.
        wfx::logModel(&w)->refresh(true);
        auto *channel = wfx::child<QComboBox>(&w, "baselinesChannelComboBox");
        QCOMPARE(channel->itemText(channel->count() - 1), QStringLiteral("All channels"));
        channel->setCurrentText("Ca43");
        auto *plot = wfx::child<ImportCustomPlot>(&w, "baselinesPlot");
        auto *label = wfx::child<QLabel>(&w, "baselinesFeedbackLabel");
        // Index 3 is the baselines page.
        wfx::child<QStackedWidget>(&w, "stackedWidget")->setCurrentIndex(3);
        QTRY_VERIFY(!w.previewing());
        // Samples at 10-25 s after each file's start: the first has no room for a baseline.
        const QRegularExpression sentence(
            "^2 of 3 samples will have baseline selections created\\. The resulting spline appears to be "
            "(good\\.|(ok|bad)\\. You may want to consider other interpolation types or baseline settings\\.)$");
        // All three verdicts pass, but the rest of the sentence is fixed, and the advice must
        // follow ok and bad and be absent after good.
        QVERIFY2(sentence.match(label->text()).hasMatch(), qPrintable(label->text() + " / " + wfx::logTail()));
        // One item is drawn for each baseline, so the sample without one leaves 2 of 3.
        QCOMPARE(plot->itemCount(), 2);
        QCOMPARE(plot->graphCount(), 2);
        QCOMPARE(plot->graph(0)->pen().color(), QColor(50, 50, 50));
        QCOMPARE(plot->graph(1)->pen().color(), QColor("green"));
        QVERIFY(!plot->legend->visible());
        // An untouched QCustomPlot axis runs from 0 to 5, so a larger upper end shows that the
        // first preview fitted the axis to the data.
        QVERIFY(plot->xAxis->range().upper > 10.0);

        // The user's zoom stays on the next run.
        plot->xAxis->setRange(wfx::baseSeconds() + 100, wfx::baseSeconds() + 150);
        // The range is read back after setting it because the axis may adjust what it is given;
        // the later comparison needs the value really in use.
        const QCPRange zoomed = plot->xAxis->range();
        wfx::child<QDoubleSpinBox>(&w, "washinSpinBox")->setValue(3.0);
        QTRY_VERIFY(!w.previewing());
        QCOMPARE(plot->xAxis->range(), zoomed);
        // This Settings is the stored preferences, not BaselinePreview::Settings: changing the
        // spin box both starts a new preview and saves the value.
        QCOMPARE(Settings::WashinTime(Settings::instance()), 3.0);

        channel->setCurrentText("All channels");
        w.updateBaselinesPlot();
        QTRY_VERIFY(!w.previewing());
        // With all channels shown there are no rectangles, and each channel has one named graph.
        // The graph count is 2 as before, but now because the run has two channels.
        QCOMPARE(plot->itemCount(), 0);
        QCOMPARE(plot->graphCount(), 2);
        QCOMPARE(plot->graph(0)->name(), QStringLiteral("Ca43"));
        QCOMPARE(plot->graph(1)->name(), QStringLiteral("Sr88"));
        QCOMPARE(plot->graph(0)->pen().color(), QColor(54, 19, 56));
        QCOMPARE(plot->graph(1)->pen().color(), QColor(219, 211, 255));
        QVERIFY(plot->legend->visible());
        QVERIFY(plot->interactions() & QCP::iSelectLegend);
        // The click is emitted by hand with a null mouse event, so a handler that reads the event
        // would crash here. The clicked channel's line becomes thicker and the other keeps width
        // 1.
        emit plot->legendClick(plot->legend, plot->legend->itemWithPlottable(plot->graph(1)), nullptr);
        QCOMPARE(plot->graph(1)->pen().width(), 2);
        QCOMPARE(plot->graph(0)->pen().width(), 1);
    }

    // A newer request supersedes an older one: only the newest result is drawn.
    void newestPreviewWins()
    {
        wfx::clearWindowSettings();
        wfx::useAgilentDates();
        QTemporaryDir dir;
        wfx::writeRun(dir.path(), 3, 0.0);
        ImportWidget w;
        QVERIFY(wfx::scanAndWait(&w, dir.path()));
        // The coarse alignment puts the first sample at the first file's start; the log is in step.
        wfx::logModel(&w)->refresh(true);
        auto *channel = wfx::child<QComboBox>(&w, "baselinesChannelComboBox");
        wfx::child<QStackedWidget>(&w, "stackedWidget")->setCurrentIndex(3);
        channel->setCurrentText("All channels");
        // Nothing waits between the two requests, so the second is made without giving the first a
        // chance to finish.
        w.updateBaselinesPlot();
        channel->setCurrentText("Sr88");
        w.updateBaselinesPlot();
        QTRY_VERIFY(!w.previewing());
        auto *plot = wfx::child<ImportCustomPlot>(&w, "baselinesPlot");
        QCOMPARE(plot->graphCount(), 2);
        // Both views have two graphs, so the count cannot tell them apart. The legend can: it is
        // shown for all channels and hidden for a single one.
        QVERIFY(!plot->legend->visible());
    }
};

MIRELO_TEST(TestBaselinePreview)
#include "tst_baselinepreview.moc"
