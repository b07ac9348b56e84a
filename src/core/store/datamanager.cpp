/*
 * Keeps the session's state in memory: channel lists by type, selection groups, the active group
 * and selection, imported file and sample records, the index time and the total beam. Mass spec
 * blocks enter through addRawDataToInputData, which joins them to channels by name, machine and
 * mass; calculateTotalBeam then sums the inputs on the index time. The lists are guarded by the
 * mutexes in m_locks, and the session's data mutex is taken before them where both are needed.
 * These mutexes are not recursive, so locks are released before signals go out or a method that
 * locks again is called.
 */
#include "store/datamanager.h"

#include "channels/columnbounds.h"
#include "channels/timeseriessums.h"
#include "helpers/detachedcopy.h"
#include "log/log.h"
#include "results/resultsmanager.h"
#include "selections/selectioncycles.h"
#include "session/sessionmanager.h"
#include "store/dataintake.h"
#include "store/internalstandardtable.h"
#include "store/laserlogreader.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QMetaEnum>
#include <QPointer>
#include <QSet>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// The stored value may be a number or text, so the variant is converted to the enum. The fallback
// applies when the key is missing; a stored value that cannot be converted gives the enum value 0
// instead.
TimeSeriesData::StatsMethod storedStatsMethod(const QString &key, TimeSeriesData::StatsMethod fallback)
{
    QVariant value = QSettings().value(key, int(fallback));
    const int id = qMetaTypeId<TimeSeriesData::StatsMethod>();
    if (!value.convert(id))
        return TimeSeriesData::StatsMethod(0);
    return value.value<TimeSeriesData::StatsMethod>();
}

// A value without a key in the enum gives an empty name.
QString statsMethodKey(TimeSeriesData::StatsMethod method)
{
    return QString::fromLatin1(QMetaEnum::fromType<TimeSeriesData::StatsMethod>().valueToKey(method));
}

} // namespace

// Both columns start empty rather than null, so calculateTotalBeam and setIndexTime can
// dereference them before data has been loaded.
DataManager::DataManager(QObject *parent)
    : QObject(parent), m_indexTime(ColumnPtr::create()), m_totalBeam(ColumnPtr::create())
{
    // The file signals carry this pointer type, and a queued connection to another thread can
    // deliver it only when the type is registered.
    qRegisterMetaType<QSharedPointer<MireloImportedFile>>();
    m_normalStatsMethod =
        storedStatsMethod(QStringLiteral("Stats/NormalDefault"), TimeSeriesData::smMean3SDOutlierRejection);
    m_baselineStatsMethod =
        storedStatsMethod(QStringLiteral("Stats/BaselineDefault"), TimeSeriesData::smMeanNoOutlierRejection);
}

DataManager::~DataManager()
{
    // The groups are moved out under the locks and unwired after them, because unwireGroups takes
    // the group list lock itself. Since m_groups is empty by then, unwireGroups treats each moved
    // group as gone and cuts its links.
    QList<QSharedPointer<SelectionGroup>> groups;
    for (int i = InputLock; i <= ImportedSamplesLock; ++i)
        m_locks[i].lock();
    for (int i = 0; i < 5; ++i)
        m_channels[i].clear();
    groups.swap(m_groups);
    for (int i = InputLock; i <= ImportedSamplesLock; ++i)
        m_locks[i].unlock();
    unwireGroups(groups);
}

TimeSeriesData::StatsMethod DataManager::baselineStatsMethod() const
{
    return m_baselineStatsMethod;
}

TimeSeriesData::StatsMethod DataManager::normalStatsMethod() const
{
    return m_normalStatsMethod;
}

// Changes the method for this store without writing it to QSettings, and reset() puts the built-in
// default back. The same holds for setNormalStatsMethod.
void DataManager::setBaselineStatsMethod(TimeSeriesData::StatsMethod method)
{
    m_baselineStatsMethod = method;
    MiLog().information(tr("Baseline stats method set to \"%1\".").arg(statsMethodKey(method)));
}

void DataManager::setNormalStatsMethod(TimeSeriesData::StatsMethod method)
{
    m_normalStatsMethod = method;
    MiLog().information(tr("Normal stats method set to \"%1\".").arg(statsMethodKey(method)));
}

namespace {

// Compares names exactly, case included, and skips null groups. The caller passes either m_groups
// under its lock or a copy, as no lock is taken here.
bool groupNameTaken(const QList<QSharedPointer<SelectionGroup>> &groups, const QString &name)
{
    return std::any_of(groups.cbegin(), groups.cend(),
                       [&name](const QSharedPointer<SelectionGroup> &g) { return g && g->name() == name; });
}

// Position i ties a type to m_channels[i] and m_locks[i]. findTimeSeries derives the type as 1 <<
// i instead of reading this table, so the order here and the flag values must stay in step.
const TimeSeriesData::TimeSeriesType kTypes[5] = {TimeSeriesData::tsInput, TimeSeriesData::tsIntermediate,
                                                  TimeSeriesData::tsOutput, TimeSeriesData::tsSpline,
                                                  TimeSeriesData::tsTemp};

// The noreturn mark lets a function with a result end in fail() without a return statement, as
// timeSeriesByElement does.
[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toLocal8Bit().toStdString());
}

// A group leaving the store gives up its selections and cuts their links, or none of them is ever freed.
void releaseSelections(const QSharedPointer<SelectionGroup> &group)
{
    // The links are cut while the group still lists its selections; after clearSelections there
    // would be no list left to walk.
    cutSelectionCycles(group.data(), group->selections());
    group->clearSelections();
}

} // namespace

// Makes a group and lists it under a name not yet in use, else throws std::runtime_error. The
// signals go out last, so a receiver finds the group both listed and wired.
QSharedPointer<SelectionGroup> DataManager::createSelectionGroup(const QString &name,
                                                                 SelectionGroup::SelectionGroupType type)
{
    auto group = QSharedPointer<SelectionGroup>::create(this, name, type);
    // A QObject can be moved only from the thread it lives in, which is this one right after
    // creation. The move lets the group live in the session's thread even when a worker creates
    // it.
    group->moveToThread(Session().thread());
    {
        // The check and the append share one lock; with two separate locks, two threads could both
        // find the name free and both add it.
        std::lock_guard<std::mutex> locker(m_locks[GroupListLock]);
        if (groupNameTaken(m_groups, name))
            throw std::runtime_error(
                tr("[DataManager::createSelectionGroup] a group named %1 already exists").arg(name).toStdString());
        m_groups.append(group);
    }
    wireGroup(group, true);
    Q_EMIT selectionGroupsChanged();
    Q_EMIT selectionGroupCreated(group);
    return group;
}

// Lists a group made elsewhere. A null group and a blank name are refused with the same error, a
// taken name with another. With emitSignals false the caller announces the group itself, as read()
// does once the group has its content.
void DataManager::addSelectionGroup(QSharedPointer<SelectionGroup> group, bool emitSignals)
{
    const QString name = group ? group->name() : QString();
    if (name.isEmpty())
        throw std::runtime_error(tr("[DataManager] selection group name cannot be blank").toStdString());
    {
        std::lock_guard<std::mutex> locker(m_locks[GroupListLock]);
        if (groupNameTaken(m_groups, name))
            throw std::runtime_error(
                tr("[DataManager] selection group named %1 already exists").arg(name).toStdString());
        m_groups.append(group);
    }
    wireGroup(group, false);
    if (emitSignals) {
        Q_EMIT selectionGroupsChanged();
        Q_EMIT selectionGroupCreated(group);
    }
}

// Forwards the group's signals as the store's own and records the connections, so unwireGroups can
// undo exactly these. The flag created changes just how splineChanged leads to
// selectionGroupChanged.
void DataManager::wireGroup(const QSharedPointer<SelectionGroup> &group, bool created)
{
    SelectionGroup *g = group.data();
    // Weak references: a forwarder owned by the group must not keep the group alive.
    const QWeakPointer<SelectionGroup> weak = group;
    // The direct connections below have the group, not the store, as their context, so they are
    // not cut when the store is destroyed. The QPointer turns null then and the forwarder does
    // nothing.
    const QPointer<DataManager> self(this);
    const auto changed = [self, weak] {
        const QSharedPointer<SelectionGroup> strong = weak.toStrongRef();
        if (self && strong)
            Q_EMIT self->selectionGroupChanged(strong);
    };
    QList<QMetaObject::Connection> wiring;
    wiring << connect(g, &SelectionGroup::selectionsChanged, this, &DataManager::selectionsChanged);
    wiring << connect(g, &SelectionGroup::selectionChanged, this, &DataManager::selectionChanged);
    wiring << connect(g, &SelectionGroup::selectionPropertiesChanged, this, &DataManager::selectionPropertiesChanged);
    wiring << connect(g, &SelectionGroup::changed, this, &DataManager::selectionGroupsChanged);
    // A direct connection runs in the thread that emits, so selectionGroupChanged has been sent
    // before the group's emit returns. The line above forwards the same signal with the default
    // connection type, which is queued when the emitter runs in another thread than the store.
    wiring << connect(g, &SelectionGroup::changed, g, changed, Qt::DirectConnection);
    wiring << connect(g, &SelectionGroup::splineChanged, this, &DataManager::selectionGroupsChanged);
    // For a group made by createSelectionGroup the store is the context, so a splineChanged from
    // another thread is queued to the store's thread. For an added group the forwarder runs at
    // once in the emitting thread.
    if (created)
        wiring << connect(g, &SelectionGroup::splineChanged, this, changed);
    else
        wiring << connect(g, &SelectionGroup::splineChanged, g, changed, Qt::DirectConnection);
    // The group's signal carries just the selections; the lambda adds the group. If the group is
    // gone when a queued call arrives, nothing is sent.
    wiring << connect(g, &SelectionGroup::selectionsCreated, this, [this, weak](QList<QSharedPointer<Selection>> list) {
        if (const QSharedPointer<SelectionGroup> strong = weak.toStrongRef())
            Q_EMIT selectionsCreated(strong, list);
    });
    wiring << connect(g, &SelectionGroup::selectionsDeleted, this, [this, weak](QList<QSharedPointer<Selection>> list) {
        if (const QSharedPointer<SelectionGroup> strong = weak.toStrongRef())
            Q_EMIT selectionsDeleted(strong, list);
    });
    // The key is the raw pointer, so the entry has to be taken out while the group still exists. A
    // leftover entry would be picked up by a later group at the same address.
    std::lock_guard<std::mutex> locker(m_locks[GroupListLock]);
    m_groupWiring[g] += wiring;
}

// Groups that are no longer listed are disconnected and their reference cycles cut, so they are
// freed once nobody else holds them.
void DataManager::unwireGroups(const QList<QSharedPointer<SelectionGroup>> &groups)
{
    QList<QMetaObject::Connection> wiring;
    QList<QSharedPointer<SelectionGroup>> gone;
    {
        std::lock_guard<std::mutex> locker(m_locks[GroupListLock]);
        for (const QSharedPointer<SelectionGroup> &group : groups) {
            // A group that is still listed keeps its connections and selections, so callers must
            // take a group out of m_groups before they pass it here.
            if (!group || m_groups.contains(group))
                continue;
            wiring += m_groupWiring.take(group.data());
            gone.append(group);
        }
    }
    // Disconnected before the selections are released, so whatever the group emits while it is
    // being emptied is no longer forwarded. Both loops run without the list lock, because that
    // code may call back into the store.
    for (const QMetaObject::Connection &connection : qAsConst(wiring))
        disconnect(connection);
    for (const QSharedPointer<SelectionGroup> &group : qAsConst(gone))
        releaseSelections(group);
}

// Takes the group out in a fixed order: active group, list, wiring, signals. A group that is not
// listed is still unwired and announced as deleted.
void DataManager::removeSelectionGroup(QSharedPointer<SelectionGroup> group)
{
    bool wasActive = false;
    {
        std::lock_guard<std::mutex> lock(m_activeLock);
        if (group == m_activeSelectionGroup) {
            m_activeSelectionGroup.reset();
            wasActive = true;
        }
    }
    if (wasActive)
        Q_EMIT activeSelectionGroupChanged();
    {
        std::lock_guard<std::mutex> locker(m_locks[GroupListLock]);
        const int index = m_groups.indexOf(group);
        if (index >= 0)
            m_groups.removeAt(index);
    }
    // This has to follow the removal above, as unwireGroups passes over groups that are still
    // listed.
    unwireGroups({group});
    Q_EMIT selectionGroupsChanged();
    Q_EMIT selectionGroupDeleted(group);
}

// Gives the first group with exactly this name and throws std::runtime_error when there is none.
// It walks a copy of the list, so no lock is held while names are compared.
QSharedPointer<SelectionGroup> DataManager::selectionGroup(const QString &name) const
{
    for (const QSharedPointer<SelectionGroup> &g : selectionGroups()) {
        if (!g) {
            qDebug() << "WARNING: null selection group encountered!";
            continue;
        }
        if (g->name() == name)
            return g;
    }
    throw std::runtime_error(
        tr("[DataManager::selectionGroup] requested group '%1' doesn't exist").arg(name).toStdString());
}

QStringList DataManager::selectionGroupNames() const
{
    QStringList names;
    // A null group gives an empty name, which keeps the names at the same positions as the groups
    // in the list.
    for (const QSharedPointer<SelectionGroup> &g : selectionGroups())
        names << (g ? g->name() : QString());
    return names;
}

bool DataManager::containsSelectionGroup(QSharedPointer<SelectionGroup> group) const
{
    return selectionGroups().contains(group);
}

bool DataManager::isSelectionGroup(const QString &name) const
{
    return groupNameTaken(selectionGroups(), name);
}

// Baseline groups rank by their place in the list; null means that there is none, which is what
// haveBaselineGroup tests.
QSharedPointer<SelectionGroup> DataManager::firstBaselineGroup() const
{
    for (const QSharedPointer<SelectionGroup> &g : selectionGroups())
        if (g && g->type() == SelectionGroup::sgBaseline)
            return g;
    return QSharedPointer<SelectionGroup>();
}

bool DataManager::haveBaselineGroup() const
{
    return !firstBaselineGroup().isNull();
}

// Gives a copy, so the caller can loop over it while other threads add or remove groups. The
// groups themselves are shared, not copied.
QList<QSharedPointer<SelectionGroup>> DataManager::selectionGroups() const
{
    std::lock_guard<std::mutex> locker(m_locks[GroupListLock]);
    return detachedCopy(m_groups);
}

QList<QSharedPointer<SelectionGroup>> DataManager::selectionGroups(SelectionGroup::SelectionGroupTypes types) const
{
    QList<QSharedPointer<SelectionGroup>> out;
    for (const QSharedPointer<SelectionGroup> &g : selectionGroups())
        if (g && types.testFlag(g->type()))
            out.append(g);
    return out;
}

// Marks the selections with a status and a message and returns the worst status met; no groups
// given means those of the store. A selection is compared with the others of its own group first,
// then its number of points in the total beam is judged. Linked selections are not judged, though
// others are still compared with them.
Selection::SelectionErrorStatus DataManager::checkSelections(QList<QSharedPointer<SelectionGroup>> groups) const
{
    if (groups.isEmpty())
        groups = selectionGroups();
    const QString stampFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
    Selection::SelectionErrorStatus worst = Selection::sesOK;
    // Fetched at the first selection that needs it and then reused. Without such a selection a
    // missing TotalBeam goes unnoticed; with one, timeSeries throws.
    ChannelPtr beam;
    for (const QSharedPointer<SelectionGroup> &group : qAsConst(groups)) {
        if (!group)
            continue;
        const QList<QSharedPointer<Selection>> selections = group->selections();
        for (const QSharedPointer<Selection> &s : selections) {
            if (!s || s->isLinked())
                continue;
            bool flagged = false;
            const double ss = s->startTimestamp();
            const double se = s->endTimestamp();
            for (const QSharedPointer<Selection> &o : selections) {
                if (!o || o == s)
                    continue;
                const double os = o->startTimestamp();
                const double oe = o->endTimestamp();
                Selection::SelectionErrorStatus status = Selection::sesOK;
                QString message;
                // The tests are strict, so selections that merely touch do not overlap: with s
                // from 10 to 20, an o from 20 to 30 matches no branch. An o from 15 to 25 starts
                // inside s and takes the first branch, one from 5 to 15 ends inside s and takes
                // the second. An s strictly inside o matches none here; the longer one is marked
                // when its own turn comes, unless it is linked.
                if (os < se && os > ss) {
                    status = Selection::sesWARNING;
                    message = QStringLiteral("Selection end overlaps with another selection in this group \"%1\" that "
                                             "starts at %2.");
                } else if (oe > ss && oe < se) {
                    status = Selection::sesWARNING;
                    message = QStringLiteral("Selection start overlaps with another selection in this group \"%1\" "
                                             "that starts at %2.");
                } else if (os == ss && oe == se) {
                    status = Selection::sesERROR;
                    message = QStringLiteral("Selection overlaps exactly with another selection in this group \"%1\" "
                                             "that starts at %2.");
                } else {
                    continue;
                }
                s->setErrorStatus(status);
                s->setErrorMessage(message.arg(o->name(), o->startDateTime().toString(stampFormat)));
                // Statuses are ranked by their enum values, so a later, milder finding cannot
                // lower the result. The first overlap found settles the message and ends the
                // search.
                worst = std::max(worst, status);
                flagged = true;
                break;
            }
            if (!beam)
                beam = timeSeries(QStringLiteral("TotalBeam"), TimeSeriesData::AllTimeSeriesTypes);
            // extractData may give null, which counts as no points.
            const ColumnPtr points = beam->extractData(s);
            const arma::uword n = points ? points->n_elem : 0;
            if (n == 0) {
                s->setErrorStatus(Selection::sesERROR);
                s->setErrorMessage(QStringLiteral("Selection does not overlap data (based on TotalBeam)"));
                worst = std::max(worst, Selection::sesERROR);
            } else if (n <= 4) {
                // One to four points give a warning. This and the error above replace an overlap's
                // status and message on the selection, while worst keeps the higher of the two
                // findings.
                s->setErrorStatus(Selection::sesWARNING);
                s->setErrorMessage(QStringLiteral("Selection encompasses only a few data points (%1)").arg(n));
                worst = std::max(worst, Selection::sesWARNING);
            } else if (!flagged) {
                // An earlier check may have left a mark, so a selection without findings is set
                // back to OK; a flagged one keeps the overlap message.
                s->setErrorStatus(Selection::sesOK);
                s->setErrorMessage(QString());
            }
        }
    }
    return worst;
}

QSharedPointer<SelectionGroup> DataManager::activeSelectionGroup() const
{
    std::lock_guard<std::mutex> lock(m_activeLock);
    return m_activeSelectionGroup;
}

// The active selection belongs to the group that was active, so a new group clears it and both
// changes are announced. Setting the group that is already active does nothing and sends no
// signal.
void DataManager::setActiveSelectionGroup(QSharedPointer<SelectionGroup> group)
{
    {
        // The lock ends with this block, before the signals, since a receiver may call
        // activeSelection() or activeSelectionGroup(), which take the same lock.
        std::lock_guard<std::mutex> lock(m_activeLock);
        if (group == m_activeSelectionGroup)
            return;
        m_activeSelectionGroup = group;
        m_activeSelection.reset();
    }
    emit activeSelectionChanged();
    emit activeSelectionGroupChanged();
}

QSharedPointer<Selection> DataManager::activeSelection() const
{
    std::lock_guard<std::mutex> lock(m_activeLock);
    return m_activeSelection;
}

// Unlike the group setter this one announces the selection even when it is unchanged, and it does
// not check that the selection belongs to the active group.
void DataManager::setActiveSelection(QSharedPointer<Selection> selection)
{
    {
        std::lock_guard<std::mutex> lock(m_activeLock);
        m_activeSelection = selection;
    }
    Q_EMIT activeSelectionChanged();
}

bool DataManager::activeSelectionIsNull() const
{
    return activeSelection().isNull();
}

bool DataManager::activeSelectionGroupIsNull() const
{
    return activeSelectionGroup().isNull();
}

// Matches a single type; a combination of flags equals none of the entries and gives -1, which
// callers must test before using it as an index.
int DataManager::listIndex(TimeSeriesData::TimeSeriesType type)
{
    for (int i = 0; i < 5; ++i)
        if (kTypes[i] == type)
            return i;
    return -1;
}

// This mutex belongs to the session and guards the index time, the total beam and the work that
// spans several lists. Methods such as timeSeriesList, findTimeSeries and indexTime take it
// themselves, so a thread that already holds it must not call them.
std::mutex &DataManager::sessionLock()
{
    return Session().m_dataMutex;
}

// Takes just the list's own lock, so it can be called with or without the session mutex held. The
// channels in the copy are shared with the store.
DataManager::ChannelList DataManager::copyList(int index) const
{
    std::lock_guard<std::mutex> locker(m_locks[index]);
    return detachedCopy(m_channels[index]);
}

// Adds a channel to the list of its type. Names are kept unique within that one list, so the same
// name may stand in another type's list. A taken name throws std::runtime_error unless replace is
// set.
void DataManager::registerTimeSeries(TimeSeriesData::TimeSeriesType type, ChannelPtr series, bool replace)
{
    const int index = listIndex(type);
    if (!series || index < 0)
        fail(tr("[DataManager::registerTimeSeries] invalid channel"));
    const QString name = series->name();
    bool replaced = false;
    {
        std::lock_guard<std::mutex> session(sessionLock());
        std::lock_guard<std::mutex> list(m_locks[index]);
        ChannelList &channels = m_channels[index];
        // The matches are collected first because removing from a list while looping over it would
        // disturb the loop. A series that is already registered is itself a match, so with replace
        // it just moves to the end.
        ChannelList sameName;
        for (const ChannelPtr &channel : qAsConst(channels))
            if (channel->name() == name)
                sameName.append(channel);
        if (!sameName.isEmpty() && !replace)
            fail(tr("[DataManager::registerTimeSeries] name %1 already exists in group").arg(name));
        for (const ChannelPtr &channel : qAsConst(sameName)) {
            channels.removeAll(channel);
            replaced = true;
        }
        channels.append(series);
    }
    // Sent after both locks have been released, deletion first, so a receiver that tracks channels
    // by name drops the old one before it takes up the new one.
    if (replaced)
        Q_EMIT channelDeleted(name);
    Q_EMIT channelCreated(name);
}

void DataManager::registerTimeSeriesFromMireloArrays(const QString &typeString, const QString &name,
                                                     const QVariantMap &properties, const MireloArray &data,
                                                     const MireloArray &time)
{
    qDebug() << Q_FUNC_INFO << name;
    // A type text that matches none of the three gives an input channel. The texts are compared in
    // their translated form.
    TimeSeriesData::TimeSeriesType type = TimeSeriesData::tsInput;
    if (typeString == tr("input"))
        type = TimeSeriesData::tsInput;
    else if (typeString == tr("intermediate"))
        type = TimeSeriesData::tsIntermediate;
    else if (typeString == tr("output"))
        type = TimeSeriesData::tsOutput;
    auto channel = ChannelPtr::create(name, type, ColumnPtr::create(time), ColumnPtr::create(data));
    // The properties are set before the channel is registered, so a receiver of channelCreated
    // already finds them.
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
        channel->setProperty(it.key().toLocal8Bit().constData(), it.value());
    registerTimeSeries(channel->type(), channel, true);
}

// Gives the channels of the wanted types whose properties equal every entry of the filter; an
// empty filter accepts all of them. The result is a copy, in list order.
DataManager::ChannelList DataManager::timeSeriesList(TimeSeriesData::TimeSeriesTypes types,
                                                     const QVariantMap &filter) const
{
    ChannelList all;
    {
        // Held across the lists so that work done under the session mutex, such as a reset, cannot
        // fall between two of the copies. Filtering comes after it, on the copy.
        std::lock_guard<std::mutex> session(sessionLock());
        for (int i = 0; i < 5; ++i)
            if (types.testFlag(kTypes[i]))
                all += copyList(i);
    }
    if (filter.isEmpty())
        return all;
    ChannelList matching;
    for (const ChannelPtr &channel : qAsConst(all)) {
        bool match = true;
        for (auto it = filter.constBegin(); match && it != filter.constEnd(); ++it)
            match = channel->property(it.key().toLocal8Bit().constData()) == it.value();
        if (match)
            matching.append(channel);
    }
    return matching;
}

// Searches the lists in index order and gives the first match, or null. When a name exists under
// several wanted types, the input channel comes before the intermediate one, and so on.
DataManager::ChannelPtr DataManager::findTimeSeries(const QString &name, TimeSeriesData::TimeSeriesTypes types) const
{
    std::lock_guard<std::mutex> session(Session().m_dataMutex);
    for (int i = InputLock; i <= TempLock; ++i) {
        // The list index is turned into a type flag as a bit: index 0 gives 1, index 2 gives 4.
        // This holds as long as the enum's flags follow the order of the lists.
        if (!types.testFlag(TimeSeriesData::TimeSeriesType(1 << i)))
            continue;
        std::lock_guard<std::mutex> lock(m_locks[i]);
        for (const ChannelPtr &channel : m_channels[i])
            if (channel && channel->name() == name)
                return channel;
    }
    return ChannelPtr();
}

// The throwing form of findTimeSeries, for callers that cannot go on without the channel.
DataManager::ChannelPtr DataManager::timeSeries(const QString &name, TimeSeriesData::TimeSeriesTypes types) const
{
    if (ChannelPtr channel = findTimeSeries(name, types))
        return channel;
    throw std::runtime_error(QStringLiteral("[DataManager::timeSeries] no matches for %1").arg(name).toStdString());
    const ChannelList channels = timeSeriesList(types, QVariantMap());
    for (const ChannelPtr &channel : channels)
        if (channel->name() == name)
            return channel;
    fail(tr("[DataManager::timeSeries] no matches for %1").arg(name));
}

bool DataManager::timeSeriesExists(const QString &name, TimeSeriesData::TimeSeriesTypes types) const
{
    return !findTimeSeries(name, types).isNull();
}

// Counts through the wanted lists as if they were joined. With 3 inputs and 2 intermediates, index
// 4 passes the inputs, becomes 1 and gives the second intermediate. A negative index, or one past
// the end, throws.
DataManager::ChannelPtr DataManager::timeSeriesAt(int index, TimeSeriesData::TimeSeriesTypes types) const
{
    if (index >= 0) {
        for (int i = 0; i < 5; ++i) {
            if (!types.testFlag(kTypes[i]))
                continue;
            std::lock_guard<std::mutex> locker(m_locks[i]);
            if (index < m_channels[i].size())
                return m_channels[i].at(index);
            index -= m_channels[i].size();
        }
    }
    throw std::runtime_error("Requested TimeSeriesData index error.");
}

// Looks among output channels alone and gives the first one whose Element property equals the
// symbol.
DataManager::ChannelPtr DataManager::timeSeriesByElement(const QString &element) const
{
    const ChannelList channels = timeSeriesList(TimeSeriesData::tsOutput, QVariantMap());
    const QVariant wanted(element);
    for (const ChannelPtr &channel : channels)
        if (channel->property("Element") == wanted)
            return channel;
    fail(tr("[DataManager::timeSeriesByElement] no matches for %1").arg(element));
}

// Gives the channel whose Mass property is nearest to the mass and within the tolerance, or throws
// when none is. For mass 44 and tolerance 0.5, channels at 43.9 and 44.3 have distances of 0.1 and
// 0.3, so the first is chosen.
DataManager::ChannelPtr DataManager::timeSeriesByMass(TimeSeriesData::TimeSeriesType type, double mass,
                                                      double tolerance) const
{
    const auto noMatch = [&] {
        fail(tr("[DataManager::timeSeriesByMass] found no matches channels with for %1 of type %2")
                 .arg(mass)
                 .arg(int(type)));
    };
    const ChannelList channels = timeSeriesList(type, QVariantMap());
    struct Candidate
    {
        ChannelPtr channel;
        double distance;
        int priority;
    };
    std::vector<Candidate> candidates;
    for (const ChannelPtr &channel : channels) {
        if (!channel->hasProperty(QStringLiteral("Mass")))
            continue;
        const double value = channel->property("Mass").toDouble();
        // Written as negated comparisons so that a NaN mass or tolerance fails them and the
        // channel is passed over.
        if (!(value >= 0.0) || !(std::abs(value - mass) <= tolerance))
            continue;
        // A channel without a priority counts as 0.
        const int priority =
            channel->hasProperty(QStringLiteral("Priority")) ? channel->property("Priority").toInt() : 0;
        candidates.push_back({channel, std::abs(value - mass), priority});
    }
    if (candidates.empty())
        noMatch();
    const auto before = [](const Candidate &a, const Candidate &b) {
        const double d = a.distance - b.distance;
        // isnormal is false for zero and for subnormal differences, so practically equal distances
        // fall through to the priority. The higher priority goes first if the sum of the two is
        // positive; otherwise the channels keep their list order.
        if (std::isnormal(d))
            return d < 0;
        if (a.priority + b.priority > 0)
            return a.priority > b.priority;
        return false;
    };
    // A guarded, stable insertion sort: the ordering need not be a strict weak order.
    for (size_t i = 1; i < candidates.size(); ++i)
        for (size_t j = i; j > 0 && before(candidates[j], candidates[j - 1]); --j)
            std::swap(candidates[j], candidates[j - 1]);
    // fail() does not return, so the list holds at least one candidate here.
    return candidates.front().channel;
}

// Each list is counted under its own lock without the session mutex, so the sum is not one
// snapshot if another thread changes lists meanwhile.
int DataManager::timeSeriesCount(TimeSeriesData::TimeSeriesTypes types) const
{
    int count = 0;
    for (int i = 0; i < 5; ++i) {
        if (!types.testFlag(kTypes[i]))
            continue;
        std::lock_guard<std::mutex> locker(m_locks[i]);
        count += m_channels[i].size();
    }
    return count;
}

// Names of the wanted channels that contain the filter text, case included; an empty text accepts
// them all.
QStringList DataManager::channelList(TimeSeriesData::TimeSeriesTypes types, const QString &filterText) const
{
    // Splines (3) are listed before outputs (2). Temporary channels (4) are not in this order, so
    // they are left out even when their flag is set.
    static const int order[4] = {0, 1, 3, 2};
    ChannelList channels;
    {
        std::lock_guard<std::mutex> session(sessionLock());
        for (int i : order)
            if (types.testFlag(kTypes[i]))
                channels += copyList(i);
    }
    QStringList names;
    for (const ChannelPtr &channel : qAsConst(channels)) {
        const QString name = channel->name();
        if (filterText.isEmpty() || name.contains(filterText))
            names.append(name);
    }
    return names;
}

// Works on the list it is given and takes no lock, so a shared list must be locked or copied by
// the caller.
bool DataManager::nameExists(const QList<QSharedPointer<SelectionGroup>> &groups, const QString &name) const
{
    for (const auto &group : groups)
        if (group && group->name() == name)
            return true;
    return false;
}

bool DataManager::nameExists(const ChannelList &channels, const QString &name) const
{
    for (const auto &channel : channels)
        if (channel && channel->name() == name)
            return true;
    return false;
}

QVariantMap DataManager::metadata(QSharedPointer<Selection> selection) const
{
    Q_UNUSED(selection);
    return QVariantMap();
}

// Ordered by the English names of the elements, not by symbol, which is why Sb (antimony) follows
// Am and Au (gold) follows Ge. importMirelo3ISFile hands the list to the table reader.
QStringList DataManager::listOfElementSymbols()
{
    return QStringList{"Ac",  "Al",  "Am",  "Sb",  "Ar",  "As",  "At",  "Ba", "Bk", "Be", "Bi", "Bh", "B",  "Br", "Cd",
                       "Ca",  "Cf",  "C",   "Ce",  "Cs",  "Cl",  "Cr",  "Co", "Cu", "Cm", "Ds", "Db", "Dy", "Es", "Er",
                       "Eu",  "Fm",  "F",   "Fr",  "Gd",  "Ga",  "Ge",  "Au", "Hf", "Hs", "He", "Ho", "H",  "In", "I",
                       "Ir",  "Fe",  "Kr",  "La",  "Lr",  "Pb",  "Li",  "Lu", "Mg", "Mn", "Mt", "Md", "Hg", "Mo", "Nd",
                       "Ne",  "Np",  "Ni",  "Nb",  "N",   "No",  "Os",  "O",  "Pd", "P",  "Pt", "Pu", "Po", "K",  "Pr",
                       "Pm",  "Pa",  "Ra",  "Rn",  "Re",  "Rh",  "Rg",  "Rb", "Ru", "Rf", "Sm", "Sc", "Sg", "Se", "Si",
                       "Ag",  "Na",  "Sr",  "S",   "Ta",  "Tc",  "Te",  "Tb", "Tl", "Th", "Tm", "Sn", "Ti", "W",  "Uub",
                       "Uuh", "Uuo", "Uup", "Uuq", "Uus", "Uut", "Uuu", "U",  "V",  "Xe", "Yb", "Y",  "Zn", "Zr"};
}

// The list is chosen by the channel's type and the channel is matched by pointer, so another
// channel of the same name stays. Null is ignored; a channel that was not listed is still
// announced as deleted.
void DataManager::removeTimeSeries(ChannelPtr series)
{
    if (!series)
        return;
    const QString name = series->name();
    const int index = listIndex(series->type());
    if (index >= 0) {
        std::lock_guard<std::mutex> locker(m_locks[index]);
        m_channels[index].removeAll(series);
    }
    Q_EMIT channelDeleted(name);
}

void DataManager::removeTimeSeriesByType(TimeSeriesData::TimeSeriesTypes types)
{
    // The names are taken before the lists are emptied, since they are needed for the signals
    // afterwards. channelList and the loop below both leave temporary channels alone.
    const QStringList names = channelList(types, QString());
    for (int i = 0; i < 4; ++i) {
        if (!types.testFlag(kTypes[i]))
            continue;
        std::lock_guard<std::mutex> locker(m_locks[i]);
        m_channels[i].clear();
    }
    for (const QString &name : names)
        Q_EMIT channelDeleted(name);
    // Sent once for the whole removal, after the deletions by name.
    Q_EMIT dataChanged();
}

// Empties the store for a new session. The order of locks is session, group list, channel lists,
// active group, files, samples, laser log samples; code that holds several of these at once must
// not take them the other way round.
void DataManager::reset()
{
    // Dropped references are released after the locks, so no destructor runs under them.
    ChannelList dropped[6];
    QList<QSharedPointer<SelectionGroup>> droppedGroups;
    {
        std::lock_guard<std::mutex> session(sessionLock());
        std::lock_guard<std::mutex> groups(m_locks[GroupListLock]);
        for (int i = 0; i < 5; ++i) {
            std::lock_guard<std::mutex> locker(m_locks[i]);
            dropped[i].swap(m_channels[i]);
        }
        dropped[5].swap(m_channels[5]);
        // New columns are put in place instead of emptying the old ones, so whoever still holds an
        // old column keeps its values. An index of fewer than two points also makes the next
        // calculateTotalBeam choose a new one, whatever m_indexHash says.
        m_indexTime = ColumnPtr::create();
        m_totalBeam = ColumnPtr::create();
        {
            std::lock_guard<std::mutex> locker(m_activeLock);
            m_activeSelectionGroup.reset();
            m_activeSelection.reset();
        }
        droppedGroups.swap(m_groups);
        {
            std::lock_guard<std::mutex> locker(m_locks[ImportedFilesLock]);
            m_files.clear();
            m_massSpecFiles.clear();
            m_laserLogFiles.clear();
        }
        {
            std::lock_guard<std::mutex> locker(m_locks[ImportedSamplesLock]);
            m_samples.clear();
        }
        {
            std::lock_guard<std::mutex> locker(m_locks[LaserLogLock]);
            m_laserLogSamples.clear();
        }
        // These are the built-in defaults, not the ones the constructor reads from the settings.
        m_normalStatsMethod = TimeSeriesData::smMean3SDOutlierRejection;
        m_baselineStatsMethod = TimeSeriesData::smMeanNoOutlierRejection;
    }
    // Comes after the locks because unwireGroups takes the group list lock, and after the swap
    // because it passes over groups that are still listed.
    unwireGroups(droppedGroups);
    Q_EMIT dataChanged();
    Q_EMIT logsChanged();
    Q_EMIT selectionsChanged();
    Q_EMIT selectionGroupsChanged();
}

// Record lists and data intake

void DataManager::appendFileToFileList(QSharedPointer<MireloImportedFile> file)
{
    if (!file)
        return;
    // The position in the list of the file's own kind, not in m_files, is what the signal reports.
    // The second mass spec file gets 1 however many laser logs were loaded before it.
    int index = -1;
    const bool massSpec = file->fileType() == MireloImportedFile::MassSpec;
    {
        std::lock_guard<std::mutex> locker(m_locks[ImportedFilesLock]);
        m_files.append(file);
        if (massSpec) {
            m_massSpecFiles.append(file.objectCast<ImportedMassSpecFile>());
            index = m_massSpecFiles.size() - 1;
        } else {
            m_laserLogFiles.append(file.objectCast<ImportedLaserLogFile>());
            index = m_laserLogFiles.size() - 1;
        }
    }
    if (massSpec)
        Q_EMIT dataFileAdded(file, index);
    else
        Q_EMIT logFileAdded(file, index);
}

void DataManager::appendSampleToSampleList(QSharedPointer<MireloSampleMetaData> sample)
{
    std::lock_guard<std::mutex> locker(m_locks[ImportedSamplesLock]);
    m_samples.append(std::move(sample));
}

void DataManager::appendLogSampleToLogSampleList(QSharedPointer<LaserLogSample> sample)
{
    std::lock_guard<std::mutex> locker(m_locks[LaserLogLock]);
    m_laserLogSamples.append(std::move(sample));
}

// Earliest start among the samples of the path. The search begins at the current time, so without
// a matching sample the result is now.
QDateTime DataManager::getFileStartTime(const QDir &path) const
{
    QDateTime start = QDateTime::currentDateTime();
    std::lock_guard<std::mutex> locker(m_locks[ImportedSamplesLock]);
    for (const auto &sample : m_samples)
        if (sample && sample->sourceFilePath() == path)
            start = std::min(start, sample->startDateTime());
    return start;
}

// Latest end among the samples of the path. The search begins at the epoch, so without a matching
// sample the result is the start of 1970.
QDateTime DataManager::getFileEndTime(const QDir &path) const
{
    QDateTime end = QDateTime::fromMSecsSinceEpoch(0);
    std::lock_guard<std::mutex> locker(m_locks[ImportedSamplesLock]);
    for (const auto &sample : m_samples)
        if (sample && sample->sourceFilePath() == path)
            end = std::max(end, sample->endDateTime());
    return end;
}

// Both sides are compared as absolute paths, so a relative path finds a file that was loaded by
// its full path. Laser log records are in the same list and count too.
bool DataManager::checkIfMSFileAlreadyLoaded(const QDir &path) const
{
    const QString wanted = path.absolutePath();
    std::lock_guard<std::mutex> locker(m_locks[ImportedFilesLock]);
    for (const auto &file : m_files)
        if (file && file->filePath().absolutePath() == wanted)
            return true;
    return false;
}

// Tests a span against the loaded mass spec files of the same machine and logs a warning for each
// clash found. A span wholly inside a loaded file clashes at both ends and gives two warnings.
bool DataManager::checkForFileOverlap(const QString &name, const QDateTime &start, const QDateTime &end,
                                      const QString &machineName) const
{
    QStringList warnings;
    {
        std::lock_guard<std::mutex> locker(m_locks[ImportedFilesLock]);
        for (const auto &file : m_files) {
            if (!file || file->fileType() != MireloImportedFile::MassSpec || file->machineName() != machineName)
                continue;
            const QDateTime s = file->startDateTime(), e = file->endDateTime();
            // The start test is strict and the end test is not: beside a file from 100 to 200, a
            // span from 200 to 300 passes, while one from 50 to 100 counts as overlapping.
            if (s < start && start < e)
                warnings << tr("The start time for %1 overlaps with %2. No data loaded.").arg(name, file->sampleName());
            // A span that encloses a loaded file overlaps it too.
            if ((s <= end && end <= e) || (start <= s && end >= e))
                warnings << tr("The end time for %1 overlaps with %2. No data loaded.").arg(name, file->sampleName());
        }
    }
    // Logged after the file lock has been released, so the log's work does not run under it.
    for (const QString &warning : qAsConst(warnings))
        MiLog().warning(warning);
    return !warnings.isEmpty();
}

QList<QSharedPointer<MireloImportedFile>> DataManager::importedFilesList() const
{
    std::lock_guard<std::mutex> locker(m_locks[ImportedFilesLock]);
    return detachedCopy(m_files);
}

QList<QSharedPointer<MireloSampleMetaData>> DataManager::samplesMetaDataList() const
{
    std::lock_guard<std::mutex> locker(m_locks[ImportedSamplesLock]);
    return detachedCopy(m_samples);
}

QList<QSharedPointer<LaserLogSample>> DataManager::laserLogSamples() const
{
    std::lock_guard<std::mutex> locker(m_locks[LaserLogLock]);
    return detachedCopy(m_laserLogSamples);
}

QList<QSharedPointer<ImportedMassSpecFile>> DataManager::importedMassSpecFiles() const
{
    std::lock_guard<std::mutex> locker(m_locks[ImportedFilesLock]);
    return detachedCopy(m_massSpecFiles);
}

QList<QSharedPointer<ImportedLaserLogFile>> DataManager::importedLaserLogFiles() const
{
    std::lock_guard<std::mutex> locker(m_locks[ImportedFilesLock]);
    return detachedCopy(m_laserLogFiles);
}

// For callers that need the file list unchanged over several steps. The same thread has to unlock
// it, and until then must not call methods that take this lock, such as importedFilesList or
// appendFileToFileList, or it would block itself. The sample and laser log pairs below work the
// same way.
void DataManager::lockImportedFilesList()
{
    m_locks[ImportedFilesLock].lock();
}

void DataManager::unlockImportedFilesList()
{
    m_locks[ImportedFilesLock].unlock();
}

void DataManager::lockImportedSamplesList()
{
    m_locks[ImportedSamplesLock].lock();
}

void DataManager::unlockImportedSamplesList()
{
    m_locks[ImportedSamplesLock].unlock();
}

void DataManager::lockImportedLaserLogsList()
{
    m_locks[LaserLogLock].lock();
}

void DataManager::unlockImportedLaserLogsList()
{
    m_locks[LaserLogLock].unlock();
}

// Builds an input channel with its own copies of the block's columns, so the caller keeps its
// arrays. The parameter name is what the channel is called, while key is the name in the block
// from which element and mass are read. The channel is not registered here; the caller appends it.
DataManager::ChannelPtr DataManager::makeInputChannel(const QString &name, const QString &key, BlockTime &time,
                                                      const Column &data, const QString &machineName, int index,
                                                      const QList<float> &dwellTimeList,
                                                      const QList<QPair<QString, QString>> &massesList,
                                                      const QStringList &collectorNames) const
{
    // Each copy takes its bounds in the same pass; the block's time bounds are taken once.
    TimeSeriesData::Bounds bounds{};
    const ColumnPtr dataCopy = TimeSeriesData::copyData(data, bounds.dataMin, bounds.dataMax);
    ColumnPtr timeCopy;
    // The first channel of a block works out the time bounds and stores them in the shared time
    // object; later ones copy the column and reuse them.
    if (time.bounded) {
        timeCopy = ColumnPtr::create(time.column);
    } else {
        timeCopy = TimeSeriesData::copyTime(time.column, time.min, time.max);
        time.bounded = true;
    }
    bounds.timeMin = time.min;
    bounds.timeMax = time.max;
    ChannelPtr channel(new TimeSeriesData(name, TimeSeriesData::tsInput, timeCopy, dataCopy, bounds));
    channel->setMachineName(machineName);
    channel->setUnits(QStringLiteral("CPS"));
    // The three lists run parallel to the block's channels and may be shorter, in which case the
    // property is left unset. Dwell times come in seconds: 0.01 is stored as 10 ms.
    if (index < dwellTimeList.size())
        channel->setDwellTimeInMSecs(double(dwellTimeList.at(index)) * 1000.0);
    // Read from key because name may have the machine's name appended, and its letters and digits
    // are no part of the isotope.
    const DataIntake::MassTags tags = DataIntake::massTags(key);
    if (tags.hasElement)
        channel->QObject::setProperty("Element", tags.element);
    // Stored as text and turned into a number by timeSeriesByMass when it is compared.
    channel->QObject::setProperty("Mass", tags.mass);
    if (index < massesList.size()) {
        channel->QObject::setProperty("Pre-shift mass", massesList.at(index).first);
        channel->QObject::setProperty("Post-shift mass", massesList.at(index).second);
    }
    if (index < collectorNames.size())
        channel->QObject::setProperty("Collector", collectorNames.at(index));
    return channel;
}

// Loads one block of mass spec data and returns false when the block is refused. The first block
// creates its channels directly. A later one is checked for overlap, then given a target channel
// per column, and is written once all targets are known.
bool DataManager::addRawDataToInputData(const QString &sampleName, const QStringList &channels,
                                        const QHash<QString, MireloArray *> &inputdata, MireloArray *inputtime,
                                        const QDateTime &sampleStartTime, const QDateTime &sampleEndTime, int nlines,
                                        const QString &machineName, const QList<float> &dwellTimeList,
                                        const QList<QPair<QString, QString>> &massesList,
                                        const QStringList &collectorNames)
{
    Q_UNUSED(nlines);
    const int count = inputdata.size();
    // The block must name every column it holds, each as long as its time column.
    bool matches = inputtime != nullptr && channels.size() >= count;
    for (int i = 0; matches && i < count; ++i) {
        // A name without a column gives null, and a column of another length than the time column
        // could not be paired with it; either one refuses the whole block.
        const MireloArray *column = inputdata.value(channels.at(i), nullptr);
        matches = column != nullptr && column->n_elem == inputtime->n_elem;
    }
    if (!matches) {
        MiLog().error(tr("Block %1 does not match its channel list. No data loaded.").arg(sampleName));
        return false;
    }

    // A unique_lock, because the mutex must be released midway for timeSeriesList and before
    // signals or log messages, and taken again to write.
    std::unique_lock<std::mutex> session(sessionLock());
    bool firstBlock = false;
    {
        std::lock_guard<std::mutex> locker(m_locks[ImportedSamplesLock]);
        // A block counts as the first while no sample record is listed. Records are added through
        // appendSampleToSampleList and not here, so later blocks are merged only after the caller
        // has done that.
        firstBlock = m_samples.isEmpty();
    }
    // One object for the whole block, so its time bounds are computed once however many channels
    // are created from it.
    BlockTime blockTime{*inputtime};
    if (firstBlock) {
        QStringList created;
        for (int i = 0; i < count; ++i) {
            const QString name = channels.at(i);
            ChannelPtr channel = makeInputChannel(name, name, blockTime, *inputdata.value(name), machineName, i,
                                                  dwellTimeList, massesList, collectorNames);
            std::lock_guard<std::mutex> locker(m_locks[InputLock]);
            m_channels[InputLock].append(channel);
            created << name;
        }
        // The receivers of channelCreated may look the channel up, and findTimeSeries takes the
        // session mutex.
        session.unlock();
        for (const QString &name : qAsConst(created))
            Q_EMIT channelCreated(name);
        return true;
    }

    // A block that overlaps a loaded file of the same machine is refused. Dates compare as their instants.
    QString refusal;
    {
        // Whole milliseconds since the epoch do not depend on the time zone a date is written in.
        const qint64 blockStart = sampleStartTime.toMSecsSinceEpoch();
        const qint64 blockEnd = sampleEndTime.toMSecsSinceEpoch();
        std::lock_guard<std::mutex> locker(m_locks[ImportedFilesLock]);
        for (const auto &file : qAsConst(m_files)) {
            if (!file || file->fileType() != MireloImportedFile::MassSpec || file->machineName() != machineName)
                continue;
            const qint64 s = file->startMSecsSinceEpoch(), e = file->endMSecsSinceEpoch();
            // A block may start exactly where a loaded file ends but may not end exactly where one
            // starts, by the same tests as in checkForFileOverlap. The first clash is enough to
            // refuse the block.
            if (s < blockStart && blockStart < e) {
                refusal = tr("The start time for %1 (%2) overlaps with %3. No data loaded.")
                              .arg(sampleName, sampleStartTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                                   file->fileName());
                break;
            }
            if ((s <= blockEnd && blockEnd <= e) || (blockStart <= s && blockEnd >= e)) {
                refusal = tr("The end time for %1 overlaps with %2. No data loaded.").arg(sampleName, file->fileName());
                break;
            }
        }
    }
    if (!refusal.isEmpty()) {
        session.unlock();
        MiLog().warning(refusal);
        return false;
    }
    // Released here because timeSeriesList below takes the same mutex.
    session.unlock();

    // Every target is resolved before anything changes, so a refused block leaves the store as it was.
    struct Step
    {
        int index;
        QString name;
        ChannelPtr target; // null: a new channel
    };
    std::vector<Step> steps;
    const ChannelList inputs = timeSeriesList(TimeSeriesData::tsInput, QVariantMap());
    const auto find = [&inputs](const QString &name) -> ChannelPtr {
        for (const ChannelPtr &channel : inputs)
            if (channel->name() == name)
                return channel;
        return ChannelPtr();
    };
    for (int i = 0; i < count; ++i) {
        // Resolves the column's channel. If Ca44 belongs to this machine, it is the target. If it
        // belongs to another one, the name becomes Ca44 followed by the machine's name, and a
        // channel of that name and machine is the target. Otherwise the target stays null and a
        // new channel is made under the chosen name.
        const QString simple = channels.at(i).simplified();
        const ChannelPtr plain = find(simple);
        Step step{i, simple, ChannelPtr()};
        if (plain && plain->machineName() == machineName) {
            step.target = plain;
        } else if (plain) {
            step.name = QStringLiteral("%1 %2").arg(simple, machineName);
            const ChannelPtr composite = find(step.name);
            if (composite && composite->machineName() == machineName)
                step.target = composite;
        }
        // With a mass list the name is not enough, as one machine may measure the same isotope at
        // several mass shifts. The target is then the one channel of the machine with both masses
        // equal; none or several refuse the block.
        if (step.target && !massesList.isEmpty()) {
            const QVariantMap filter{{QStringLiteral("Pre-shift mass"), massesList.value(i).first},
                                     {QStringLiteral("Post-shift mass"), massesList.value(i).second}};
            ChannelList matched;
            for (const ChannelPtr &channel : inputs) {
                bool all = channel->machineName() == machineName;
                for (auto it = filter.constBegin(); all && it != filter.constEnd(); ++it)
                    all = channel->property(it.key().toLocal8Bit().constData()) == it.value();
                if (all)
                    matched.append(channel);
            }
            if (matched.size() != 1) {
                QString criteria;
                for (auto it = filter.constBegin(); it != filter.constEnd(); ++it)
                    criteria += it.key() + QStringLiteral(": ") + it.value().toString() + QStringLiteral("; ");
                const QString text =
                    matched.isEmpty()
                        ? tr("There was an error finding a channel with the following criteria: %1 (there were no "
                             "matches).")
                        : tr("There was an error finding a channel with the following criteria: %1 (there was more "
                             "than one match).");
                MiLog().errorWithOrigin(text.arg(criteria), QString::fromLatin1(Q_FUNC_INFO));
                return false;
            }
            // This may be another channel than the one found by name, because the masses take
            // precedence.
            step.target = matched.first();
            qDebug() << "Matched channel (" << step.target->name()
                     << ") has the following pre- and post-shift masses: " << massesList.value(i).first << ", "
                     << massesList.value(i).second;
        }
        // A target without rows has no smallest time to place the block against, so this throws
        // while the store is still unchanged.
        if (step.target && step.target->length() == 0)
            throw std::logic_error("Mat::min(): object has no elements");
        steps.push_back(step);
    }

    // From here on the channels are changed, under the session mutex that their readers in this
    // class also take.
    session.lock();
    const double startMs = double(sampleStartTime.toMSecsSinceEpoch());
    const double endMs = double(sampleEndTime.toMSecsSinceEpoch());
    // The block's time bounds, taken once for every channel it joins.
    ColumnBounds blockTimeBounds(ColumnBounds::TimeValues);
    blockTimeBounds.add(inputtime->memptr(), inputtime->n_elem);
    for (const Step &step : steps) {
        const MireloArray &column = *inputdata.value(channels.at(step.index));
        if (!step.target) {
            ChannelPtr channel = makeInputChannel(step.name, channels.at(step.index), blockTime, column, machineName,
                                                  step.index, dwellTimeList, massesList, collectorNames);
            std::lock_guard<std::mutex> locker(m_locks[InputLock]);
            m_channels[InputLock].append(channel);
            continue;
        }
        // The block's start and end decide the row where its values go in, and the bounds computed
        // above spare each target another pass over the time column.
        step.target->insertBlock(startMs, endMs, *inputtime, blockTimeBounds, column);
    }
    return true;
}

// Takes a mass spec file out of the session: its rows are cut from the channels, its records and
// samples are dropped, and the total beam is built anew. The path is compared as a QDir with the
// one in the file's record.
void DataManager::unloadFileData(const QString &filePath)
{
    const QDir path(filePath);
    QList<QSharedPointer<ImportedMassSpecFile>> records;
    {
        std::lock_guard<std::mutex> locker(m_locks[ImportedFilesLock]);
        // The records are gathered first and handled after the lock is released, since the work
        // below takes the session mutex, which comes before the file lock in the order of locks.
        for (const auto &file : qAsConst(m_files))
            if (file && file->fileType() == MireloImportedFile::MassSpec && file->filePath() == path)
                records.append(file.objectCast<ImportedMassSpecFile>());
    }
    QSharedPointer<MireloImportedFile> lastRemoved;
    int lastIndex = -1;
    for (const auto &record : qAsConst(records)) {
        QElapsedTimer timer;
        timer.start();
        if (record) {
            const QString machine = record->machineName();
            const ChannelList inputs = timeSeriesList(TimeSeriesData::tsInput, QVariantMap());
            for (const QString &listed : record->listOfIsotopes()) {
                // Only this record's machine: another machine may hold channels of the same name.
                const QString simple = listed.simplified();
                // The three names a column may have received on loading: as listed, with its
                // spaces simplified, or with the machine appended because another machine already
                // held the plain name.
                const QStringList names{listed, simple, QStringLiteral("%1 %2").arg(simple, machine)};
                ChannelPtr channel;
                for (const ChannelPtr &candidate : inputs)
                    if (candidate->machineName() == machine && names.contains(candidate->name())) {
                        channel = candidate;
                        break;
                    }
                if (!channel) {
                    qDebug() << "No channel" << listed << "of machine" << machine << "to unload";
                    continue;
                }
                bool empty = false;
                {
                    std::lock_guard<std::mutex> session(sessionLock());
                    const ColumnPtr time = channel->time();
                    const ColumnPtr data = channel->data();
                    const double *begin = time ? time->memptr() : nullptr;
                    const arma::uword n = time ? time->n_elem : 0;
                    // Binary search, so the time column must ascend. For times 10, 11, 12, 20, 21
                    // and a record from 10 to 12, i0 is 0 and i1 is 2; rows 0 to 2 are cut and 20,
                    // 21 remain.
                    const arma::uword i0 =
                        arma::uword(std::lower_bound(begin, begin + n, record->startTimestamp()) - begin);
                    const arma::uword i1 =
                        arma::uword(std::lower_bound(begin, begin + n, record->endTimestamp()) - begin);
                    const auto cut = [&](const ColumnPtr &column) {
                        if (!column || i0 >= column->n_elem)
                            return;
                        // shed_rows counts its last row in and rejects one beyond the end, so the
                        // row is clamped to each column's own length. A record that starts after
                        // the last row cuts nothing.
                        const arma::uword last = std::min(i1, column->n_elem - 1);
                        if (i0 <= last)
                            column->shed_rows(i0, last);
                    };
                    // Both rows were found before either column is cut, so data and time lose the
                    // same ones.
                    cut(data);
                    cut(time);
                    empty = !data || data->is_empty();
                }
                // The rows were removed from the columns directly, so the channel's kept bounds no
                // longer match and have to be worked out again.
                channel->calculateDataBounds();
                channel->calculateTimeBounds();
                // A channel left without data is taken off the list, so a later block of that
                // isotope starts a new one instead of meeting an empty target.
                if (empty) {
                    std::lock_guard<std::mutex> locker(m_locks[InputLock]);
                    m_channels[InputLock].removeOne(channel);
                }
            }
            MiLog().debugWithOrigin(tr("Unloading file (%1) took %2 ms.").arg(record->fileName()).arg(timer.elapsed()),
                                    LogEntry::sourceOrigin(__FILE__, __LINE__, "DataManager::unloadFileData"));
        }
        {
            // The file lock is taken before the sample lock, the same order as in read() and
            // reset(); the opposite order elsewhere could deadlock.
            std::lock_guard<std::mutex> files(m_locks[ImportedFilesLock]);
            std::lock_guard<std::mutex> samples(m_locks[ImportedSamplesLock]);
            for (int i = 0; i < m_files.size(); ++i)
                if (m_files.at(i).data() == record.data()) {
                    lastRemoved = m_files.takeAt(i);
                    break;
                }
            lastIndex = m_massSpecFiles.indexOf(record);
            if (lastIndex >= 0)
                m_massSpecFiles.removeAt(lastIndex);
            // Runs backwards so that a removal does not shift the entries still to be visited.
            for (int i = m_samples.size() - 1; i >= 0; --i)
                if (m_samples.at(i) && m_samples.at(i)->sourceFilePath() == path)
                    m_samples.removeAt(i);
        }
    }
    // Once the last mass spec file is gone the remaining inputs go too, including TotalBeam, which
    // belongs to no file. This comes before calculateTotalBeam, which then finds no inputs and
    // resets its columns.
    if (importedMassSpecFiles().isEmpty())
        for (const ChannelPtr &channel : timeSeriesList(TimeSeriesData::tsInput, QVariantMap()))
            removeTimeSeries(channel);
    calculateTotalBeam();
    // Carries the last record removed and its former place among the mass spec files. If the path
    // matched nothing, the record is null and the index is -1.
    Q_EMIT dataFileRemoved(lastRemoved, lastRemoved ? lastIndex : -1);
    Q_EMIT dataChanged();
}

// Drops the samples and then the record of a laser log. The two lists have different locks, which
// are taken one after the other and not together.
void DataManager::unloadLaserLogFile(const QString &pathToLogFile)
{
    const QDir path(pathToLogFile);
    int removed = 0;
    {
        std::lock_guard<std::mutex> locker(m_locks[LaserLogLock]);
        // Backwards, because each removal shifts the entries behind it.
        for (int i = m_laserLogSamples.size() - 1; i >= 0; --i)
            if (m_laserLogSamples.at(i) && m_laserLogSamples.at(i)->sourceFileDir() == path) {
                m_laserLogSamples.removeAt(i);
                ++removed;
            }
    }
    MiLog().information(tr("Unloaded %1 samples from the file \"%2\"").arg(removed).arg(pathToLogFile));
    {
        std::lock_guard<std::mutex> locker(m_locks[ImportedFilesLock]);
        for (int i = m_files.size() - 1; i >= 0; --i) {
            const auto file = m_files.at(i);
            if (!file || !(file->filePath() == path))
                continue;
            m_files.removeAt(i);
            m_laserLogFiles.removeAll(file.objectCast<ImportedLaserLogFile>());
            qDebug() << "Unloading this file: " << pathToLogFile;
        }
    }
    Q_EMIT logsChanged();
}

// Index time and total beam

uint DataManager::indexHash() const
{
    QSet<QString> names;
    for (const auto &file : importedMassSpecFiles())
        if (file)
            names.insert(file->fileName());
    uint hash = 0;
    // The fixed seed 0 keeps the hash of a name the same from call to call, and the unsigned sum
    // may wrap around without harm to the comparison.
    for (const QString &name : qAsConst(names))
        hash += qHash(name, 0);
    return hash;
}

// The first of equally long channels is chosen. Channels without points cannot exceed 0, so null
// means that no channel holds data.
DataManager::ChannelPtr DataManager::longestChannel(const ChannelList &inputs)
{
    ChannelPtr longest;
    int most = 0;
    for (const ChannelPtr &channel : inputs) {
        const int points = channel->length();
        if (points > most) {
            most = points;
            longest = channel;
        }
    }
    return longest;
}

// Sums the input channels on the index time and registers the result as the input channel
// TotalBeam, replacing the previous one. Channels with another time column are interpolated by
// addToTotalBeam; one that cannot be added is logged and left out.
void DataManager::calculateTotalBeam()
{
    std::unique_lock<std::mutex> session(sessionLock());
    const ChannelList inputs = copyList(InputLock);
    const QString totalBeamName = QStringLiteral("TotalBeam");
    // Without measured channels the index time and total beam become a single zero each, and a
    // leftover TotalBeam is removed. The columns are changed in place, so those who hold them see
    // the change.
    if (inputs.isEmpty() || (inputs.size() == 1 && inputs.first()->name() == totalBeamName)) {
        m_indexTime->set_size(1);
        m_indexTime->zeros();
        m_totalBeam->set_size(1);
        m_totalBeam->zeros();
        // Declared outside the lock's block so that the channels are released on return, after
        // both locks are gone.
        ChannelList dropped;
        {
            std::lock_guard<std::mutex> locker(m_locks[InputLock]);
            dropped.swap(m_channels[InputLock]);
        }
        session.unlock();
        return;
    }
    const ChannelPtr longest = longestChannel(inputs);
    if (!longest) {
        session.unlock();
        MiLog().debugWithOrigin(
            QStringLiteral("Didn't update TotalBeam because the longest channel couldn't be found. No data loaded?"),
            QString::fromLatin1(Q_FUNC_INFO));
        return;
    }
    const uint hash = indexHash();
    // The index time is kept while it has two points or more and the set of files is the same,
    // which also preserves one given through setIndexTime. Otherwise it becomes the longest
    // channel's own time column, shared and not copied.
    if (!(m_indexTime && m_indexTime->n_elem >= 2 && m_indexHash == hash)) {
        m_indexTime = longest->time();
        m_indexHash = hash;
    }
    m_totalBeam->zeros(m_indexTime->n_elem);
    for (const ChannelPtr &channel : inputs) {
        // TotalBeam is itself in the input list; adding it would count the earlier sum a second
        // time.
        if (channel->name() == totalBeamName)
            continue;
        const ColumnPtr time = channel->time();
        const ColumnPtr data = channel->data();
        // Caught per channel, so one that cannot be interpolated does not stop the sum of the
        // others.
        try {
            // Stands for a null column, so the helper can take references.
            static const Column none;
            if (!DataIntake::addToTotalBeam(*m_totalBeam, *m_indexTime, time ? *time : none, data ? *data : none)) {
                qDebug() << "Data and time columns differ in length";
                qDebug() << "Couldn't add" << channel->name() << "to total beam because there are nans somewhere...";
            }
        } catch (const std::exception &e) {
            qDebug() << e.what();
            qDebug() << "Couldn't add" << channel->name() << "to total beam because there are nans somewhere...";
        }
    }
    // The pointers are copied before the unlock because registerTimeSeries takes the session mutex
    // itself.
    const ColumnPtr indexTime = m_indexTime;
    const ColumnPtr totalBeam = m_totalBeam;
    session.unlock();
    registerTimeSeries(TimeSeriesData::tsInput,
                       ChannelPtr::create(totalBeamName, TimeSeriesData::tsInput, indexTime, totalBeam), true);
}

// Replaces the index time and, when the length differs, carries the total beam over to it by
// interpolation. With equal length the beam's values are kept as they are. A null column throws.
void DataManager::setIndexTime(ColumnPtr indexTime)
{
    if (!indexTime)
        throw std::runtime_error("[DataManager::setIndexTime] attempted to set index time as null pointer");
    std::unique_lock<std::mutex> session(sessionLock());
    // A beam of fewer than two points has no line to interpolate on, so just the index is replaced
    // then.
    if (m_totalBeam->n_elem >= 2 && m_totalBeam->n_elem != indexTime->n_elem) {
        Column carried;
        // Without a fill value interp1 gives NaN for new times outside the old index. The result
        // goes into a separate column because the beam is still being read.
        arma::interp1(*m_indexTime, *m_totalBeam, *indexTime, carried, "linear");
        *m_totalBeam = carried;
        m_indexTime = indexTime;
        const ColumnPtr totalBeam = m_totalBeam;
        // timeSeries takes the session mutex, so it must be free here. If no TotalBeam channel has
        // been registered yet, the lookup throws and that is merely logged.
        session.unlock();
        try {
            const ChannelPtr channel = timeSeries(QStringLiteral("TotalBeam"), TimeSeriesData::tsInput);
            channel->setData(totalBeam);
            channel->setTime(indexTime);
        } catch (const std::exception &e) {
            qDebug() << e.what() << "---"
                     << "did not update totalbeam";
        }
    } else {
        m_indexTime = indexTime;
        session.unlock();
    }
    // Ties the new index to the files loaded now, so calculateTotalBeam keeps it until a file is
    // added or removed.
    m_indexHash = indexHash();
}

void DataManager::setIndexTimeToLongestTimeSeries()
{
    // Just the name is carried out of the lock, since timeSeries below takes the session mutex for
    // its own lookup.
    QString name;
    {
        std::lock_guard<std::mutex> session(sessionLock());
        const ChannelPtr longest = longestChannel(copyList(InputLock));
        if (longest)
            name = longest->name();
    }
    const ChannelPtr channel = timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    const ColumnPtr time = channel->time();
    qDebug() << "Name of channel being used to update m_indexTime: " << channel->name();
    qDebug() << "Number of elements in time channel: " << (time ? time->n_elem : 0);
    std::lock_guard<std::mutex> session(sessionLock());
    m_indexTime = time;
}

// Empties the column in place, so those who hold it see it empty too. With fewer than two points
// left, the next calculateTotalBeam takes the index from the longest channel again.
void DataManager::clearIndexTime()
{
    std::lock_guard<std::mutex> session(sessionLock());
    if (!m_indexTime)
        throw std::runtime_error("[DataManager::clearIndexTime] index time is null");
    m_indexTime->set_size(0);
}

// Gives the shared column, not a copy. The lock covers the reading of the pointer and not what the
// caller does with the values afterwards. The same goes for totalBeam().
DataManager::ColumnPtr DataManager::indexTime() const
{
    std::lock_guard<std::mutex> session(sessionLock());
    if (!m_indexTime)
        throw std::runtime_error("[DataManager::indexTime] index time is null");
    return m_indexTime;
}

DataManager::ColumnPtr DataManager::totalBeam() const
{
    std::lock_guard<std::mutex> session(sessionLock());
    if (!m_totalBeam)
        throw std::runtime_error("[DataManager::totalBeam] total beam is null");
    return m_totalBeam;
}

int DataManager::totalBeamNoOfPnts() const
{
    std::lock_guard<std::mutex> session(sessionLock());
    if (!m_totalBeam)
        throw std::runtime_error("[DataManager::totalBeam] total beam is null");
    return int(m_totalBeam->n_rows);
}

// An empty beam, as after reset(), has no maximum and makes Armadillo raise an error; the same is
// true of the minimum.
double DataManager::totalBeam_max() const
{
    std::lock_guard<std::mutex> session(sessionLock());
    if (!m_totalBeam)
        throw std::runtime_error("[DataManager::totalBeam] total beam is null");
    return m_totalBeam->max();
}

double DataManager::totalBeam_min() const
{
    std::lock_guard<std::mutex> session(sessionLock());
    if (!m_totalBeam)
        throw std::runtime_error("[DataManager::totalBeam] total beam is null");
    return m_totalBeam->min();
}

// Gives 0 when there is no index time, so the date forms below then show the start of 1970. The
// millisecond and date versions are built on this value and on globalEndTimeInSec.
double DataManager::globalStartTimeInSec() const
{
    std::lock_guard<std::mutex> session(sessionLock());
    return m_indexTime && !m_indexTime->is_empty() ? m_indexTime->min() : 0.0;
}

double DataManager::globalEndTimeInSec() const
{
    std::lock_guard<std::mutex> session(sessionLock());
    return m_indexTime && !m_indexTime->is_empty() ? m_indexTime->max() : 0.0;
}

double DataManager::globalStartTimeInMilliSec() const
{
    return globalStartTimeInSec() * 1000.0;
}

double DataManager::globalEndTimeInMilliSec() const
{
    return globalEndTimeInSec() * 1000.0;
}

QDateTime DataManager::globalStartTime() const
{
    // The conversion cuts off fractions of a millisecond: 1.2345 s is 1234.5 ms and becomes 1234.
    return QDateTime::fromMSecsSinceEpoch(qint64(globalStartTimeInMilliSec()));
}

QDateTime DataManager::globalEndTime() const
{
    return QDateTime::fromMSecsSinceEpoch(qint64(globalEndTimeInMilliSec()));
}

// Uses the median of the steps, not their mean, so pauses between files do not count. For times 0,
// 1, 2, 3, 60, 61 the steps are 1, 1, 1, 57, 1: the median is 1, where the mean would be 12.2. The
// index needs at least two times.
double DataManager::calculateAvgMSsampInterval()
{
    double interval = 0.0;
    {
        std::lock_guard<std::mutex> session(sessionLock());
        const Column spacing = arma::diff(*m_indexTime);
        interval = arma::median(spacing);
    }
    qDebug() << "medianSampFrequency" << interval;
    return interval;
}

// Converts to weight percent: 5000 ppm gives 0.5, and a ratio of 0.25 gives 25. Unknown units are
// logged and give NaN, which stays visible in later arithmetic.
double DataManager::convertISUnits(const QString &units, double value)
{
    if (units == QLatin1String("ppt"))
        return value / 1e10;
    if (units == QLatin1String("ppb"))
        return value / 1e7;
    if (units == QLatin1String("ppm"))
        return value / 1e4;
    if (units == QLatin1String("wtpc"))
        return value;
    if (units == QLatin1String("ratio"))
        return value * 1e2;
    MiLog().debug(tr("Tried to convert an IS value, but its units are set as \"unknown\", so couldn't return a "
                     "valid value."));
    return std::numeric_limits<double>::quiet_NaN();
}

// Makes an intermediate channel on the index time that holds a property's value over each
// selection and fillValue elsewhere. No selections given means those of the store's groups. Where
// selections overlap, the later one in the list overwrites the earlier.
void DataManager::createTimeSeriesFromMetaData(const QString &propertyName, QList<QSharedPointer<Selection>> selections,
                                               const QString &outputName, double fillValue, double missingValue)
{
    const ColumnPtr index = indexTime();
    auto data = ColumnPtr::create(index->n_elem);
    data->fill(fillValue);
    if (selections.isEmpty())
        for (const QSharedPointer<SelectionGroup> &group : selectionGroups())
            if (group)
                selections += group->selections();
    // Null entries are taken out here, as the loops below dereference each selection.
    selections.removeAll(QSharedPointer<Selection>());

    QStringList texts;
    for (const QSharedPointer<Selection> &s : qAsConst(selections)) {
        const QString text = s->property(propertyName).toString();
        if (!text.isEmpty() && !texts.contains(text))
            texts.append(text);
    }
    // Texts are coded by their place in this sorted list, so the code of a text does not depend on
    // the order of the selections: with "basalt" and "glass" the codes are 0 and 1.
    std::sort(texts.begin(), texts.end());

    for (const QSharedPointer<Selection> &s : qAsConst(selections)) {
        // The row found for the end is stepped back by one, so it is not filled itself: rows 2 and
        // 5 fill 2 to 4. The rows are signed because that step gives -1 when the selection ends
        // before the index begins.
        const qint64 first = qint64(TimeSeriesSums::firstAtOrAfter(*index, s->startTimestamp()));
        const qint64 last = qint64(TimeSeriesSums::firstAtOrAfter(*index, s->endTimestamp())) - 1;
        // Fewer than two rows leave the fill value in place.
        if (!(first < last))
            continue;
        const QVariant value = s->property(propertyName);
        bool isNumber = false;
        // A text that reads as a number counts as that number and not by its code. It still has a
        // place in the sorted list, so "12" and "glass" give 12 and 1.
        double x = value.isValid() ? value.toDouble(&isNumber) : 0.0;
        if (value.isValid() && isNumber) {
            const QString units = s->property(QStringLiteral("Internal units")).toString();
            // Internal values are brought to weight percent so that selections with different
            // units can share a channel; wtpc needs no conversion.
            if (propertyName == QLatin1String("Internal value") && units != QLatin1String("wtpc"))
                x = convertISUnits(units, x);
        } else if (value.isValid() && texts.contains(value.toString())) {
            x = double(texts.indexOf(value.toString()));
        } else {
            x = missingValue;
        }
        data->subvec(arma::uword(first), arma::uword(last)).fill(x);
    }
    registerTimeSeries(TimeSeriesData::tsIntermediate,
                       ChannelPtr::create(outputName, TimeSeriesData::tsIntermediate, index, data), true);
}

namespace {

// Called before the sums are computed, so a refused name costs no work. It looks at channels of
// every type, whereas registerTimeSeries compares names within one list.
void refuseTakenName(const DataManager &store, const QString &name, bool overwrite)
{
    if (!overwrite && store.timeSeriesExists(name, TimeSeriesData::AllTimeSeriesTypes))
        throw std::runtime_error(
            DataManager::tr("Cannot create time series from sums as output channel name \"%1\" already exists.")
                .arg(name)
                .toStdString());
}

} // namespace

// Clears the name among the other types, then registers the channel as an intermediate. An old
// intermediate is left to registerTimeSeries, which replaces it, so its deletion is announced
// once.
void DataManager::replaceDerivedChannel(ChannelPtr channel)
{
    for (const ChannelPtr &old : timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap()))
        if (old->name() == channel->name() && old->type() != TimeSeriesData::tsIntermediate)
            removeTimeSeries(old);
    registerTimeSeries(TimeSeriesData::tsIntermediate, channel, true);
}

// Turns summed points into a channel. Without interpolation it has its own time column with one
// value per point; with it the values are spread over the shared index time, with 0 before the
// first and after the last point.
static DataManager::ChannelPtr sumsChannel(DataManager &store, const QString &name, TimeSeriesSums::Points points,
                                           bool interpolate)
{
    // The points are passed by value, so the sort does not touch the caller's. interp1 needs its
    // times in order.
    TimeSeriesSums::sortByTime(points);
    if (!interpolate)
        return DataManager::ChannelPtr::create(name, TimeSeriesData::tsIntermediate,
                                               DataManager::ColumnPtr::create(points.times),
                                               DataManager::ColumnPtr::create(points.sums));
    const DataManager::ColumnPtr index = store.indexTime();
    auto values = DataManager::ColumnPtr::create();
    arma::interp1(points.times, points.sums, *index, *values, "linear", 0.0);
    return DataManager::ChannelPtr::create(name, TimeSeriesData::tsIntermediate, index, values);
}

// Sums the source over each date interval. The source must not be null, nor its columns, since
// they are dereferenced without a test.
void DataManager::createTimeSeriesFromSums(ChannelPtr source, const QString &outputName,
                                           const QList<QPair<QDateTime, QDateTime>> &intervals, bool overwrite,
                                           bool interpolate)
{
    refuseTakenName(*this, outputName, overwrite);
    QVector<QPair<qint64, qint64>> spans;
    for (const auto &interval : intervals)
        spans.append({interval.first.toMSecsSinceEpoch(), interval.second.toMSecsSinceEpoch()});
    // The columns are held by their own pointers, so they outlast the source's removal when the
    // output replaces a channel of the same name.
    const ColumnPtr time = source->time();
    const ColumnPtr data = source->data();
    replaceDerivedChannel(sumsChannel(*this, outputName, TimeSeriesSums::intervals(*time, *data, spans), interpolate));
}

// Sums the source over windows of the given length and gap within each selection. Null selections
// are left out.
void DataManager::createTimeSeriesFromSums(ChannelPtr source, const QString &outputName,
                                           const QList<QSharedPointer<Selection>> &selections, double windowLength,
                                           double windowGap, bool overwrite, bool interpolate)
{
    refuseTakenName(*this, outputName, overwrite);
    QVector<QPair<double, double>> spans;
    for (const QSharedPointer<Selection> &s : selections)
        if (s)
            spans.append({s->startTimestamp(), s->endTimestamp()});
    const ColumnPtr time = source->time();
    const ColumnPtr data = source->data();
    TimeSeriesSums::Points points = TimeSeriesSums::windows(*time, *data, spans, windowLength, windowGap);
    // Windows that could not be summed are reported by their start and leave no other trace, so
    // the result may have fewer points than expected. The loop comes before the points are moved
    // into sumsChannel.
    for (double t : qAsConst(points.skippedWindows))
        MiLog().debugWithOrigin(QStringLiteral("There was an issue with an interval starting at %1. It has been "
                                               "skipped...")
                                    .arg(QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(t * 1000.0)))
                                             .toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"))),
                                Q_FUNC_INFO);
    replaceDerivedChannel(sumsChannel(*this, outputName, std::move(points), interpolate));
}

QString DataManager::dateFormatPrompt()
{
    return QStringLiteral("yyyy/mm/dd hh:xx:ss");
}

namespace {

// Passing exactly this value as offset means that none was given, so importLaserLog leaves the
// samples' own offsets alone. A value of 0 is a real offset and is set.
constexpr double kNoOffset = -1111111111;

// An invalid date counts as earlier than valid ones. A loaded log without valid dates therefore
// overlaps no log that has them.
qint64 comparableMs(const QDateTime &time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

} // namespace

// Imports a laser log in two passes: scan() checks the headers and gives the time span, read()
// builds the samples. Each refusal returns null before anything is stored, so a failed import
// leaves the lists as they were. Without an index time it throws, because mass spec data must be
// loaded first.
QSharedPointer<ImportedLaserLogFile> DataManager::importLaserLog(const QString &fileName, double offset_s)
{
    {
        std::lock_guard<std::mutex> session(sessionLock());
        if (!m_indexTime || m_indexTime->is_empty())
            throw std::runtime_error("You must import your mass spec data before importing the laser log file.");
    }
    QElapsedTimer timer;
    timer.start();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        MiLog().warningWithOrigin(tr("Could not load the file \"%1\" as read-only. Reported Error is: %2. Import "
                                     "aborted.")
                                      .arg(fileName, file.errorString()),
                                  QStringLiteral("DataManager::importLaserLog"));
        return {};
    }
    QByteArray content = file.readAll();
    file.close();
    // A file with carriage returns alone would look like a single line, so they are turned into
    // line feeds; files with ordinary endings are left as they are.
    if (!content.contains('\n') && content.contains('\r')) {
        MiLog().information(QStringLiteral("The laser log file has \\r line endings, going to try something..."));
        content.replace('\r', '\n');
    }

    LaserLogReader reader;
    const LaserLogReader::Outcome scanned = reader.scan(content);
    if (scanned == LaserLogReader::BadHeader) {
        MiLog().debugWithOrigin(QStringLiteral("No match for log file column headers. Headers read in were: ") +
                                    QString::fromUtf8(reader.firstLine()),
                                Q_FUNC_INFO);
        MiLog().information(
            tr("Could not load file \"%1\" (incorrect headers). Are you sure this is a laser log file?").arg(fileName));
        return {};
    }
    // Shared by the two places where a log may prove to have no rows, after scan() and after
    // read().
    const auto noRows = [&] {
        MiLog().warning(tr("The laser log file \"%1\" has no data rows. No data loaded.").arg(fileName));
        return QSharedPointer<ImportedLaserLogFile>();
    };
    if (reader.oldFormat())
        MiLog().information(QStringLiteral("While loading log file, %1 lines will be skipped due to old log file bug")
                                .arg(reader.mergedLineCount()));
    if (scanned == LaserLogReader::NoRows)
        return noRows();

    // A new log may neither start inside a loaded one, end on or inside one, nor enclose one.
    const qint64 newStart = comparableMs(reader.start());
    const qint64 newEnd = comparableMs(reader.end());
    QString overlap;
    {
        std::lock_guard<std::mutex> locker(m_locks[ImportedFilesLock]);
        for (const QSharedPointer<MireloImportedFile> &loaded : qAsConst(m_files)) {
            if (!loaded || loaded->fileType() != MireloImportedFile::LaserLog)
                continue;
            const qint64 s = comparableMs(loaded->startDateTime());
            const qint64 e = comparableMs(loaded->endDateTime());
            if (s < newStart && newStart < e)
                overlap = QStringLiteral("Log file start time overlaps with this log file: %1. No data loaded");
            else if ((s <= newEnd && newEnd <= e) || (newStart <= s && e <= newEnd))
                overlap = QStringLiteral("Log file end time overlaps with this log file: %1. No data loaded");
            if (!overlap.isEmpty()) {
                overlap = overlap.arg(loaded->filePath().path());
                break;
            }
        }
    }
    if (!overlap.isEmpty()) {
        MiLog().errorWithOrigin(overlap, QStringLiteral("log file importer"));
        return {};
    }

    const LaserLogReader::Outcome read = reader.read();
    // Logged before the outcome is examined, so blank lines are reported for a log that is then
    // refused as well.
    for (const auto &blank : reader.blankLines())
        MiLog().debugWithOrigin(QStringLiteral("The laser log file loader encountered a blank line at %1: %2")
                                    .arg(blank.first)
                                    .arg(blank.second),
                                Q_FUNC_INFO);
    if (read == LaserLogReader::BadTimestamp) {
        MiLog().errorWithOrigin(tr("Could not read the date format in the the laser log file \"%1\". No data loaded.")
                                    .arg(reader.badTimestamp()),
                                QStringLiteral("log file importer"));
        return {};
    }
    // Damage that leaves some samples is a warning and the import goes on; damage that leaves none
    // is an error and ends it.
    const QStringList damage = reader.damageWarnings(fileName);
    if (read == LaserLogReader::NoSamples) {
        MiLog().errorWithOrigin(tr("Could not load the laser log file \"%1\": its damage leaves no sample. %2")
                                    .arg(fileName, damage.join(QLatin1Char(' '))),
                                QStringLiteral("log file importer"));
        return {};
    }
    if (read == LaserLogReader::NoRows)
        return noRows();
    for (const QString &text : damage)
        MiLog().warningWithOrigin(text, QStringLiteral("log file importer"));

    // The log's own path as a QDir. Samples and record both carry it, and unloadLaserLogFile,
    // applyOffsetToLaserLogSamples and read() find them by comparing it.
    const QDir source(fileName);
    QList<QSharedPointer<LaserLogSample>> samples;
    for (const LaserLogReader::Span &span : reader.spans()) {
        auto sample =
            QSharedPointer<LaserLogSample>::create(span.name, span.start, span.end, source, span.shape, span.spotHeight,
                                                   span.spotWidth, span.repRate, span.scanSpeed, span.angle, 0.0);
        sample->setSourceFileName(fileName);
        sample->setStartX(span.startX);
        sample->setStartY(span.startY);
        sample->setStartZ(span.startZ);
        sample->setEndX(span.endX);
        sample->setEndY(span.endY);
        sample->setEndZ(span.endZ);
        // The list shares the sample with the record made below, so the offset set next is seen
        // through both.
        appendLogSampleToLogSampleList(sample);
        if (offset_s != kNoOffset)
            sample->setOffset(offset_s);
        samples.append(sample);
    }
    // The first and last logged times become the record's span.
    const LaserLogReader::Column &time = reader.arrays().value(QStringLiteral("laserLogTime"));
    auto record = QSharedPointer<ImportedLaserLogFile>::create(
        time.front(), time.back(), source, QDateTime::currentDateTime(), samples, 0.0, reader.arrays());
    record->setImagesPath(LaserLogReader::imagesFolder(fileName));
    if (!record->imagesPath().isEmpty()) {
        QStringList names;
        for (const auto &sample : qAsConst(samples))
            names << sample->sampleName();
        // The images come back in the order of the names, and value(i) gives an empty name where
        // the list is too short.
        const QStringList images = LaserLogReader::matchImages(record->imagesPath(), names);
        for (int i = 0; i < samples.size(); ++i)
            samples.at(i)->setImageFileName(images.value(i));
    }
    // Comes after the images are set because it sends logFileAdded, so a receiver gets a finished
    // record.
    appendFileToFileList(record);
    MiLog().information(tr("Loaded %1 laser log samples from the file \"%2\"").arg(samples.size()).arg(fileName));
    Q_EMIT logsChanged();
    qDebug() << "Time for laser log import: " << timer.elapsed() << " ms";
    return record;
}

// Sets, not adds, the offset on the samples of one log, so a second call with the same value
// changes nothing. With adjustTime the file's record gets it too.
void DataManager::applyOffsetToLaserLogSamples(const QString &pathToLogFile, double newOffset, bool adjustTime)
{
    const QDir path(pathToLogFile);
    int count = 0;
    {
        std::lock_guard<std::mutex> locker(m_locks[LaserLogLock]);
        for (const QSharedPointer<LaserLogSample> &sample : qAsConst(m_laserLogSamples))
            if (sample && sample->sourceFileDir() == path) {
                sample->setOffset(newOffset);
                ++count;
            }
    }
    MiLog().information(tr("Adjusted the time of %1 laser samples by %2 s").arg(count).arg(newOffset));
    if (!adjustTime)
        return;
    // Taken after the sample lock has been released, so the two are not held together.
    std::lock_guard<std::mutex> locker(m_locks[ImportedFilesLock]);
    for (const QSharedPointer<MireloImportedFile> &file : qAsConst(m_files))
        if (file && file->fileType() == MireloImportedFile::LaserLog && file->filePath() == path)
            if (const auto log = file.objectCast<ImportedLaserLogFile>())
                log->setTimeOffset(newOffset);
}

// Reads internal standard values from a table and writes them to the selections whose name or
// group matches a sample. Returns the counts, the unmatched names and the elements, or an empty
// map when the file cannot be opened. Baseline groups are left out, and reference materials too
// unless applyToRMs is set.
QMap<QString, QVariant> DataManager::importMirelo3ISFile(const QString &fileName, bool applyToRMs)
{
    if (fileName.isEmpty())
        return {};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        MiLog().warning(
            tr("Couldn't open the IS file %1 for the following reason: %2").arg(fileName, file.errorString()));
        return {};
    }
    // Names that do not end in .csv are read as tab-separated.
    const bool commas = fileName.endsWith(QLatin1String(".csv"));
    qDebug() << (commas ? "FileName ends with .csv" : "FileName ends with .txt");
    InternalStandardTable table;
    table.read(file, commas ? QLatin1Char(',') : QLatin1Char('\t'), listOfElementSymbols());
    for (const QString &column : table.skippedColumns()) {
        qDebug() << "Did not load this column: " << column;
        MiLog().warning(tr("While importing IS values, did not load this column: %1").arg(column));
    }

    // An element of the table without a value for this sample is written as 0. The units are set
    // along with the values, so createTimeSeriesFromMetaData takes them as weight percent without
    // converting.
    const auto writeValues = [&table](const QSharedPointer<Selection> &selection, const QString &sample) {
        const QMap<QString, double> values = table.values(sample);
        for (const QString &element : table.elements())
            selection->setProperty(element, values.value(element));
        selection->setProperty(QStringLiteral("Internal units"), QStringLiteral("wtpc"));
    };
    const QList<QSharedPointer<SelectionGroup>> groups = selectionGroups();
    int selsChanged = 0;
    int groupsChanged = 0;
    int missedCount = 0;
    QString missed;
    for (const QString &sample : table.sampleNames()) {
        bool matched = false;
        // The name is text, not a pattern; a name that is empty once simplified matches nothing.
        const QString name = sample.simplified().isEmpty() ? QString() : sample;
        for (const QSharedPointer<SelectionGroup> &group : groups) {
            if (name.isEmpty() || !group || group->type() == SelectionGroup::sgBaseline ||
                (group->type() == SelectionGroup::sgReferenceMaterial && !applyToRMs))
                continue;
            const QList<QSharedPointer<Selection>> selections = group->selections();
            // A group whose name contains the sample's name, in whatever case, takes the values
            // for its whole content: "glass" matches "Glass A". Its selections are then not
            // compared one by one. In other groups a selection must have the full name.
            if (group->name().contains(name, Qt::CaseInsensitive)) {
                for (const QSharedPointer<Selection> &selection : selections)
                    writeValues(selection, sample);
                ++groupsChanged;
                MiLog().information(tr("Loaded IS values for entirety of %1, with %2 selections IS values updated.")
                                        .arg(group->name())
                                        .arg(selections.size()));
                matched = true;
                continue;
            }
            for (const QSharedPointer<Selection> &selection : selections)
                if (selection->name().toLower() == name.toLower()) {
                    writeValues(selection, sample);
                    // Counts selections matched by their own name; those reached through their
                    // group are counted in groupsChanged, as one per group and sample.
                    ++selsChanged;
                    matched = true;
                }
        }
        if (!matched) {
            missed += sample + QStringLiteral(", ");
            ++missedCount;
        }
    }
    MiLog().information(tr("%1 selections were updated with IS values").arg(selsChanged));
    // From 10 unmatched names on, the warning drops the list; the returned map still holds it.
    if (missedCount >= 10)
        MiLog().warning(
            tr("Did not find a match for 10 or more sample names from the IS values file \"%1\".").arg(fileName));
    else if (missedCount > 0)
        MiLog().warning(
            tr("Did not find a match for the following sample names from the IS values file \"%1\". ").arg(fileName) +
            QStringLiteral("\r") + missed);
    Q_EMIT dataChanged();
    return {{QStringLiteral("selsChanged"), selsChanged},
            {QStringLiteral("groupsChanged"), groupsChanged},
            {QStringLiteral("missedNames"), missed},
            {QStringLiteral("elements"), table.elements()}};
}

// Writes the session as JSON under the keys that read() looks for. Of the channels the input list
// is written here, TotalBeam included.
QJsonObject DataManager::write()
{
    QJsonObject json;
    {
        ResultsManager results(this);
        results.write(json);
    }
    QJsonArray groups;
    for (const QSharedPointer<SelectionGroup> &group : selectionGroups()) {
        if (!group)
            continue;
        QJsonObject object;
        group->write(object);
        // Set after the group has written itself, so this name stands at the top level, where
        // read() looks first.
        object.insert(QStringLiteral("Name"), group->name());
        groups.append(object);
    }
    json.insert(QStringLiteral("Selection Groups"), groups);
    QJsonArray inputs;
    // Loops over a copy, so the list is not locked while the channels write their data.
    for (const ChannelPtr &channel : copyList(InputLock)) {
        QJsonObject object;
        channel->write(object);
        inputs.append(object);
    }
    json.insert(QStringLiteral("Inputs"), inputs);
    QJsonArray files;
    {
        std::lock_guard<std::mutex> locker(m_locks[ImportedFilesLock]);
        for (const QSharedPointer<MireloImportedFile> &file : qAsConst(m_files)) {
            // One object is appended per file even if the cast fails, in which case it stays
            // empty.
            QJsonObject object;
            if (file->fileType() == MireloImportedFile::MassSpec) {
                if (const auto massSpec = file.objectCast<ImportedMassSpecFile>())
                    massSpec->write(object);
            } else if (const auto log = file.objectCast<ImportedLaserLogFile>()) {
                log->write(object);
            }
            files.append(object);
        }
    }
    json.insert(QStringLiteral("Files"), files);
    QJsonArray samples;
    {
        std::lock_guard<std::mutex> locker(m_locks[ImportedSamplesLock]);
        for (const QSharedPointer<MireloSampleMetaData> &sample : qAsConst(m_samples)) {
            QJsonObject object;
            sample->write(object);
            samples.append(object);
        }
    }
    json.insert(QStringLiteral("Samples"), samples);
    QJsonArray logSamples;
    {
        std::lock_guard<std::mutex> locker(m_locks[LaserLogLock]);
        for (const QSharedPointer<LaserLogSample> &sample : qAsConst(m_laserLogSamples)) {
            QJsonObject object;
            sample->write(object);
            logSamples.append(object);
        }
    }
    json.insert(QStringLiteral("Laser Log Samples"), logSamples);
    MiLog().write(json);
    return json;
}

// Replaces channels and groups with those in the JSON, then rebuilds what is derived from them.
// Groups come first, then inputs, files and samples; the total beam follows once files and inputs
// are in place, and the results come last.
void DataManager::read(const QJsonObject &json)
{
    // What is dropped is released after the locks, so no destructor runs under them.
    ChannelList dropped[5];
    QList<QSharedPointer<SelectionGroup>> droppedGroups;
    for (int i = InputLock; i <= TempLock; ++i) {
        std::lock_guard<std::mutex> locker(m_locks[i]);
        // The swap leaves the store's list empty in one short step, and one lock is held at a
        // time.
        dropped[i].swap(m_channels[i]);
    }
    {
        std::lock_guard<std::mutex> session(sessionLock());
        m_indexTime = ColumnPtr::create();
        m_totalBeam = ColumnPtr::create();
    }
    {
        std::lock_guard<std::mutex> lock(m_activeLock);
        m_activeSelectionGroup.reset();
        m_activeSelection.reset();
    }
    {
        std::lock_guard<std::mutex> locker(m_locks[GroupListLock]);
        droppedGroups.swap(m_groups);
    }
    // Must wait until the old groups are off the list and its lock is free, and must come before
    // new groups are added, whose names may be the same.
    unwireGroups(droppedGroups);

    // The group must be known to the store by name before it reads its selections.
    for (const QJsonValue &value : json.value(QStringLiteral("Selection Groups")).toArray()) {
        const QJsonObject object = value.toObject();
        QString name = object.value(QStringLiteral("Name")).toString();
        // The name may also stand among the group's properties. A name missing from both places
        // makes addSelectionGroup throw.
        if (name.isEmpty())
            name = object.value(QStringLiteral("Properties")).toObject().value(QStringLiteral("Name")).toString();
        auto group = QSharedPointer<SelectionGroup>::create(this, name, SelectionGroup::sgSample);
        // Added silently and announced after it has read its content, so receivers do not see an
        // empty group.
        addSelectionGroup(group, false);
        group->read(object);
        Q_EMIT selectionGroupsChanged();
        Q_EMIT selectionGroupCreated(group);
    }
    ChannelList inputs;
    for (const QJsonValue &value : json.value(QStringLiteral("Inputs")).toArray())
        inputs.append(ChannelPtr::create(value.toObject()));
    {
        std::lock_guard<std::mutex> locker(m_locks[InputLock]);
        // Appended together under one lock, after the channels have been built without it.
        m_channels[InputLock] += inputs;
    }
    const QList<QSharedPointer<SelectionGroup>> groups = selectionGroups();
    if (!groups.isEmpty()) {
        std::lock_guard<std::mutex> lock(m_activeLock);
        // The first group becomes the active one without a signal of its own; the signals at the
        // end tell receivers to look again.
        m_activeSelectionGroup = groups.first();
    }

    QList<QSharedPointer<MireloImportedFile>> files;
    for (const QJsonValue &value : json.value(QStringLiteral("Files")).toArray()) {
        const QJsonObject object = value.toObject();
        // A file type other than MassSpec is read as a laser log.
        if (object.value(QStringLiteral("File Type")).toString() == QLatin1String("MassSpec")) {
            auto record = QSharedPointer<ImportedMassSpecFile>::create();
            record->read(object);
            files.append(record);
        } else {
            auto record = QSharedPointer<ImportedLaserLogFile>::create();
            record->read(object);
            files.append(record);
        }
    }
    QList<QSharedPointer<MireloSampleMetaData>> samples;
    for (const QJsonValue &value : json.value(QStringLiteral("Samples")).toArray()) {
        auto sample = QSharedPointer<MireloSampleMetaData>::create();
        sample->read(value.toObject());
        samples.append(sample);
    }
    QList<QSharedPointer<LaserLogSample>> logSamples;
    for (const QJsonValue &value : json.value(QStringLiteral("Laser Log Samples")).toArray()) {
        auto sample = QSharedPointer<LaserLogSample>::create();
        sample->read(value.toObject());
        logSamples.append(sample);
    }
    {
        std::lock_guard<std::mutex> locker(m_locks[ImportedFilesLock]);
        for (const QSharedPointer<MireloImportedFile> &file : qAsConst(files)) {
            m_files.append(file);
            if (file->fileType() == MireloImportedFile::MassSpec)
                m_massSpecFiles.append(file.objectCast<ImportedMassSpecFile>());
            else
                m_laserLogFiles.append(file.objectCast<ImportedLaserLogFile>());
        }
        {
            // Nested inside the file lock, in the order files before samples that unloadFileData
            // and reset() also use.
            std::lock_guard<std::mutex> samplesLocker(m_locks[ImportedSamplesLock]);
            m_samples += samples;
        }
        // The samples are stored apart from their log, so each is given back to the record with
        // the same path. This needs the records to be in m_files already, hence the order. The
        // sample object is shared by the record and the sample list.
        for (const QSharedPointer<LaserLogSample> &sample : qAsConst(logSamples))
            for (const QSharedPointer<MireloImportedFile> &file : qAsConst(m_files))
                if (file->fileType() == MireloImportedFile::LaserLog && file->filePath() == sample->sourceFileDir())
                    if (const auto log = file.objectCast<ImportedLaserLogFile>())
                        log->appendSample(sample);
    }
    {
        std::lock_guard<std::mutex> locker(m_locks[LaserLogLock]);
        m_laserLogSamples += logSamples;
    }
    MiLog().read(json.value(QStringLiteral("Log Entries")).toArray());
    // Waits for the files because indexHash is built from their names, and for the inputs because
    // they are summed. The TotalBeam that came with the inputs is replaced by the new one.
    calculateTotalBeam();
    Q_EMIT logsChanged();
    Q_EMIT dataChanged();
    Q_EMIT selectionGroupsChanged();
    Q_EMIT selectionsChanged();
    // Last, so the results are worked out from the restored channels, groups and index time.
    Session().results()->update(QList<QSharedPointer<Selection>>(), QList<ChannelPtr>());
}
