/*
 * Runs exportData() as a session task, on the calling thread or on a pool thread, and selects the
 * channels, groups and selections it is to write. exportDataAsync() registers the task and resets
 * both flags before the run; an exception ends in failExport(), which reports it and completes the
 * signals. A threaded run hands the object over as its last step, and waitForFinished() takes it
 * over once the future has ended. The lists come from option texts in m_config, split at ';' and
 * matched against names and types.
 */
#include "plugins/abstractexporter.h"

#include "async/guardedrun.h"
#include "async/handover.h"
#include "channels/timeseriesdata.h"
#include "log/log.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>

namespace {

// The entries of an option text; "everything" when the first entry is empty or one is "All".
struct Entries
{
    QStringList entries;
    bool everything = false;
};

Entries entriesOf(const ExportConfig &config, const QString &key, const QString &all)
{
    Entries result;
    // An option that is not set gives an empty text, which splits into one empty entry and so
    // means everything. "Au;" has its empty entry last and selects only Au.
    result.entries = config.options.value(key).toString().split(QLatin1Char(';'));
    result.everything = result.entries.isEmpty() || result.entries.first().isEmpty() || result.entries.contains(all);
    return result;
}

} // namespace

AbstractExporter::AbstractExporter() : QObject(nullptr)
{
    SessionManager &session = Session();
    // With the session as context the lambda runs in the session's thread, so a worker's messages
    // and progress are queued to it.
    connect(this, &AbstractExporter::message, &session,
            [this](QString text) { Session().updateTaskMessage(text, this); });
    connect(this, &AbstractExporter::progress, &session,
            [this](int value) { Session().updateTaskProgress(double(value), this); });
    // Lets a run on the main thread handle pending events at each progress step, so other slots
    // may run inside an emit of progress.
    connect(
        this, &AbstractExporter::progress, this, [] { QCoreApplication::processEvents(); }, Qt::DirectConnection);
    // Direct, so that the flag is set before the emit returns. A queued call from a worker would
    // come too late for failExport(), which reads the flag to decide on a second emit.
    connect(
        this, &AbstractExporter::finished, this, [this] { m_finishedEmitted = true; }, Qt::DirectConnection);
}

AbstractExporter::~AbstractExporter() = default;

QString AbstractExporter::fileName()
{
    return m_fileName;
}

void AbstractExporter::setFileName(QString fileName)
{
    m_fileName = std::move(fileName);
}

ExportConfig AbstractExporter::config()
{
    return m_config;
}

void AbstractExporter::setConfig(ExportConfig config)
{
    m_config = std::move(config);
}

bool AbstractExporter::failed() const
{
    return m_failed;
}

void AbstractExporter::waitForFinished()
{
    m_future.waitForFinished();
    async::takeOver(this);
}

void AbstractExporter::failExport(std::exception_ptr error)
{
    // Set before finished is emitted, so that a slot on finished can already ask failed().
    m_failed = true;
    const QString text = async::describe(error);
    emit message(QStringLiteral("Error: %1").arg(text));
    MiLog().error(
        tr("The %1 export ended with the following error message: %2").arg(property("task_title").toString(), text),
        QDateTime::currentDateTime());
    // An exporter may throw after it has emitted finished; the flag keeps the signal to one per
    // run.
    if (!m_finishedEmitted)
        emit finished();
}

void AbstractExporter::exportDataAsync()
{
    Session().registerTask(this);
    m_failed = false;
    m_finishedEmitted = false;
    const bool threaded = QSettings().value(QStringLiteral("Multithreading/Exporters"), false).toBool();
    if (threaded) {
        m_future = async::runGuarded(
            [this] {
                exportData();
                async::handOver(this);
            },
            [this](std::exception_ptr error) {
                // An exception in exportData() skips the hand-over above, so this path needs its
                // own.
                failExport(error);
                async::handOver(this);
            });
        m_watcher.setFuture(m_future);
        return;
    }
    if (const std::exception_ptr error = async::guarded([this] { exportData(); }))
        failExport(error);
    Session().clearTask(this);
}

QList<QSharedPointer<TimeSeriesData>> AbstractExporter::listOfChannelsToExport()
{
    const QList<QSharedPointer<TimeSeriesData>> all =
        Session().data()->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap());
    // The key and the group words below are translated, so an option matches only when it was
    // stored with the same translations.
    const Entries wanted = entriesOf(m_config, tr("channels"), tr("All"));
    if (wanted.everything)
        return all;

    const bool inputs = wanted.entries.contains(tr("Inputs"));
    const bool intermediates = wanted.entries.contains(tr("Intermediates"));
    const bool outputs = wanted.entries.contains(tr("Outputs"));
    const bool splines = wanted.entries.contains(tr("Splines"));
    QList<QSharedPointer<TimeSeriesData>> result;
    // One test per channel keeps the session's order and adds a channel once, even when both its
    // name and its type match. "Inputs;Fe57" gives the input channels and the channel Fe57.
    for (const QSharedPointer<TimeSeriesData> &channel : all) {
        const TimeSeriesData::TimeSeriesType type = channel->type();
        if (wanted.entries.contains(channel->name()) || (inputs && type == TimeSeriesData::tsInput) ||
            (intermediates && type == TimeSeriesData::tsIntermediate) ||
            (outputs && type == TimeSeriesData::tsOutput) || (splines && type == TimeSeriesData::tsSpline))
            result << channel;
    }
    return result;
}

QList<QSharedPointer<SelectionGroup>> AbstractExporter::listOfGroupsToExport()
{
    const QList<QSharedPointer<SelectionGroup>> all = Session().data()->selectionGroups();
    const Entries wanted = entriesOf(m_config, tr("groups"), tr("All"));
    if (wanted.everything)
        return all;

    const bool samples = wanted.entries.contains(tr("Samples"));
    const bool baselines = wanted.entries.contains(tr("Baselines"));
    const bool materials = wanted.entries.contains(tr("Reference Materials"));
    QList<QSharedPointer<SelectionGroup>> result;
    for (const QSharedPointer<SelectionGroup> &group : all) {
        const SelectionGroup::SelectionGroupType type = group->type();
        if (wanted.entries.contains(group->name()) || (samples && type == SelectionGroup::sgSample) ||
            (baselines && type == SelectionGroup::sgBaseline) ||
            (materials && type == SelectionGroup::sgReferenceMaterial))
            result << group;
    }
    return result;
}

QList<QSharedPointer<Selection>> AbstractExporter::listOfSelectionsToExport()
{
    QList<QSharedPointer<Selection>> result;
    for (const QSharedPointer<SelectionGroup> &group : listOfGroupsToExport())
        result << group->selections();
    return result;
}

QList<QSharedPointer<Selection>> AbstractExporter::sortSelections(QList<SortOption> options)
{
    QList<QSharedPointer<Selection>> selections = listOfSelectionsToExport();
    std::vector<QSharedPointer<Selection>> sorted(selections.begin(), selections.end());
    // Each pass keeps the earlier order among equal keys: {soTime, soName} sorts by name, and
    // selections of the same name by start time.
    for (const SortOption option : qAsConst(options)) {
        if (option == soTime) {
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const auto &a, const auto &b) { return a->startTimestamp() < b->startTimestamp(); });
            continue;
        }
        // The keys are read once per selection, not again in each comparison.
        std::vector<std::pair<QString, QSharedPointer<Selection>>> keyed;
        keyed.reserve(sorted.size());
        for (const QSharedPointer<Selection> &selection : sorted) {
            // Stays empty for a selection without a group, which therefore sorts before the named
            // groups.
            QString key;
            if (option == soName) {
                key = selection->name();
            } else if (const QSharedPointer<SelectionGroup> group = selection->group()) {
                key = group->name();
            }
            keyed.emplace_back(key, selection);
        }
        // Only the names are compared; comparing whole pairs would order equal names by pointer
        // and lose the earlier passes. The comparison is case-sensitive: "B" comes before "a".
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto &a, const auto &b) { return QString::compare(a.first, b.first) < 0; });
        for (std::size_t i = 0; i < keyed.size(); ++i)
            sorted[i] = keyed[i].second;
    }
    return QList<QSharedPointer<Selection>>(sorted.begin(), sorted.end());
}
