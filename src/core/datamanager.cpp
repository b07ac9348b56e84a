#include "datamanager.h"

#include "log.h"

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
