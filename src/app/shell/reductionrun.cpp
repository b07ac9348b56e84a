/*
 * Runs the enabled reduction schemes on a pool thread and brings the window up to date around that
 * run. run() checks that nothing else is using the channels, removes the derived ones and starts
 * runSchemes(), which configures and runs trace elements first and U-Pb second. finished() then
 * points the images and the channel menu at the new channel objects. markStale() and
 * selectionEdited() lead back to run() when automatic reduction is switched on.
 */
#include "shell/reductionrun.h"

#include "browser/browsersettings.h"
#include "browser/dataproxymodel.h"
#include "browser/timeseriesplot.h"
#include "channels/timeseriesdata.h"
#include "imaging/imagemanager.h"
#include "log/log.h"
#include "refmat/referencematerialmanager.h"
#include "schemes/dataprocessor.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "shell/iconfont.h"
#include "shell/mpapplication.h"
#include "shell/windowsettings.h"
#include "store/datamanager.h"
#include "traceelementsnext.h"
#include "upbgeochronology.h"
#include "widgets/channelscombobox.h"
#include "widgets/channelsmenu.h"
#include "widgets/guardedcall.h"

#include "ui_plenarwindow.h"

#include <QApplication>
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
    // Registration comes before the settings and the run. The mask setting counts as off when its
    // key has never been stored.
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
    // A name the reference material manager does not know is not written to any channel.
    if (!session.RMs()->referenceMaterialNames().contains(material))
        return;
    for (const QSharedPointer<TimeSeriesData> &channel :
         session.data()->timeSeriesList(TimeSeriesData::tsInput, QVariantMap())) {
        // A missing property and an empty one both count as no standard; a channel that already
        // names one keeps it.
        const QVariant current = channel->property(kExternalStandard);
        if (!current.isValid() || current.toString().isEmpty())
            channel->setProperty(kExternalStandard, material);
    }
}

} // namespace

// The reset flag is kept as a reference, so markStale() reads the window's current value and not
// the one at construction.
ReductionRun::ReductionRun(QObject *window, Ui::PlenarWindow *ui, QFutureWatcher<void> *watcher, DataProxyModel *proxy,
                           ImageManager *images, const bool &sessionResetting)
    : m_window(window), m_ui(ui), m_watcher(watcher), m_proxy(proxy), m_images(images),
      m_sessionResetting(sessionResetting)
{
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
    // The gear goes back to its plain look here, before the next check, so this also happens when
    // that check refuses the run.
    m_ui->processButton->setIcon(gear(QVariantMap()));
    m_ui->processButton->setToolTip(QStringLiteral("Click to run the selected data reduction schemes."));
    if (m_watcher->isRunning() || m_ui->timeSeriesPlot->isEditing()) {
        qDebug("%s", refusedText());
        return;
    }
    DataManager *data = Session().data();
    // The old results are removed on the calling thread before the worker starts, so the schemes
    // never run beside this removal.
    data->removeTimeSeriesByType(TimeSeriesData::tsOutput);
    data->removeTimeSeriesByType(TimeSeriesData::tsIntermediate);
    // Only the window pointer is passed on: the worker uses static methods and does not touch this
    // object.
    QObject *window = m_window;
    m_watcher->setFuture(QtConcurrent::run([window] { runSchemes(window); }));
}

void ReductionRun::runSchemes(QObject *window)
{
    // The window's destructor waits for this run, so the window outlives it.
    QSettings *settings = Settings::instance();
    // The session is asked again before each scheme, because a load or save may have begun after
    // run() made its check or while the first scheme was running.
    if (Settings::TraceElementsEnabled(settings) && !Session().ioInProgress())
        guardedCall(MI_ORIGIN, [] { runTraceElements(); });
    if (Settings::UPbEnabled(settings) && !Session().ioInProgress())
        guardedCall(MI_ORIGIN, [window] { runUPb(window); });
}

void ReductionRun::runTraceElements()
{
    QSettings *settings = Settings::instance();
    TraceElementsNext *scheme = DataProcessor::instance()->traceElements();
    if (!scheme)
        return;
    // The hold lasts until the function returns, so it spans both the settings and the run.
    DataProcessor::RunHold hold(scheme);
    prepare(scheme, QStringLiteral("TraceElements/mask"));
    scheme->setSetting(QStringLiteral("Full-Quant"), Settings::UseIntStds(settings));
    // The standards are filled in before the run, so that the scheme finds them on its input
    // channels.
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
    // prepare() writes "Laser log" as the mask method, which is why the scheme's own value is read
    // before this call and put back after it. A scheme without a value keeps "Laser log".
    prepare(scheme, QStringLiteral("UPb_Geochron/mask"));
    if (maskMethod.isValid())
        scheme->setSetting(QStringLiteral("MaskMethod"), maskMethod);
    // Both crops fall back to 0 when the settings hold no value.
    scheme->setSetting(QStringLiteral("FitStartCrop"),
                       settings->value(QStringLiteral("UPb_Geochron/startCrop"), 0).toDouble());
    scheme->setSetting(QStringLiteral("FitEndCrop"),
                       settings->value(QStringLiteral("UPb_Geochron/endCrop"), 0).toDouble());
    const QString material = scheme->setting(QStringLiteral("ReferenceMaterial")).toString();
    // The chosen material must be one of this session's selection groups. A choice that has no
    // group here is replaced by the default from the settings.
    if (!Session().data()->selectionGroupNames().contains(material))
        scheme->setSetting(QStringLiteral("ReferenceMaterial"),
                           settings->value(QStringLiteral("UPb_Geochron/defaultRM")).toString());
    runPrepared(scheme);
    // Set on the window's thread, where it is read.
    const QVariant downhole = QVariant::fromValue(scheme->downholeMap());
    // The map is captured by value, so the queued call does not depend on the scheme. With the
    // window as context, the call is dropped if the window is destroyed first.
    QMetaObject::invokeMethod(
        window, [window, downhole] { window->setProperty("DownholeData", downhole); }, Qt::QueuedConnection);
}

void ReductionRun::finished()
{
    m_proxy->invalidate();
    // The run replaced the derived channel objects: the images follow the new ones of the same names.
    const QStringList names = m_images->channelNames();
    DataManager *data = Session().data();
    QList<QSharedPointer<TimeSeriesData>> channels;
    QStringList found;
    // A channel that cannot be found may show as a null pointer or as an exception; both leave it
    // out. With images of A and B and a run that made only A, channels and found hold A alone.
    for (const QString &name : names) {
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
    // All the old names are deselected before the found ones are selected, so a channel that is
    // gone does not stay ticked. In the example of A and B, both are cleared and A is ticked
    // again.
    menu->deselectChannels(names);
    menu->selectChannels(found);
}

void ReductionRun::markStale()
{
    // While the session is being reset, changes to selections are not edits by the user and must
    // neither mark the results nor start a run.
    if (m_sessionResetting)
        return;
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    m_ui->processButton->setIcon(gear(QVariantMap{{QStringLiteral("color"), highlight}}));
    m_ui->processButton->setToolTip(QStringLiteral(
        "Selections contributing to your calibration have been modified. Please re-run the data reduction schemes."));
    // During a drag the mark stays and no run starts. Otherwise run() puts the plain gear back
    // itself.
    if (Settings::AutoRunDataReduction(Settings::instance()) && !m_ui->timeSeriesPlot->isEditing())
        run();
}

void ReductionRun::selectionEdited()
{
    if (!Settings::AutoRunDataReduction(Settings::instance()))
        return;
    const QSharedPointer<Selection> selection = Session().data()->activeSelection();
    // With no active selection the group is null, and the next check ends the method.
    const QSharedPointer<SelectionGroup> group = selection ? selection->group() : QSharedPointer<SelectionGroup>();
    if (!group || group->type() == SelectionGroup::sgSample)
        return;
    const DataProcessor *schemes = DataProcessor::instance();
    QStringList defaults;
    // The casts give both pointers the common base type that the list needs; a scheme that does
    // not exist is passed over.
    for (const DataReductionScheme *scheme : {static_cast<DataReductionScheme *>(schemes->traceElements()),
                                              static_cast<DataReductionScheme *>(schemes->uPbGeochronology())})
        if (scheme)
            defaults << scheme->setting(QStringLiteral("DefaultRefMat")).toString();
    // A baseline edit starts a run whatever the group is called. Another group counts only if its
    // name is the "DefaultRefMat" of one of the schemes.
    if (group->type() == SelectionGroup::sgBaseline || defaults.contains(group->name()))
        run();
}
