#include "resultsmanager.h"

#include "result.h"
#include "sessionmanager.h"
#include "timeseriesdata.h"
#include "timeseriesstats.h"

#include <stdexcept>

ResultsManager::ResultsManager(QObject *parent) : QObject(parent) {}

ResultsManager::~ResultsManager() = default;

Result ResultsManager::result(QSharedPointer<Selection> s, QSharedPointer<TimeSeriesData> t)
{
    if (!s || !t)
        throw std::runtime_error("[ResultsManager::result] null selection or channel");
    const TimeSeriesStats stats = t->stats(s, TimeSeriesData::Default);
    return Result(stats.value, stats.uncertainty, stats.noOfPoints, stats.noOfOutliers, stats.numFinitePoints,
                  stats.sum);
}

Result *ResultsManager::result_ptr(QSharedPointer<Selection> s, QSharedPointer<TimeSeriesData> t)
{
    if (!s || !t)
        return nullptr;
    const auto key = qMakePair(static_cast<const Selection *>(s.data()), t->name());
    std::lock_guard<std::mutex> lock(Session().m_resultsMutex);
    auto &cached = m_results[key];
    if (!cached)
        cached = QSharedPointer<Result>::create();
    return cached.data();
}

void ResultsManager::pruneChannel(const QString &channelName)
{
    std::lock_guard<std::mutex> lock(Session().m_resultsMutex);
    for (auto it = m_results.begin(); it != m_results.end();) {
        if (it.key().second == channelName)
            it = m_results.erase(it);
        else
            ++it;
    }
}

void ResultsManager::clear()
{
    std::lock_guard<std::mutex> lock(Session().m_resultsMutex);
    m_results.clear();
}

void ResultsManager::update(QList<QSharedPointer<Selection>> slist, QList<QSharedPointer<TimeSeriesData>> tlist)
{
    Q_UNUSED(slist)
    Q_UNUSED(tlist)
    // No statistics yet: an update only announces itself.
    emit updateStart();
    emit updateFinished();
}
