#include "datamanager.h"

#include "log.h"
#include "sessionmanager.h"

#include <QDebug>

#include <algorithm>
#include <stdexcept>

#include <QMetaEnum>
#include <QSettings>

namespace {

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
    return QString::fromLatin1(QMetaEnum::fromType<TimeSeriesData::StatsMethod>().valueToKey(method));
}

} // namespace

DataManager::DataManager(QObject *parent)
    : QObject(parent), m_indexTime(ColumnPtr::create()), m_totalBeam(ColumnPtr::create())
{
    qRegisterMetaType<QSharedPointer<MireloImportedFile>>();
    m_normalStatsMethod =
        storedStatsMethod(QStringLiteral("Stats/NormalDefault"), TimeSeriesData::smMean3SDOutlierRejection);
    m_baselineStatsMethod =
        storedStatsMethod(QStringLiteral("Stats/BaselineDefault"), TimeSeriesData::smMeanNoOutlierRejection);
}

DataManager::~DataManager()
{
    for (int i = InputLock; i <= ImportedSamplesLock; ++i)
        m_locks[i].lock();
    for (int i = 0; i < 5; ++i)
        m_channels[i].clear();
    m_groups.clear();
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

bool groupNameTaken(const QList<QSharedPointer<SelectionGroup>> &groups, const QString &name)
{
    return std::any_of(groups.cbegin(), groups.cend(),
                       [&name](const QSharedPointer<SelectionGroup> &g) { return g && g->name() == name; });
}

} // namespace

QSharedPointer<SelectionGroup> DataManager::createSelectionGroup(const QString &name,
                                                                 SelectionGroup::SelectionGroupType type)
{
    if (groupNameTaken(selectionGroups(), name))
        throw std::runtime_error(tr("[DataManager::createSelectionGroup] a group named %1 already exists")
                                     .arg(name)
                                     .toStdString());
    auto group = QSharedPointer<SelectionGroup>::create(this, name, type);
    group->moveToThread(Session().thread());
    {
        std::lock_guard<std::mutex> locker(m_locks[GroupListLock]);
        m_groups.append(group);
    }
    Q_EMIT selectionGroupsChanged();
    Q_EMIT selectionGroupCreated(group);
    return group;
}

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

QSharedPointer<SelectionGroup> DataManager::activeSelectionGroup() const
{
    std::lock_guard<std::mutex> lock(m_activeLock);
    return m_activeSelectionGroup;
}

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

DataManager::ChannelPtr DataManager::timeSeries(const QString &name, TimeSeriesData::TimeSeriesTypes types) const
{
    {
        std::lock_guard<std::mutex> session(Session().m_dataMutex);
        for (int i = InputLock; i <= TempLock; ++i) {
            if (!types.testFlag(TimeSeriesData::TimeSeriesType(1 << i)))
                continue;
            std::lock_guard<std::mutex> lock(m_locks[i]);
            for (const ChannelPtr &channel : m_channels[i])
                if (channel && channel->name() == name)
                    return channel;
        }
    }
    throw std::runtime_error(
        QStringLiteral("[DataManager::timeSeries] no matches for %1").arg(name).toStdString());
}
