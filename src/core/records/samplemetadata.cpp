#include "records/samplemetadata.h"

#include <cmath>

namespace {

QDateTime localDateTime(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(seconds * 1000.0)));
}

} // namespace

SampleMetaData::SampleMetaData() : QObject(nullptr) {}

SampleMetaData::SampleMetaData(QString name, double start, double end)
    : QObject(nullptr), m_sampleName(std::move(name)), m_startTimestamp(start), m_endTimestamp(end)
{
}

SampleMetaData::~SampleMetaData() = default;

double SampleMetaData::duration() const
{
    return m_endTimestamp - m_startTimestamp;
}

QDateTime SampleMetaData::startDateTime() const
{
    return localDateTime(m_startTimestamp);
}

QDateTime SampleMetaData::endDateTime() const
{
    return localDateTime(m_endTimestamp);
}

QMap<QString, QVariant> SampleMetaData::properties() const
{
    QMap<QString, QVariant> map;
    const QList<QByteArray> names = dynamicPropertyNames();
    for (const QByteArray &name : names)
        map.insert(QString::fromLocal8Bit(name), QObject::property(name.constData()));
    return map;
}
