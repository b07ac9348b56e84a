/*
 * Drives the session window's Process button, and the signals that start runs by themselves,
 * against the session, settings and scheme objects the tests share. A derived channel called "Out"
 * is the usual evidence: a run removes derived channels as it begins, so "Out" gone means a run
 * started and "Out" present means it was refused or never asked for. Where the scheme itself has
 * to run, RunProbe counts its starts and can hold it on its own thread while the test looks at the
 * window. Because the state is shared, settings and scheme values are put in place before the
 * action that reads them, and runs are waited for before a test ends.
 */
#include "messagecapture.h"
#include "testregistry.h"
#include "windowkit.h"

#include "base/iconfont.h"
#include "browser/browserkit.h"
#include "browser/browsersettings.h"
#include "browser/timeseriesplot.h"
#include "imaging/imagemanager.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "schemes/dataprocessor.h"
#include "traceelementsnext.h"
#include "upbgeochronology.h"
#include "widgets/channelscombobox.h"
#include "widgets/channelsmenu.h"
#include "window/reductionrun.h"
#include "window/windowsettings.h"

#include <QFutureInterface>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include <atomic>
#include <functional>

using namespace windowkit;
using browserkit::addChannel;
using browserkit::addGroup;

namespace {

// Both texts are compared word for word with the button's tool tip, so a change of wording in the
// window has to be made here too.
const QString kStaleTip = QStringLiteral(
    "Selections contributing to your calibration have been modified. Please re-run the data reduction schemes.");
const QString kRunTip = QStringLiteral("Click to run the selected data reduction schemes.");

// Sees each start of the trace-elements scheme on the thread that runs it; can keep the run there.
class RunProbe
{
public:
    // The slot is connected directly, so it runs inside the scheme's emit. That is what lets a
    // blocked slot hold the run, and it also means atStart is called on the scheme's thread, not
    // the test's.
    explicit RunProbe(std::function<void()> atStart = {}) : m_atStart(std::move(atStart))
    {
        TraceElementsNext *scheme = DataProcessor::instance()->traceElements();
        m_connection = QObject::connect(
            scheme, &DataReductionScheme::message, scheme,
            [this](const QString &text) {
                // The scheme's other messages pass through the same signal; this one text marks
                // the start, so one run counts once.
                if (text != QLatin1String("Starting..."))
                    return;
                // Counted before the wait below, so a test that sees runs() reach 1 while holding
                // knows the run is under way and will be kept there.
                ++m_runs;
                if (m_atStart)
                    m_atStart();
                // The wait gives up after 10 s, so a test that never calls release() is slowed
                // down but does not hang.
                if (m_holding)
                    m_release.tryAcquire(1, 10000);
            },
            Qt::DirectConnection);
    }
    ~RunProbe()
    {
        // A run still held has to be let go before the probe disappears. Tests declare the probe
        // after the window, so when a check fails and the test returns early, the probe is
        // destroyed first and the window's destructor does not wait for a run nobody releases.
        release();
        QObject::disconnect(m_connection);
    }
    // Must be called before the run starts, since the flag is read once, at the start message. A
    // probe holds only once: the permits left over from release() would let a later run straight
    // through.
    void hold() { m_holding = true; }
    void release()
    {
        // The exchange makes a second call do nothing, so the destructor can follow an explicit
        // release(). The permits stay in the semaphore, so a run that has seen the flag but not
        // yet reached its wait still gets through; 100 is simply more than the runs a test could
        // have waiting.
        if (m_holding.exchange(false))
            m_release.release(100);
    }
    int runs() const { return m_runs; }

private:
    // Called on the scheme's thread; whatever it captures must outlive the probe.
    std::function<void()> m_atStart;
    // The scheme outlives the probe, so the connection would not end by itself and is kept for the
    // destructor to cut.
    QMetaObject::Connection m_connection;
    // Atomic, as are the holding flag's reads and writes, because the scheme's thread and the
    // test's thread both use them.
    std::atomic<int> m_runs{0};
    std::atomic<bool> m_holding{false};
    QSemaphore m_release;
};

// A session load or save in progress until the object goes, whatever the test's outcome.
class ExternalIo
{
public:
    ExternalIo()
    {
        // Started but not finished: the future handed to the session stays pending until the
        // destructor reports it finished.
        m_work.reportStarted();
        m_operation = Session().beginExternalIo([this] { return m_work.future(); });
    }
    ~ExternalIo()
    {
        // The work is finished first, then the session is told that the operation with the number
        // kept from the start is over.
        m_work.reportFinished();
        Session().endExternalIo(m_operation);
    }

private:
    QFutureInterface<void> m_work;
    quint64 m_operation = 0;
};

QToolButton *processButton(QWidget *window)
{
    return child<QToolButton>(window, "processButton");
}

// QIcon has no comparison of its own, so the icons are drawn at 16 by 16 and their pixels
// compared. A difference in colour alone is enough to tell them apart.
bool sameIcon(const QIcon &a, const QIcon &b)
{
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

bool waitForRun(PlenarWindow &window)
{
    // Events are processed while waiting, so whatever the run posts back to the window can arrive.
    // After 20 s the result is false, which callers turn into a test failure.
    const bool ended = QTest::qWaitFor([&window] { return !window.runInProgress(); }, 20000);
    settle();
    return ended;
}

// Writes both settings each time, so a false turns a scheme off that an earlier call turned on.
void enableSchemes(bool traceElements, bool uPb)
{
    Settings::setTraceElementsEnabled(Settings::instance(), traceElements);
    Settings::setUPbEnabled(Settings::instance(), uPb);
}

// The window on screen with a sample selection from 50 s to 150 s on the channel Cu65.
bool showWithSelection(PlenarWindow &window)
{
    window.setProperty("CloseWithoutSaving", true);
    window.resize(1200, 800);
    window.show();
    // The window has to be really on screen, because pressOnSelection() works with pixel positions
    // in the plot.
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    addGroup(QStringLiteral("Samples"), SelectionGroup::sgSample, {{50, 150}});
    addChannel(QStringLiteral("Cu65"), TimeSeriesData::tsInput, 65);
    settle();
    return true;
}

// The mouse pressed on the middle of that selection in the time-series plot: a drag begins.
bool pressOnSelection(PlenarWindow &window)
{
    child<QToolButton>(&window, "plotsButton")->click();
    DataManager *data = Session().data();
    const auto selection = data->selectionGroup(QStringLiteral("Samples"))->selections().first();
    data->setActiveSelection(selection);
    auto *plot = window.findChild<TimeSeriesPlot *>();
    plot->plotSelection(data->timeSeries(QStringLiteral("Cu65"), TimeSeriesData::tsInput), selection);
    settle();
    // 100 is the middle of the selection from 50 to 150, far from both edges. The pixel is
    // computed after settle(), as it depends on the axis range the plot has at that moment.
    const QPoint middle(int(plot->xAxis->coordToPixel(100)), plot->axisRect()->center().y());
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, middle);
    // The button is still down on return. The caller has to release it, and a false means the
    // press did not begin an edit, so the test's premise is missing.
    return plot->isEditing();
}

// The channels the U-Pb scheme needs before it is let run.
void addUPbInputs()
{
    for (int mass : {206, 207, 238})
        addChannel(QStringLiteral("M%1").arg(mass), TimeSeriesData::tsInput, mass);
}

bool hasChannel(const QString &name)
{
    // Looks through all channel types, so the caller need not say whether the name is an input, an
    // intermediate or an output.
    return Session().data()->timeSeriesExists(name, TimeSeriesData::AllTimeSeriesTypes);
}

} // namespace

// The Process button's run, its refusals, the refresh after it, the stale mark and the automatic runs.
class TestWindowRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        freshStart();
        // With both schemes off a run still removes the derived channels but has nothing to
        // compute. Tests that need a scheme turn it on themselves.
        enableSchemes(false, false);
    }
    void cleanup()
    {
        // Runs after failed tests as well, when a run may still be going; the worker threads
        // finish before the windows are closed.
        QThreadPool::globalInstance()->waitForDone(20000);
        closeTopLevels();
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("busy");
        QTest::addColumn<bool>("markCleared");
        // In this row and the next the click clears the stale mark although the run is then
        // refused.
        QTest::newRow("a run in progress") << "running" << true;
        QTest::newRow("a selection dragged") << "dragging" << true;
        // Refused before anything changes, the stale mark included.
        QTest::newRow("a session load or save") << "io" << false;
    }

    void refusals()
    {
        QFETCH(QString, busy);
        QFETCH(bool, markCleared);
        PlenarWindow window;
        QVERIFY(showWithSelection(window));
        settle();

        RunProbe probe;
        std::unique_ptr<ExternalIo> io;
        auto *plot = window.findChild<TimeSeriesPlot *>();
        if (busy == QLatin1String("running")) {
            enableSchemes(true, false);
            // Held before the click, then waited for until the scheme has started, so the second
            // click below surely meets a run in progress.
            probe.hold();
            processButton(&window)->click();
            QTRY_COMPARE(probe.runs(), 1);
            QVERIFY(window.runInProgress());
        } else if (busy == QLatin1String("dragging")) {
            QVERIFY(pressOnSelection(window));
        } else {
            io = std::make_unique<ExternalIo>();
            QVERIFY(Session().ioInProgress());
        }
        // Added after the first run has taken its derived channels away, so only a second run
        // could remove it.
        addChannel(QStringLiteral("Out"), TimeSeriesData::tsOutput);
        // Set by hand in place of a real calibration change, which could itself start a run.
        processButton(&window)->setToolTip(kStaleTip);

        {
            MessageCapture capture;
            processButton(&window)->click();
            QCOMPARE(capture.count(QString::fromLatin1(ReductionRun::refusedText())), 1);
        }
        QVERIFY(hasChannel(QStringLiteral("Out")));
        QCOMPARE(processButton(&window)->toolTip(), markCleared ? kRunTip : kStaleTip);
        // In the first row the 1 is the held run; the second click must not add another.
        QCOMPARE(probe.runs(), busy == QLatin1String("running") ? 1 : 0);

        // Undo what kept the window busy before waiting: a run still held would use up its 10 s
        // first.
        probe.release();
        io.reset();
        if (plot->isEditing())
            QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, plot->rect().center());
        QVERIFY(waitForRun(window));
    }

    // Outputs go first, then intermediates; with no scheme enabled the run ends at once.
    void removalWithNoScheme()
    {
        PlenarWindow window;
        addChannel(QStringLiteral("Cu65"), TimeSeriesData::tsInput, 65);
        addChannel(QStringLiteral("Mid"), TimeSeriesData::tsIntermediate);
        addChannel(QStringLiteral("Out"), TimeSeriesData::tsOutput);
        // Compared again after the run, which must leave no task of its own in the list.
        const int tasks = Session().tasksList().size();
        QSignalSpy deleted(Session().data(), &DataManager::channelDeleted);
        processButton(&window)->click();
        // Checked straight after the click without processing events: the removal happens inside
        // the click. Mid was added before Out, yet Out goes first, so the order follows the
        // channel type and not the order of adding.
        QCOMPARE(deleted.count(), 2);
        QCOMPARE(deleted.at(0).at(0).toString(), QStringLiteral("Out"));
        QCOMPARE(deleted.at(1).at(0).toString(), QStringLiteral("Mid"));
        QVERIFY(hasChannel(QStringLiteral("Cu65")));
        QTRY_VERIFY_WITH_TIMEOUT(!window.runInProgress(), 2000);
        QCOMPARE(Session().tasksList().size(), tasks);
        QVERIFY(!window.property("DownholeData").isValid());
    }

    void settingsReachTheSession_data()
    {
        QTest::addColumn<QVariant>("startCrop");
        QTest::addColumn<double>("expectedStart");
        // An invalid QVariant means the key is never written, which differs from storing 0.
        QTest::newRow("absent crops") << QVariant() << 0.0;
        QTest::newRow("stored crop") << QVariant(2.5) << 2.5;
    }

    void settingsReachTheSession()
    {
        QFETCH(QVariant, startCrop);
        QFETCH(double, expectedStart);
        enableSchemes(true, true);
        QSettings *settings = Settings::instance();
        settings->setValue("TraceElements/mask", true);
        settings->setValue("UPb_Geochron/mask", true);
        Settings::setUseIntStds(settings, true);
        if (startCrop.isValid())
            settings->setValue("UPb_Geochron/startCrop", startCrop);
        UPbGeochronology *uPb = DataProcessor::instance()->uPbGeochronology();
        // Values that neither row expects, so finding the right ones afterwards proves the run
        // replaced them. In the second row FitStartCrop goes from 7.0 to 2.5, while FitEndCrop
        // goes from 3.0 to 0.0 in both, as no end crop is stored.
        uPb->setSetting(QStringLiteral("FitStartCrop"), 7.0);
        uPb->setSetting(QStringLiteral("FitEndCrop"), 3.0);
        PlenarWindow window;
        addChannel(QStringLiteral("Cu65"), TimeSeriesData::tsInput, 65);
        addUPbInputs();
        processButton(&window)->click();
        QVERIFY(waitForRun(window));

        const QVariantMap te = Session().drsSettings(DataProcessor::instance()->traceElements()->drsName());
        QCOMPARE(te.value("MaskResults"), QVariant(true));
        QCOMPARE(te.value("MaskMethod"), QVariant(QStringLiteral("Laser log")));
        QCOMPARE(te.value("Full-Quant"), QVariant(true));
        const QVariantMap upb = Session().drsSettings(uPb->drsName());
        QCOMPARE(upb.value("MaskResults"), QVariant(true));
        QCOMPARE(upb.value("MaskMethod"), QVariant(QStringLiteral("Laser log")));
        QCOMPARE(upb.value("FitStartCrop"), QVariant(expectedStart));
        QCOMPARE(upb.value("FitEndCrop"), QVariant(0.0));
        // These channels hold no ablation: the run fails and hands the window no down-hole fits.
        QVERIFY(!uPb->finishedSuccessfully());
        QVERIFY(!window.property("DownholeData").isValid());
    }

    void uPbReferenceMaterial_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("names a group: kept") << "Temora" << QVariant("91500") << "Temora";
        // The comparison with group names is case-sensitive: "temora" does not match the group
        // "Temora", so the stored default takes its place.
        QTest::newRow("names no group: replaced") << "temora" << QVariant("91500") << "91500";
        QTest::newRow("no default stored: the preferences' Z_91500") << "Gone" << QVariant() << "Z_91500";
    }

    void uPbReferenceMaterial()
    {
        QFETCH(QString, current);
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        enableSchemes(false, true);
        if (stored.isValid())
            Settings::instance()->setValue("UPb_Geochron/defaultRM", stored);
        UPbGeochronology *uPb = DataProcessor::instance()->uPbGeochronology();
        uPb->setSetting(QStringLiteral("ReferenceMaterial"), current);
        PlenarWindow window;
        // The group has no selections; its name alone is enough for the scheme's current material
        // to be kept.
        addGroup(QStringLiteral("Temora"), SelectionGroup::sgReferenceMaterial);
        addUPbInputs();
        processButton(&window)->click();
        QVERIFY(waitForRun(window));
        const QVariant material = uPb->setting(QStringLiteral("ReferenceMaterial"));
        // toString() would also convert other types, so the type is checked separately.
        QCOMPARE(material.userType(), int(QMetaType::QString));
        QCOMPARE(material.toString(), expected);
    }

    void externalStandard_data()
    {
        QTest::addColumn<QString>("material");
        QTest::addColumn<QStringList>("expected");
        // Channels without the property, with an empty one and with a material of their own.
        QTest::newRow("known material") << "G_KNOWN" << QStringList{"G_KNOWN", "G_KNOWN", "Other"};
        QTest::newRow("unknown material") << "G_UNKNOWN" << QStringList{"(none)", "", "Other"};
    }

    void externalStandard()
    {
        QFETCH(QString, material);
        QFETCH(QStringList, expected);
        enableSchemes(true, false);
        Settings::instance()->setValue("TraceElements/defaultRM", material);
        auto *known = new ReferenceMaterial();
        known->setProperty(QStringLiteral("Name"), QStringLiteral("G_KNOWN"));
        // Only G_KNOWN is registered. With G_UNKNOWN as the default, the run must leave the
        // channels as they are.
        Session().RMs()->addReferenceMaterial(known);
        PlenarWindow window;
        const QList<QSharedPointer<TimeSeriesData>> channels{
            addChannel(QStringLiteral("Cu63"), TimeSeriesData::tsInput, 63),
            addChannel(QStringLiteral("Cu65"), TimeSeriesData::tsInput, 65),
            addChannel(QStringLiteral("Zn66"), TimeSeriesData::tsInput, 66)};
        // Cu63 is left without the property, so the three channels cover absent, empty and already
        // filled.
        channels.at(1)->setProperty("External standard", QString());
        channels.at(2)->setProperty("External standard", QStringLiteral("Other"));
        // Read as the scheme starts, before it gives channels materials of its own.
        QStringList seen;
        RunProbe probe([&] {
            for (const auto &channel : channels) {
                const QVariant value = channel->property("External standard");
                // An absent property and an empty one both turn into an empty string; the marker
                // keeps them apart. With G_KNOWN both are filled in, and "Other" stays in either
                // case.
                seen << (value.isValid() ? value.toString() : QStringLiteral("(none)"));
            }
        });
        processButton(&window)->click();
        QVERIFY(waitForRun(window));
        // Removed before the comparisons, because a failing one returns from the test at once.
        Session().RMs()->removeReferenceMaterial(QStringLiteral("G_KNOWN"));
        QCOMPARE(probe.runs(), 1);
        QCOMPARE(seen, expected);
    }

    // The run replaced the derived channels: the images and the chooser keep the names still there.
    void refreshAfterRun()
    {
        enableSchemes(true, false);
        PlenarWindow window;
        const auto input = addChannel(QStringLiteral("Cu65"), TimeSeriesData::tsInput, 65);
        const auto output = addChannel(QStringLiteral("Out"), TimeSeriesData::tsOutput);
        settle();
        window.imageManager()->setChannels({input, output}, false);
        ChannelsMenu *menu = child<ChannelsComboBox>(&window, "imageChannelsComboBox")->menu();
        menu->selectChannels({QStringLiteral("Cu65"), QStringLiteral("Out")});
        QCOMPARE(menu->channelsString(), QStringLiteral("Cu65;Out"));
        // Created after the setup, so it counts only signals from the click onwards. The check
        // asks for at least one, since other changes may emit it too.
        QSignalSpy invalidated(proxy(&window), &QAbstractItemModel::layoutChanged);
        processButton(&window)->click();
        QVERIFY(waitForRun(window));
        QVERIFY(invalidated.count() >= 1);
        // Out was removed by the run, so it must drop out of the images and the chooser, while the
        // input Cu65 stays selected in both.
        QCOMPARE(window.imageManager()->channelNames(), QStringList{"Cu65"});
        QCOMPARE(menu->channelsString(), QStringLiteral("Cu65"));
    }

    void staleMark_data()
    {
        QTest::addColumn<bool>("autoRun");
        QTest::addColumn<bool>("dragging");
        QTest::addColumn<bool>("runs");
        QTest::newRow("automatic runs on") << true << false << true;
        QTest::newRow("automatic runs off") << false << false << false;
        // Automatic runs are on, but the drag prevents this one and the mark has to stay, unlike a
        // click on the button during a drag, which clears it.
        QTest::newRow("a selection dragged") << true << true << false;
    }

    void staleMark()
    {
        QFETCH(bool, autoRun);
        QFETCH(bool, dragging);
        QFETCH(bool, runs);
        Settings::setAutoRunDataReduction(Settings::instance(), autoRun);
        PlenarWindow window;
        QVERIFY(showWithSelection(window));
        auto *plot = window.findChild<TimeSeriesPlot *>();
        if (dragging) {
            QVERIFY(pressOnSelection(window));
        }
        addChannel(QStringLiteral("Out"), TimeSeriesData::tsOutput);
        emit Session().calibrationModified();
        // Nothing has changed yet right after the signal: the window reacts later, once events are
        // processed.
        QVERIFY(processButton(&window)->toolTip().isEmpty());
        settle();

        QCOMPARE(!hasChannel(QStringLiteral("Out")), runs);
        if (runs) {
            // The run cleared the mark again.
            QCOMPARE(processButton(&window)->toolTip(), kRunTip);
            QVERIFY(sameIcon(processButton(&window)->icon(), Awesome()->icon(QStringLiteral("gear"))));
        } else {
            QCOMPARE(processButton(&window)->toolTip(), kStaleTip);
            const QColor highlight = QApplication::palette().color(QPalette::Highlight);
            QVERIFY(sameIcon(processButton(&window)->icon(),
                             Awesome()->icon(QStringLiteral("gear"), {{QStringLiteral("color"), highlight}})));
            // Makes sure the highlight colour gives visibly different pixels; otherwise the
            // comparison above would pass for an unmarked button too.
            QVERIFY(!sameIcon(processButton(&window)->icon(), Awesome()->icon(QStringLiteral("gear"))));
        }
        if (plot->isEditing())
            QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, plot->rect().center());
        QVERIFY(waitForRun(window));
    }

    void noStaleMarkDuringAReset()
    {
        PlenarWindow window;
        addChannel(QStringLiteral("Out"), TimeSeriesData::tsOutput);
        settle();
        // Delivered while the reset is still going on.
        auto connection = connect(&Session(), &SessionManager::beginSessionReset, this, [] {
            emit Session().calibrationModified();
            // The reaction to the signal is deferred, so events are processed here, inside the
            // reset. Otherwise it would arrive after the reset and the test would check a
            // different case.
            QCoreApplication::processEvents();
        });
        Session().newSession();
        disconnect(connection);
        settle();
        QVERIFY(processButton(&window)->toolTip().isEmpty());
        QVERIFY(!window.runInProgress());
    }

    void runAfterEdit_data()
    {
        QTest::addColumn<QString>("groupName");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("autoRun");
        QTest::addColumn<bool>("runs");
        QTest::newRow("baseline") << "Baseline" << int(SelectionGroup::sgBaseline) << true << true;
        QTest::newRow("baseline, automatic runs off")
            << "Baseline" << int(SelectionGroup::sgBaseline) << false << false;
        QTest::newRow("trace elements' primary material")
            << "G_NIST610" << int(SelectionGroup::sgReferenceMaterial) << true << true;
        QTest::newRow("U-Pb's primary material")
            << "Temora" << int(SelectionGroup::sgReferenceMaterial) << true << true;
        QTest::newRow("another material") << "G_NIST612" << int(SelectionGroup::sgReferenceMaterial) << true << false;
        // The same name as the trace elements' primary material, but as a sample group: the name
        // alone must not start a run.
        QTest::newRow("sample") << "G_NIST610" << int(SelectionGroup::sgSample) << true << false;
        // An empty name tells the test to make no group, so the type given here is not used.
        QTest::newRow("no active selection") << "" << int(SelectionGroup::sgBaseline) << true << false;
    }

    void runAfterEdit()
    {
        QFETCH(QString, groupName);
        QFETCH(int, type);
        QFETCH(bool, autoRun);
        QFETCH(bool, runs);
        // These names are what the rows for the two primary materials match; G_NIST612 matches
        // neither.
        DataProcessor::instance()->traceElements()->setSetting(QStringLiteral("DefaultRefMat"), "G_NIST610");
        DataProcessor::instance()->uPbGeochronology()->setSetting(QStringLiteral("DefaultRefMat"), "Temora");
        PlenarWindow window;
        if (!groupName.isEmpty()) {
            auto group = addGroup(groupName, SelectionGroup::SelectionGroupType(type), {{10, 20}});
            Session().data()->setActiveSelection(group->selections().first());
        }
        settle();
        // Anything the setup started has to end before Out is added, or it could remove the
        // channel and look like a run caused by the edit.
        QVERIFY(waitForRun(window));
        Settings::setAutoRunDataReduction(Settings::instance(), autoRun);
        addChannel(QStringLiteral("Out"), TimeSeriesData::tsOutput);
        emit window.findChild<TimeSeriesPlot *>()->finishedEditing();
        // The run does not start inside the signal but once events are processed, so the channel
        // is still there at this point.
        QVERIFY(hasChannel(QStringLiteral("Out")));
        settle();
        QCOMPARE(!hasChannel(QStringLiteral("Out")), runs);
        QVERIFY(waitForRun(window));
    }

    void useInternalStandardsRuns_data()
    {
        QTest::addColumn<bool>("autoRun");
        QTest::newRow("re-crunch on change") << true;
        QTest::newRow("no re-crunch") << false;
    }

    void useInternalStandardsRuns()
    {
        QFETCH(bool, autoRun);
        Settings::setAutoRunDataReduction(Settings::instance(), autoRun);
        PlenarWindow window;
        addChannel(QStringLiteral("Out"), TimeSeriesData::tsOutput);
        menuEntry(processButton(&window), "Use Internal Standards")->trigger();
        // Checked without processing events first: unlike the run after an edit, this one begins
        // while the menu entry is being triggered.
        QCOMPARE(!hasChannel(QStringLiteral("Out")), autoRun);
        QVERIFY(waitForRun(window));
    }

    // Replaced sessions leave hidden windows behind; only the open window runs the current scheme.
    void hiddenWindowsStartNoRun()
    {
        enableSchemes(true, false);
        Settings::setAutoRunDataReduction(Settings::instance(), true);
        auto current = std::make_unique<PlenarWindow>();
        std::vector<std::unique_ptr<PlenarWindow>> hidden;
        // Each round opens the next window before closing the old one and keeps the closed one
        // alive, so the test ends up with two hidden windows and one open.
        for (int change = 0; change < 2; ++change) {
            Session().newSession();
            settle();
            auto next = std::make_unique<PlenarWindow>();
            current->setProperty("CloseWithoutSaving", true);
            QVERIFY(current->close());
            hidden.push_back(std::move(current));
            current = std::move(next);
        }
        addChannel(QStringLiteral("Cu65"), TimeSeriesData::tsInput, 65);
        RunProbe probe;
        // While the one expected run is held, a start by a hidden window would have to show up as
        // a second count.
        probe.hold();
        emit Session().calibrationModified();
        settle();
        QTRY_COMPARE(probe.runs(), 1);
        // Held in the scheme: every other window had its chance to start.
        QTest::qWait(100);
        probe.release();
        // Comes after the release, because this call blocks the test's thread and a held run would
        // keep it waiting for the probe's timeout.
        QThreadPool::globalInstance()->waitForDone(20000);
        settle();
        QCOMPARE(probe.runs(), 1);
        for (const auto &window : hidden)
            QVERIFY(!window->runInProgress());
    }

    void destructionWaitsForTheRun()
    {
        enableSchemes(true, false);
        std::atomic<bool> ended{false};
        TraceElementsNext *scheme = DataProcessor::instance()->traceElements();
        auto connection = connect(
            scheme, &DataReductionScheme::message, scheme,
            [&ended](const QString &text) {
                if (text == QLatin1String("Starting...")) {
                    QThread::msleep(200);
                    // Set only after the pause of 200 ms on the scheme's thread. A window
                    // destroyed without waiting would be gone well before that, and the check
                    // after the block would find false.
                    ended = true;
                }
            },
            Qt::DirectConnection);
        addChannel(QStringLiteral("Cu65"), TimeSeriesData::tsInput, 65);
        {
            // The inner block ends the window's life while the run is going on; no events are
            // processed between the click and the destructor.
            PlenarWindow window;
            processButton(&window)->click();
            QVERIFY(window.runInProgress());
        }
        // True here means the destructor did not return before the scheme's thread had got past
        // the pause.
        QVERIFY(ended);
        disconnect(connection);
    }
};

MIRELO_TEST(TestWindowRun)
#include "tst_windowrun.moc"
