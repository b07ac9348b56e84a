/*
 * Keeps a sample's start and end as seconds in doubles and derives the duration, dates and whole
 * milliseconds from them on each call, so nothing cached can go stale.
 */
#include "records/samplemetadata.h"

#include <cmath>

namespace {

// Cuts toward zero instead of rounding: 12.3456 s gives 12345 ms, not 12346.
qint64 wholeMSecs(double seconds)
{
    return qint64(std::trunc(seconds * 1000.0));
}

} // namespace

SampleMetaData::SampleMetaData() : QObject(nullptr) {}

SampleMetaData::SampleMetaData(QString name, double start, double end)
    : QObject(nullptr), m_sampleName(std::move(name)), m_startTimestamp(start), m_endTimestamp(end)
{
}

SampleMetaData::~SampleMetaData() = default;

// In seconds; negative if the end lies before the start, as neither setter checks the order.
double SampleMetaData::duration() const
{
    return m_endTimestamp - m_startTimestamp;
}

QDateTime SampleMetaData::startDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(startMSecsSinceEpoch());
}

QDateTime SampleMetaData::endDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(endMSecsSinceEpoch());
}

qint64 SampleMetaData::startMSecsSinceEpoch() const
{
    return wholeMSecs(m_startTimestamp);
}

qint64 SampleMetaData::endMSecsSinceEpoch() const
{
    return wholeMSecs(m_endTimestamp);
}

// Covers dynamic properties only; those declared with Q_PROPERTY are left out.
QMap<QString, QVariant> SampleMetaData::properties() const
{
    QMap<QString, QVariant> map;
    const QList<QByteArray> names = dynamicPropertyNames();
    for (const QByteArray &name : names)
        map.insert(QString::fromLocal8Bit(name), QObject::property(name.constData()));
    return map;
}
