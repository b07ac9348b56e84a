#include "splinemanager.h"

#include "selections/selectiongroup.h"
#include "sessionmanager.h"
#include "timeseriesdata.h"

SplineManager::SplineManager(QObject *parent) : QObject(parent) {}

SplineManager::~SplineManager() = default;

QSharedPointer<TimeSeriesData> SplineManager::spline(QSharedPointer<SelectionGroup> g, QSharedPointer<TimeSeriesData> t)
{
    if (!g || !t)
        return {};
    const QString key = g->name() + t->name();
    {
        std::lock_guard<std::mutex> lock(Session().m_splinesMutex);
        const auto it = m_splines.constFind(key);
        if (it != m_splines.constEnd())
            return it.value();
    }
    update({g}, {t});
    std::lock_guard<std::mutex> lock(Session().m_splinesMutex);
    return m_splines.value(key);
}

void SplineManager::pruneChannel(const QString &channelName)
{
    std::lock_guard<std::mutex> lock(Session().m_splinesMutex);
    for (auto it = m_splines.begin(); it != m_splines.end();) {
        if (it.key().endsWith(channelName))
            it = m_splines.erase(it);
        else
            ++it;
    }
}

void SplineManager::pruneGroup(const QString &groupName)
{
    std::lock_guard<std::mutex> lock(Session().m_splinesMutex);
    for (auto it = m_splines.begin(); it != m_splines.end();) {
        if (it.key().startsWith(groupName))
            it = m_splines.erase(it);
        else
            ++it;
    }
}

void SplineManager::clear()
{
    std::lock_guard<std::mutex> lock(Session().m_splinesMutex);
    m_splines.clear();
}

void SplineManager::updateSpline(QSharedPointer<SelectionGroup> g, QSharedPointer<TimeSeriesData> t)
{
    if (!g || !t)
        return;
    // No fit yet: the spline channel carries the channel's name and no values.
    auto fitted = QSharedPointer<TimeSeriesData>::create(t->name(), TimeSeriesData::tsSpline,
                                                         TimeSeriesData::ColumnPtr(), TimeSeriesData::ColumnPtr());
    std::lock_guard<std::mutex> lock(Session().m_splinesMutex);
    m_splines.insert(g->name() + t->name(), fitted);
}

void SplineManager::update(QList<QSharedPointer<SelectionGroup>> sglist, QList<QSharedPointer<TimeSeriesData>> tlist)
{
    emit updateStart();
    for (const auto &g : sglist)
        for (const auto &t : tlist)
            updateSpline(g, t);
    emit updateFinished();
}
