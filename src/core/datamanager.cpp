/*
 * Holds a session's channels, selection groups and imported files, and hands out shared pointers
 * to them by name, type, position, element or mass. Channels sit in one list per type, each with
 * its own lock, and the session's data mutex is taken before a list lock wherever both are held.
 * Lookups mostly copy a list under its lock and then search the copy. Changes are made under the
 * locks and announced by signals after the locks are released, because slots may call back into
 * the manager and the mutexes are not recursive.
 */
#include "datamanager.h"

#include "log.h"
#include "sessionmanager.h"

#include <QDebug>
#include <QMetaEnum>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// The fallback serves only for a key that is not stored. A stored value that can't be converted
// gives method 0, smMeanNoOutlierRejection, whatever the fallback is.
TimeSeriesData::StatsMethod storedStatsMethod(const QString &key, TimeSeriesData::StatsMethod fallback)
{
    QVariant value = QSettings().value(key, int(fallback));
    const int id = qMetaTypeId<TimeSeriesData::StatsMethod>();
    if (!value.convert(id))
        return TimeSeriesData::StatsMethod(0);
    return value.value<TimeSeriesData::StatsMethod>();
}

QString statsMethodKey(TimeSeriesData::StatsMethod method)
{
    // valueToKey returns null for a number that is not in the enum, which gives an empty string
    // here.
    return QString::fromLatin1(QMetaEnum::fromType<TimeSeriesData::StatsMethod>().valueToKey(method));
}

} // namespace

// Both columns start empty rather than null: indexTime throws on a null column but returns an
// empty one, and calculateTotalBeam takes an empty index time as one still to be filled.
DataManager::DataManager(QObject *parent)
    : QObject(parent), m_indexTime(ColumnPtr::create()), m_totalBeam(ColumnPtr::create())
{
    // Lets Qt copy this pointer type by its type id, as queued signal arguments need.
    qRegisterMetaType<QSharedPointer<MireloImportedFile>>();
    m_normalStatsMethod =
        storedStatsMethod(QStringLiteral("Stats/NormalDefault"), TimeSeriesData::smMean3SDOutlierRejection);
    m_baselineStatsMethod =
        storedStatsMethod(QStringLiteral("Stats/BaselineDefault"), TimeSeriesData::smMeanNoOutlierRejection);
}

DataManager::~DataManager()
{
    // Takes the locks in index order and holds them all while the channel and group lists are
    // emptied, so no thread that uses these locks is still reading a list.
    for (int i = InputLock; i <= ImportedSamplesLock; ++i)
        m_locks[i].lock();
    for (int i = 0; i < 5; ++i)
        m_channels[i].clear();
    m_groups.clear();
    // The mutexes are members, and destroying a locked one is undefined, so they are released
    // before the members go.
    for (int i = InputLock; i <= ImportedSamplesLock; ++i)
        m_locks[i].unlock();
}

TimeSeriesData::StatsMethod DataManager::baselineStatsMethod() const
{
    return m_baselineStatsMethod;
}

TimeSeriesData::StatsMethod DataManager::normalStatsMethod() const
{
    return m_normalStatsMethod;
}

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

// Works on a list the caller has copied, so group names are read without the group list lock. Null
// entries are passed over.
bool groupNameTaken(const QList<QSharedPointer<SelectionGroup>> &groups, const QString &name)
{
    return std::any_of(groups.cbegin(), groups.cend(),
                       [&name](const QSharedPointer<SelectionGroup> &g) { return g && g->name() == name; });
}

// Position i is the index of the type's list in m_channels and of its lock in m_locks, so the
// order here must match both.
const TimeSeriesData::TimeSeriesType kTypes[5] = {TimeSeriesData::tsInput, TimeSeriesData::tsIntermediate,
                                                  TimeSeriesData::tsOutput, TimeSeriesData::tsSpline,
                                                  TimeSeriesData::tsTemp};

// Being marked noreturn, it can end a function that has to return a value, as in
// timeSeriesByElement.
[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toLocal8Bit().toStdString());
}

} // namespace

QSharedPointer<SelectionGroup> DataManager::createSelectionGroup(const QString &name,
                                                                 SelectionGroup::SelectionGroupType type)
{
    if (groupNameTaken(selectionGroups(), name))
        throw std::runtime_error(
            tr("[DataManager::createSelectionGroup] a group named %1 already exists").arg(name).toStdString());
    auto group = QSharedPointer<SelectionGroup>::create(this, name, type);
    // A QObject has to be moved by the thread it lives in. The group was made just above, so that
    // is the calling thread, which need not be the session's.
    group->moveToThread(Session().thread());
    {
        std::lock_guard<std::mutex> locker(m_locks[GroupListLock]);
        m_groups.append(group);
    }
    // Sent once the lock is released: a slot that calls selectionGroups() takes the same mutex and
    // would otherwise deadlock.
    Q_EMIT selectionGroupsChanged();
    Q_EMIT selectionGroupCreated(group);
    return group;
}

// Adds a group made elsewhere, which must have a name not yet in use. Unlike createSelectionGroup
// it leaves the group in its thread, and without emitSignals listeners are not told of the
// addition.
void DataManager::addSelectionGroup(QSharedPointer<SelectionGroup> group, bool emitSignals)
{
    if (!group || group->name().isEmpty())
        throw std::runtime_error(tr("[DataManager] selection group name cannot be blank").toStdString());
    if (groupNameTaken(selectionGroups(), group->name()))
        throw std::runtime_error(
            tr("[DataManager] selection group named %1 already exists").arg(group->name()).toStdString());
    {
        std::lock_guard<std::mutex> locker(m_locks[GroupListLock]);
        m_groups.append(group);
    }
    if (emitSignals) {
        Q_EMIT selectionGroupsChanged();
        Q_EMIT selectionGroupCreated(group);
    }
}

// Returns the first group of that name and throws when there is none, so callers need no null
// check.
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

// The copy lets callers walk the list without the lock. It holds shared pointers, so the groups
// stay alive during the walk even if the manager drops them, but later additions don't show in it.
QList<QSharedPointer<SelectionGroup>> DataManager::selectionGroups() const
{
    std::lock_guard<std::mutex> locker(m_locks[GroupListLock]);
    return m_groups;
}

QList<QSharedPointer<SelectionGroup>> DataManager::selectionGroups(SelectionGroup::SelectionGroupTypes types) const
{
    QList<QSharedPointer<SelectionGroup>> out;
    for (const QSharedPointer<SelectionGroup> &g : selectionGroups())
        if (g && types.testFlag(g->type()))
            out.append(g);
    return out;
}

// An empty list stands for all groups of the manager. The result is the highest status found, so
// the values of SelectionErrorStatus must rise with severity; with no selections at all it is
// sesOK.
Selection::SelectionErrorStatus DataManager::checkSelections(QList<QSharedPointer<SelectionGroup>> groups) const
{
    if (groups.isEmpty())
        groups = selectionGroups();
    Selection::SelectionErrorStatus worst = Selection::sesOK;
    for (const QSharedPointer<SelectionGroup> &group : qAsConst(groups)) {
        if (!group)
            continue;
        for (const QSharedPointer<Selection> &selection : group->selections())
            if (selection && selection->errorStatus() > worst)
                worst = selection->errorStatus();
    }
    return worst;
}

QSharedPointer<SelectionGroup> DataManager::activeSelectionGroup() const
{
    std::lock_guard<std::mutex> lock(m_activeLock);
    return m_activeSelectionGroup;
}

// Setting the group that is already active changes nothing, keeps the active selection and sends
// no signal. Another group, or null, also clears the active selection, which is why both signals
// follow, after the lock is released.
void DataManager::setActiveSelectionGroup(QSharedPointer<SelectionGroup> group)
{
    {
        std::lock_guard<std::mutex> lock(m_activeLock);
        if (group == m_activeSelectionGroup)
            return;
        m_activeSelectionGroup = group;
        m_activeSelection.reset();
    }
    emit activeSelectionChanged();
    emit activeSelectionGroupChanged();
}

// Only a single type matches: a combination of flags, or an unknown value, gives -1, which callers
// must test before using it as an index.
int DataManager::listIndex(TimeSeriesData::TimeSeriesType type)
{
    for (int i = 0; i < 5; ++i)
        if (kTypes[i] == type)
            return i;
    return -1;
}

// Where this mutex and one of m_locks are both held, this one is taken first. Taking them the
// other way round could deadlock with the methods that keep to this order.
std::mutex &DataManager::sessionLock()
{
    return Session().m_dataMutex;
}

// Takes the list's own lock, so the caller must not hold it already; holding the session lock is
// fine.
DataManager::ChannelList DataManager::copyList(int index) const
{
    std::lock_guard<std::mutex> locker(m_locks[index]);
    return m_channels[index];
}

// Adds a channel to the list of its type. Names are checked within that list only, so an input and
// an output may share a name. The check and the append happen under the same locks, so two threads
// can't both register one name.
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
        ChannelList sameName;
        // Matches are gathered first because removing them during the walk would upset the
        // iteration. Registering a channel again with replace takes it out and appends it, so it
        // moves to the end instead of appearing twice.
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
    // A replacement is announced as a deletion followed by a creation under the same name, with
    // one deletion signal even if several channels were removed.
    if (replaced)
        Q_EMIT channelDeleted(name);
    Q_EMIT channelCreated(name);
}

// Builds a channel from two arrays and registers it, replacing a channel of the same name and
// type. The type words are compared in their translated form, and a word that matches none leaves
// the type at tsInput.
void DataManager::registerTimeSeriesFromMireloArrays(const QString &typeString, const QString &name,
                                                     const QVariantMap &properties, const MireloArray &data,
                                                     const MireloArray &time)
{
    qDebug() << Q_FUNC_INFO << name;
    TimeSeriesData::TimeSeriesType type = TimeSeriesData::tsInput;
    if (typeString == tr("input"))
        type = TimeSeriesData::tsInput;
    else if (typeString == tr("intermediate"))
        type = TimeSeriesData::tsIntermediate;
    else if (typeString == tr("output"))
        type = TimeSeriesData::tsOutput;
    auto channel = ChannelPtr::create(name, type, ColumnPtr::create(time), ColumnPtr::create(data));
    // Set before registering, so that slots of channelCreated already find them. A key that names
    // a declared property, such as "units", goes through its setter; others become dynamic
    // properties.
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
        channel->setProperty(it.key().toLocal8Bit().constData(), it.value());
    // The type is read back from the channel because a property named "type" goes through setType
    // and may have changed it.
    registerTimeSeries(channel->type(), channel, true);
}

// Copies the wanted lists in the order of kTypes, then filters the copy. The session lock spans
// all the copies, so no registration can fall between them, and it is released before the
// channels' properties are read.
DataManager::ChannelList DataManager::timeSeriesList(TimeSeriesData::TimeSeriesTypes types,
                                                     const QVariantMap &filter) const
{
    ChannelList all;
    {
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
        // A channel has to match all entries of the filter. One that lacks a property yields an
        // invalid QVariant, which does not equal a set value.
        for (auto it = filter.constBegin(); match && it != filter.constEnd(); ++it)
            match = channel->property(it.key().toLocal8Bit().constData()) == it.value();
        if (match)
            matching.append(channel);
    }
    return matching;
}

// Searches the lists in index order under their locks and returns the first match, so when two
// types share a name, the lower index wins unless `types` leaves it out. A missing name throws;
// timeSeriesExists answers the same question without an exception.
DataManager::ChannelPtr DataManager::timeSeries(const QString &name, TimeSeriesData::TimeSeriesTypes types) const
{
    {
        std::lock_guard<std::mutex> session(Session().m_dataMutex);
        for (int i = InputLock; i <= TempLock; ++i) {
            // The shift turns a list index into its type flag: index 2 gives 4, tsOutput.
            if (!types.testFlag(TimeSeriesData::TimeSeriesType(1 << i)))
                continue;
            std::lock_guard<std::mutex> lock(m_locks[i]);
            for (const ChannelPtr &channel : m_channels[i])
                if (channel && channel->name() == name)
                    return channel;
        }
    }
    throw std::runtime_error(QStringLiteral("[DataManager::timeSeries] no matches for %1").arg(name).toStdString());
    const ChannelList channels = timeSeriesList(types, QVariantMap());
    for (const ChannelPtr &channel : channels)
        if (channel->name() == name)
            return channel;
    fail(tr("[DataManager::timeSeries] no matches for %1").arg(name));
}

bool DataManager::timeSeriesExists(const QString &name, TimeSeriesData::TimeSeriesTypes types) const
{
    const ChannelList channels = timeSeriesList(types, QVariantMap());
    for (const ChannelPtr &channel : channels)
        if (channel->name() == name)
            return true;
    return false;
}

// Counts through the wanted lists as if they were joined in the order of kTypes. With 3 inputs and
// 2 outputs, index 4 passes the inputs, becomes 1 and gives the second output. channelList puts
// splines before outputs, so its positions can't be used here when both are wanted. A negative or
// too large index throws.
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

// Looks at output channels only and returns the first whose "Element" property equals the text.
DataManager::ChannelPtr DataManager::timeSeriesByElement(const QString &element) const
{
    const ChannelList channels = timeSeriesList(TimeSeriesData::tsOutput, QVariantMap());
    const QVariant wanted(element);
    for (const ChannelPtr &channel : channels)
        if (channel->property("Element") == wanted)
            return channel;
    fail(tr("[DataManager::timeSeriesByElement] no matches for %1").arg(element));
}

// Picks the channel of one type whose "Mass" lies nearest to the wanted mass, within the
// tolerance, limits included. Near ties are settled by "Priority", then by the order of the list.
// Throws when no channel qualifies.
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
        // The negated comparisons also turn away NaN, which would pass if they were written as
        // value < 0 or distance > tolerance.
        if (!(value >= 0.0) || !(std::abs(value - mass) <= tolerance))
            continue;
        const int priority =
            channel->hasProperty(QStringLiteral("Priority")) ? channel->property("Priority").toInt() : 0;
        candidates.push_back({channel, std::abs(value - mass), priority});
    }
    if (candidates.empty())
        noMatch();
    // Distances whose difference is zero or subnormal count as equal, and then the higher priority
    // goes first. For mass 100, channels at 99.5 with priority 0 and at 100.5 with priority 2 are
    // both 0.5 away, so the second wins; one at 100.25 beats both. Priorities count only if their
    // sum is above zero, otherwise the list order stands.
    const auto before = [](const Candidate &a, const Candidate &b) {
        const double d = a.distance - b.distance;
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
    return candidates.front().channel;
}

// Locks one list at a time, so while other threads add or remove channels the total need not match
// any single moment.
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

QStringList DataManager::channelList(TimeSeriesData::TimeSeriesTypes types, const QString &filterText) const
{
    // Names come as inputs, intermediates, splines, outputs. Index 4 is left out, so temporary
    // channels are not listed even when `types` asks for them.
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
        // A case-sensitive search for the text anywhere in the name; an empty text keeps all
        // names.
        if (filterText.isEmpty() || name.contains(filterText))
            names.append(name);
    }
    return names;
}

// Searches the list it is given, not the manager's own, so it takes no lock. Null entries are
// skipped.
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

QStringList DataManager::listOfElementSymbols()
{
    // The order follows the English element names, not the symbols: Sb (antimony) stands after Am,
    // and W (tungsten) after Ti. A binary search by symbol would need a sorted copy.
    return QStringList{"Ac",  "Al",  "Am",  "Sb",  "Ar",  "As",  "At",  "Ba", "Bk", "Be", "Bi", "Bh", "B",  "Br", "Cd",
                       "Ca",  "Cf",  "C",   "Ce",  "Cs",  "Cl",  "Cr",  "Co", "Cu", "Cm", "Ds", "Db", "Dy", "Es", "Er",
                       "Eu",  "Fm",  "F",   "Fr",  "Gd",  "Ga",  "Ge",  "Au", "Hf", "Hs", "He", "Ho", "H",  "In", "I",
                       "Ir",  "Fe",  "Kr",  "La",  "Lr",  "Pb",  "Li",  "Lu", "Mg", "Mn", "Mt", "Md", "Hg", "Mo", "Nd",
                       "Ne",  "Np",  "Ni",  "Nb",  "N",   "No",  "Os",  "O",  "Pd", "P",  "Pt", "Pu", "Po", "K",  "Pr",
                       "Pm",  "Pa",  "Ra",  "Rn",  "Re",  "Rh",  "Rg",  "Rb", "Ru", "Rf", "Sm", "Sc", "Sg", "Se", "Si",
                       "Ag",  "Na",  "Sr",  "S",   "Ta",  "Tc",  "Te",  "Tb", "Tl", "Th", "Tm", "Sn", "Ti", "W",  "Uub",
                       "Uuh", "Uuo", "Uup", "Uuq", "Uus", "Uut", "Uuu", "U",  "V",  "Xe", "Yb", "Y",  "Zn", "Zr"};
}

// Removes this very channel, compared by pointer, so another of the same name stays.
// channelDeleted is sent even if the channel was not in the list; null is ignored.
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
    // Collected before the lists are cleared, since the signals below need the names. Neither
    // channelList nor the loop covers temporary channels, so these stay and are not announced.
    const QStringList names = channelList(types, QString());
    for (int i = 0; i < 4; ++i) {
        if (!types.testFlag(kTypes[i]))
            continue;
        std::lock_guard<std::mutex> locker(m_locks[i]);
        m_channels[i].clear();
    }
    for (const QString &name : names)
        Q_EMIT channelDeleted(name);
    Q_EMIT dataChanged();
}

void DataManager::reset()
{
    // Dropped references are released after the locks, so no destructor runs under them.
    ChannelList dropped[6];
    // Declared after `dropped` and therefore destroyed before it, so the groups are let go ahead
    // of the channels.
    QList<QSharedPointer<SelectionGroup>> droppedGroups;
    {
        // The session and group list locks are held until everything is replaced; the other locks
        // are taken one at a time inside them, and code that nests these locks must keep this
        // order.
        std::lock_guard<std::mutex> session(sessionLock());
        std::lock_guard<std::mutex> groups(m_locks[GroupListLock]);
        for (int i = 0; i < 5; ++i) {
            std::lock_guard<std::mutex> locker(m_locks[i]);
            dropped[i].swap(m_channels[i]);
        }
        dropped[5].swap(m_channels[5]);
        // New columns are put in place instead of clearing the old ones, so a caller that still
        // holds a pointer from indexTime() keeps its values.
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
        // Goes back to the built-in methods; the stored settings are read only in the constructor.
        m_normalStatsMethod = TimeSeriesData::smMean3SDOutlierRejection;
        m_baselineStatsMethod = TimeSeriesData::smMeanNoOutlierRejection;
    }
    Q_EMIT dataChanged();
    Q_EMIT logsChanged();
    Q_EMIT selectionsChanged();
    Q_EMIT selectionGroupsChanged();
}

// Returns the shared column itself, not a copy. It is empty until calculateTotalBeam has found an
// input channel, so callers must allow for zero length.
DataManager::ColumnPtr DataManager::indexTime() const
{
    std::lock_guard<std::mutex> session(sessionLock());
    if (!m_indexTime)
        throw std::runtime_error("[DataManager::indexTime] index time is null");
    return m_indexTime;
}

// Fills the index time from the longest input channel; among equal lengths the first one wins. An
// index time that already holds points is kept until reset, and without input channels nothing
// changes.
void DataManager::calculateTotalBeam()
{
    ChannelPtr longest;
    for (const ChannelPtr &channel : timeSeriesList(TimeSeriesData::tsInput, QVariantMap()))
        if (channel && (!longest || channel->length() > longest->length()))
            longest = channel;
    // Taken only now because timeSeriesList locks the same mutex, which is not recursive.
    std::lock_guard<std::mutex> session(sessionLock());
    // The column is copied, so later changes to the channel's own time column don't reach the
    // index time.
    if (longest && (!m_indexTime || m_indexTime->is_empty()))
        m_indexTime = ColumnPtr::create(*longest->time());
}

// Returns a copy taken under the lock, so the caller's list is unaffected by a later reset.
QList<QSharedPointer<ImportedMassSpecFile>> DataManager::importedMassSpecFiles() const
{
    std::lock_guard<std::mutex> locker(m_locks[ImportedFilesLock]);
    return m_massSpecFiles;
}

QList<QSharedPointer<ImportedLaserLogFile>> DataManager::importedLaserLogFiles() const
{
    std::lock_guard<std::mutex> locker(m_locks[ImportedFilesLock]);
    return m_laserLogFiles;
}
