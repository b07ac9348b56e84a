/*
 * Runs the chosen reduction schemes on a worker thread and brings their outcome back to the
 * window. run() picks the schemes, clears the derived channels and starts runSchemes, which takes
 * trace elements before U-Pb and puts each result in a shared Record. finished() belongs after the
 * end of that future: it reports, removes what failed schemes created and ties the images to the
 * new channels. markStale and selectionEdited can start a run themselves when automatic running is
 * on. A watcher that is still running keeps a second run out.
 */
#include "window/reductionrun.h"

#include "base/defaultmaterials.h"
#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "browser/browsersettings.h"
#include "browser/dataproxymodel.h"
#include "browser/timeseriesplot.h"
#include "channels/timeseriesdata.h"
#include "imaging/imagemanager.h"
#include "log/log.h"
#include "refmat/referencematerialmanager.h"
#include "results/resultsmanager.h"
#include "schemes/dataprocessor.h"
#include "schemes/runoutcomes.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "traceelementsnext.h"
#include "upbgeochronology.h"
#include "widgets/channelscombobox.h"
#include "widgets/channelsmenu.h"
#include "widgets/guardedcall.h"
#include "window/materialoffer.h"
#include "window/runbanner.h"
#include "window/runstatus.h"
#include "window/schemechoice.h"
#include "window/windowsettings.h"

#include "ui_plenarwindow.h"

#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>
#include <QtConcurrent>
#include <QtDebug>

namespace {

const char *const kExternalStandard = "External standard";

QIcon gear(const QVariantMap &options)
{
    return Awesome()->icon(QStringLiteral("gear"), options);
}

// The scheme as a task of the session, with the mask rule of the setting maskKey and the laser log's mask.
void prepare(DataReductionScheme *scheme, const QString &maskKey)
{
    Session().registerTask(scheme);
    scheme->setSetting(QStringLiteral("MaskResults"), Settings::instance()->value(maskKey, false).toBool());
    scheme->setSetting(QStringLiteral("MaskMethod"), QStringLiteral("Laser log"));
}

// As a press-of-the-button run: the scheme completes every stage by itself.
void runPrepared(DataReductionScheme *scheme)
{
    scheme->setPTAction(true);
    qDebug() << scheme->settings();
    scheme->runDRS();
}

// Input channels without an external standard get the default one, when it names a known material.
void giveDefaultStandard(const QString &material)
{
    SessionManager &session = Session();
    if (!session.RMs()->referenceMaterialNames().contains(material))
        return;
    for (const QSharedPointer<TimeSeriesData> &channel :
         session.data()->timeSeriesList(TimeSeriesData::tsInput, QVariantMap())) {
        const QVariant current = channel->property(kExternalStandard);
        if (!current.isValid() || current.toString().isEmpty())
            channel->setProperty(kExternalStandard, material);
    }
}

// runOne takes this list before and after a scheme to tell which channels the scheme made.
QStringList derivedChannelNames()
{
    return Session().data()->channelList(TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput, QString());
}

} // namespace

ReductionRun::ReductionRun(QObject *window, Ui::PlenarWindow *ui, QFutureWatcher<void> *watcher, DataProxyModel *proxy,
                           ImageManager *images, const bool &sessionResetting)
    : m_window(window), m_ui(ui), m_watcher(watcher), m_proxy(proxy), m_images(images),
      m_sessionResetting(sessionResetting)
{
    m_banner = new RunBanner(m_ui->dataTab);
    m_ui->verticalLayout_2->insertWidget(1, m_banner);
    // Without a main window there is no status bar, so the status widget becomes a child of the
    // data tab.
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        m_status = new RunStatus(main);
        main->statusBar()->addPermanentWidget(m_status);
    } else {
        m_status = new RunStatus(m_ui->dataTab);
    }
    // A local copy lets the lambda hold the widget and not this object; as the widget is also the
    // context, the connection ends with it.
    RunStatus *status = m_status;
    // The session reports task changes on this thread: followed at once, each step is shown before
    // the run's end, which may already be queued behind the reports of a fast run.
    QObject::connect(&Session(), &SessionManager::taskChanged, m_status,
                     [status](QObject *task) { guardedCall(MI_ORIGIN, [&] { status->follow(task); }); });
}

ReductionRun::~ReductionRun() = default;

// Until this is called m_choice is empty, and run() takes the two schemes from the settings
// instead of from a plan.
void ReductionRun::attachProcessMenu(const DataTab::ProcessActions &actions)
{
    m_choice = std::make_unique<SchemeChoice>(m_ui->processButton->menu(), actions.traceElements, actions.uPb);
}

const char *ReductionRun::refusedText()
{
    return "Did not run the data reduction schemes because they already are running!";
}

void ReductionRun::run()
{
    if (m_closed)
        return;
    // A load or save restores or writes the channels that a run would remove.
    if (Session().ioInProgress()) {
        qDebug("%s", refusedText());
        return;
    }
    // Takes back the highlight and the tooltip that markStale sets.
    m_ui->processButton->setIcon(gear(QVariantMap()));
    m_ui->processButton->setToolTip(QStringLiteral("Click to run the selected data reduction schemes."));
    // An edit in progress in the time series plot refuses the start just as a run in progress
    // does.
    if (m_watcher->isRunning() || m_ui->timeSeriesPlot->isEditing()) {
        qDebug("%s", refusedText());
        return;
    }
    QWidget *parent = qobject_cast<QWidget *>(m_window);
    MaterialOffer::offer(parent);
    // Shared between the worker, which fills it, and m_record, from which report() reads it after
    // the end; it lives until the last of them lets go.
    auto record = std::make_shared<Record>();
    if (m_choice) {
        const SchemeChoice::Plan plan = m_choice->plan();
        record->traceElements = plan.traceElements;
        record->uPb = plan.uPb;
        DataProcessor *schemes = DataProcessor::instance();
        // A reason for skipping is recorded now, on the calling thread; runOne later records
        // finished or failed for the schemes that do run.
        if (!plan.traceElementsSkipped.isEmpty() && schemes->traceElements())
            RunOutcomes::record(schemes->traceElements()->drsName(), RunOutcomes::State::Skipped,
                                plan.traceElementsSkipped);
        if (!plan.uPbSkipped.isEmpty() && schemes->uPbGeochronology())
            RunOutcomes::record(schemes->uPbGeochronology()->drsName(), RunOutcomes::State::Skipped, plan.uPbSkipped);
    } else {
        QSettings *settings = Settings::instance();
        record->traceElements = Settings::TraceElementsEnabled(settings);
        record->uPb = Settings::UPbEnabled(settings);
    }
    m_banner->hide();
    DataManager *data = Session().data();
    // Old results go before the worker starts. If they stayed, their names would be in the list
    // runOne takes beforehand, and channels made anew under those names would not count as
    // created. This comes before the check for a chosen scheme, so a run with none ticked clears
    // them as well.
    data->removeTimeSeriesByType(TimeSeriesData::tsOutput);
    data->removeTimeSeriesByType(TimeSeriesData::tsIntermediate);
    if (!record->traceElements && !record->uPb) {
        m_status->finish(QObject::tr("No scheme chosen: tick one in the Process menu"));
        return;
    }
    QObject *window = m_window;
    // Set only when a run really starts; report() takes an empty m_record to mean that there is
    // nothing to tell.
    m_record = record;
    m_clock.start();
    QHash<QString, QString> titles;
    DataProcessor *schemes = DataProcessor::instance();
    if (schemes->traceElements())
        titles.insert(schemes->traceElements()->drsName(), QObject::tr("Trace Elements"));
    if (schemes->uPbGeochronology())
        titles.insert(schemes->uPbGeochronology()->drsName(), QObject::tr("U-Pb Geochronology"));
    m_status->start(titles);
    // The lambda captures the window and the record but not this object, so the worker touches
    // none of its members, such as the banner, the status or the clock.
    m_watcher->setFuture(QtConcurrent::run([window, record] { runSchemes(window, record); }));
}

void ReductionRun::runSchemes(QObject *window, const std::shared_ptr<Record> &record)
{
    // The window's destructor waits for this run, so the window outlives it.
    DataProcessor *schemes = DataProcessor::instance();
    // The session's load and save state is asked again before each scheme, because one may have
    // begun since run() checked or during the first scheme. A scheme passed over for this leaves
    // no entry in the record, so report() does not mention it.
    if (record->traceElements && !Session().ioInProgress() && schemes->traceElements())
        record->schemes << runOne(schemes->traceElements(), QObject::tr("Trace Elements"), [] { runTraceElements(); });
    if (record->uPb && !Session().ioInProgress() && schemes->uPbGeochronology())
        record->schemes << runOne(schemes->uPbGeochronology(), QObject::tr("U-Pb Geochronology"),
                                  [window] { runUPb(window); });
}

// Turns three signs of failure into one verdict: a message that starts with "Error: ", an
// exception out of body, and finishedSuccessfully() being false at the end. An exception from body
// goes no further than this, so a failing first scheme does not keep the second from running.
ReductionRun::SchemeRun ReductionRun::runOne(DataReductionScheme *scheme, const QString &title,
                                             const std::function<void()> &body)
{
    SchemeRun run;
    run.name = scheme->drsName();
    run.title = title;
    const QStringList before = derivedChannelNames();
    // The scheme's own report of a failure, heard on this thread.
    QString reported;
    QStringList warnings;
    // There is no context object, so the lambda runs directly on the thread that emits. The
    // prefixes are 7 and 9 characters long: "Error: no baseline" is kept as "no baseline". A later
    // error replaces an earlier one, while warnings add up.
    const QMetaObject::Connection heard =
        QObject::connect(scheme, &DataReductionScheme::message, [&reported, &warnings](const QString &text) {
            if (text.startsWith(QLatin1String("Error: ")))
                reported = text.mid(7);
            else if (text.startsWith(QLatin1String("Warning: ")))
                warnings << text.mid(9);
        });
    try {
        body();
    } catch (const std::exception &e) {
        // The exception's text takes the place of an error the scheme reported before it.
        reported = QString::fromUtf8(e.what());
        MiLog().errorWithOrigin(reported, MI_ORIGIN);
    } catch (...) {
        reported = QStringLiteral("unknown error");
        MiLog().errorWithOrigin(reported, MI_ORIGIN);
    }
    // The lambda refers to local variables, so the connection has to end before this function
    // returns; both handlers above lead here.
    QObject::disconnect(heard);
    // A reported error counts as failure even when the scheme says it finished. Silence with
    // finishedSuccessfully() false also fails, with the general text as its error.
    run.failed = !reported.isEmpty() || !scheme->finishedSuccessfully();
    run.error = reported.isEmpty() && run.failed ? QStringLiteral("the scheme did not finish") : reported;
    run.warnings = warnings;
    // With A there before and A, B, C after, created is B and C. For the second scheme the first
    // one's channels are already in before, so its failure does not cost the first one's results.
    for (const QString &name : derivedChannelNames())
        if (!before.contains(name))
            run.created << name;
    RunOutcomes::record(run.name, run.failed ? RunOutcomes::State::Failed : RunOutcomes::State::Finished, run.error);
    return run;
}

void ReductionRun::runTraceElements()
{
    QSettings *settings = Settings::instance();
    TraceElementsNext *scheme = DataProcessor::instance()->traceElements();
    if (!scheme)
        return;
    DataProcessor::RunHold hold(scheme);
    prepare(scheme, QStringLiteral("TraceElements/mask"));
    scheme->setSetting(QStringLiteral("Full-Quant"), Settings::UseIntStds(settings));
    // Settings and standards have to be in place by now, since runPrepared starts the scheme right
    // away.
    giveDefaultStandard(settings->value(QStringLiteral("TraceElements/defaultRM")).toString());
    runPrepared(scheme);
}

void ReductionRun::runUPb(QObject *window)
{
    QSettings *settings = Settings::instance();
    UPbGeochronology *scheme = DataProcessor::instance()->uPbGeochronology();
    if (!scheme)
        return;
    DataProcessor::RunHold hold(scheme);
    // The mask method is the scheme's own (its settings panel sets it; without a laser log the scheme
    // takes the cutoff on its index channel).
    const QVariant maskMethod = scheme->setting(QStringLiteral("MaskMethod"));
    prepare(scheme, QStringLiteral("UPb_Geochron/mask"));
    // prepare() has just written "Laser log" over this setting, hence the value read before it is
    // put back. A scheme that had none keeps "Laser log".
    if (maskMethod.isValid())
        scheme->setSetting(QStringLiteral("MaskMethod"), maskMethod);
    scheme->setSetting(QStringLiteral("FitStartCrop"),
                       settings->value(QStringLiteral("UPb_Geochron/startCrop"), 0).toDouble());
    scheme->setSetting(QStringLiteral("FitEndCrop"),
                       settings->value(QStringLiteral("UPb_Geochron/endCrop"), 0).toDouble());
    const QString material = scheme->setting(QStringLiteral("ReferenceMaterial")).toString();
    // The scheme's material stays only while the session has a selection group of that name;
    // otherwise the default from the settings takes its place.
    if (!Session().data()->selectionGroupNames().contains(material))
        scheme->setSetting(QStringLiteral("ReferenceMaterial"), Settings::DefaultUPbRM(settings));
    runPrepared(scheme);
    // After a failed run the window keeps the downhole data it had.
    if (!scheme->finishedSuccessfully())
        return;
    // Set on the window's thread, where it is read.
    const QVariant downhole = QVariant::fromValue(scheme->downholeMap());
    QMetaObject::invokeMethod(
        window, [window, downhole] { window->setProperty("DownholeData", downhole); }, Qt::QueuedConnection);
}

void ReductionRun::finished()
{
    // Comes first because it removes the channels of failed schemes; the lookup by name below then
    // finds just those that remain.
    report();
    m_proxy->invalidate();
    // The run replaced the derived channel objects: the images follow the new ones of the same names.
    const QStringList names = m_images->channelNames();
    DataManager *data = Session().data();
    QList<QSharedPointer<TimeSeriesData>> channels;
    QStringList found;
    for (const QString &name : names) {
        // A null channel and an exception end alike: the name is not added to found. If the images
        // showed A and B and B is gone, they get A alone.
        try {
            if (QSharedPointer<TimeSeriesData> channel = data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes)) {
                channels << channel;
                found << name;
            }
        } catch (const std::exception &) {
            // Gone with the run: dropped from the images.
        }
    }
    m_images->setChannels(channels, true);
    ChannelsMenu *menu = m_ui->imageChannelsComboBox->menu();
    // All the former names are deselected before the found ones are selected, so a channel that is
    // gone does not stay ticked.
    menu->deselectChannels(names);
    menu->selectChannels(found);
}

void ReductionRun::report()
{
    // Moving it out empties m_record, so a second call without a new run in between returns at
    // once.
    const std::shared_ptr<Record> record = std::move(m_record);
    if (!record)
        return;
    DataManager *data = Session().data();
    QStringList failures, warnings;
    for (const SchemeRun &scheme : record->schemes) {
        for (const QString &warning : scheme.warnings)
            warnings << QObject::tr("%1: %2").arg(scheme.title, warning);
        if (!scheme.failed)
            continue;
        failures << QObject::tr("%1 failed: %2").arg(scheme.title, scheme.error);
        // Nothing a failed scheme left half made may look final.
        for (const QString &name : scheme.created) {
            // Caught for each channel, so one that cannot be removed is logged and the rest are
            // still dealt with.
            try {
                if (data->timeSeriesExists(name, TimeSeriesData::AllTimeSeriesTypes))
                    data->removeTimeSeries(data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes));
            } catch (const std::exception &e) {
                MiLog().warningWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
            }
            // Reached whether or not the channel was there or could be removed, so its results are
            // pruned in each case.
            Session().results()->pruneChannel(name);
        }
    }
    // Milliseconds to seconds, shown with one decimal: 2340 gives "2.3".
    const double seconds = double(m_clock.elapsed()) / 1000.0;
    if (failures.isEmpty()) {
        m_status->finish(QObject::tr("Finished in %1 s").arg(seconds, 0, 'f', 1));
        // Warnings alone do not make a run fail: the status says finished while the banner lists
        // them.
        if (!warnings.isEmpty())
            m_banner->showError(warnings.join(QLatin1Char('\n')));
        return;
    }
    m_status->finish(QObject::tr("Failed after %1 s").arg(seconds, 0, 'f', 1));
    // Failures come before warnings, one to a line.
    m_banner->showError((failures + warnings).join(QLatin1Char('\n')));
}

void ReductionRun::markStale()
{
    // During a session reset nothing is highlighted and no automatic run starts.
    if (m_sessionResetting)
        return;
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    m_ui->processButton->setIcon(gear(QVariantMap{{QStringLiteral("color"), highlight}}));
    m_ui->processButton->setToolTip(QStringLiteral(
        "Selections contributing to your calibration have been modified. Please re-run the data reduction schemes."));
    // With automatic running off, or while the plot is being edited, the highlight stays as the
    // only sign. Otherwise run() follows at once and takes the highlight off again when it gets
    // past its first checks.
    if (Settings::AutoRunDataReduction(Settings::instance()) && !m_ui->timeSeriesPlot->isEditing())
        run();
}

// Starts an automatic run only for an edit that bears on calibration. Sample groups never do, a
// baseline group does, and another group does when its name is a scheme's DefaultRefMat: with
// "RM1" set there, an edit in group "RM1" runs and one in "RM2" does not.
void ReductionRun::selectionEdited()
{
    if (!Settings::AutoRunDataReduction(Settings::instance()))
        return;
    const QSharedPointer<Selection> selection = Session().data()->activeSelection();
    // With no active selection the group is null and the check below returns.
    const QSharedPointer<SelectionGroup> group = selection ? selection->group() : QSharedPointer<SelectionGroup>();
    if (!group || group->type() == SelectionGroup::sgSample)
        return;
    const DataProcessor *schemes = DataProcessor::instance();
    QStringList defaults;
    // The casts give both pointers one type, which the braced list needs. Either may be null and
    // is then passed over.
    for (const DataReductionScheme *scheme : {static_cast<DataReductionScheme *>(schemes->traceElements()),
                                              static_cast<DataReductionScheme *>(schemes->uPbGeochronology())})
        if (scheme)
            defaults << scheme->setting(QStringLiteral("DefaultRefMat")).toString();
    if (group->type() == SelectionGroup::sgBaseline || defaults.contains(group->name()))
        run();
}
