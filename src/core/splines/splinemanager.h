#pragma once

#include "mirelocore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class SelectionGroup;
class TimeSeriesData;

// Keeps the splines of every group and channel of a session, keyed by group name then channel name.
class MIRELO_CORE_EXPORT SplineManager : public QObject
{
    Q_OBJECT

public:
    explicit SplineManager(QObject *parent = nullptr);
    ~SplineManager() override;

    // The cached spline of the group and channel, made through update when there is none.
    QSharedPointer<TimeSeriesData> spline(QSharedPointer<SelectionGroup> g, QSharedPointer<TimeSeriesData> t);

    // Drop every cached spline of a channel or of a group.
    void pruneChannel(const QString &channelName);
    void pruneGroup(const QString &groupName);

Q_SIGNALS:
    void updateStart();
    void updateFinished();

public Q_SLOTS:
    void clear();
    void updateSpline(QSharedPointer<SelectionGroup> g, QSharedPointer<TimeSeriesData> t);
    void update(QList<QSharedPointer<SelectionGroup>> sglist,
                QList<QSharedPointer<TimeSeriesData>> tlist = QList<QSharedPointer<TimeSeriesData>>());

private:
    QHash<QString, QSharedPointer<TimeSeriesData>> m_splines;
};
