#pragma once

#include "mirelocore.h"

#include <QDateTime>
#include <QDir>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

Q_DECLARE_METATYPE(QDir)

// Common record of a sample: the base of data-file samples, laser-log samples and file records.
class MIRELO_CORE_EXPORT SampleMetaData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString sampleName READ sampleName WRITE setSampleName)
    Q_PROPERTY(double startTimestamp READ startTimestamp WRITE setStartTimestamp)
    Q_PROPERTY(double endTimestamp READ endTimestamp WRITE setEndTimestamp)

public:
    SampleMetaData();
    SampleMetaData(QString name, double start, double end);
    ~SampleMetaData() override;

    const QString &sampleName() const { return m_sampleName; }
    const double &startTimestamp() const { return m_startTimestamp; }
    const double &endTimestamp() const { return m_endTimestamp; }
    void setSampleName(const QString &name) { m_sampleName = name; }
    void setStartTimestamp(const double &start) { m_startTimestamp = start; }
    void setEndTimestamp(const double &end) { m_endTimestamp = end; }

    double duration() const;
    QDateTime startDateTime() const;
    QDateTime endDateTime() const;
    // The same instants in whole milliseconds since the epoch, without building a date.
    qint64 startMSecsSinceEpoch() const;
    qint64 endMSecsSinceEpoch() const;
    QMap<QString, QVariant> properties() const;

private:
    QString m_sampleName;
    double m_startTimestamp = 0.0;
    double m_endTimestamp = 0.0;
};
