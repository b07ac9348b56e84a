#pragma once

#include "mirelocore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QString>

class Result;
class Selection;
class TimeSeriesData;

// Holds the results of every selection and channel of a session.
class MIRELO_CORE_EXPORT ResultsManager : public QObject
{
    Q_OBJECT

public:
    enum OutlierRejectionType : int { None = 0, TwoSDRejection = 1, ThreeSDRejection = 2 };
    Q_ENUM(OutlierRejectionType)

    enum AverageType : int { Mean = 0, Median = 1, WeightedMean = 2 };
    Q_ENUM(AverageType)

    enum UncertaintyType : int {
        TwoSDabsolute = 0,
        TwoSDpercent = 1,
        TwoSDppm = 2,
        TwoSEabsolute = 3,
        TwoSEpercent = 4,
        TwoSEppm = 5
    };
    Q_ENUM(UncertaintyType)

    explicit ResultsManager(QObject *parent = nullptr);
    ~ResultsManager() override;

    // The channel's statistics over the selection as a result; both must be non-null.
    Result result(QSharedPointer<Selection> s, QSharedPointer<TimeSeriesData> t);
    // The cached result of a selection and channel, made empty when there is none.
    Result *result_ptr(QSharedPointer<Selection> s, QSharedPointer<TimeSeriesData> t);
    // Drops every cached result of a channel.
    void pruneChannel(const QString &channelName);

Q_SIGNALS:
    void updateStart();
    void updateFinished();

public Q_SLOTS:
    void clear();
    void update(QList<QSharedPointer<Selection>> slist = QList<QSharedPointer<Selection>>(),
                QList<QSharedPointer<TimeSeriesData>> tlist = QList<QSharedPointer<TimeSeriesData>>());

private:
    // Keyed by selection and channel name.
    QHash<QPair<const Selection *, QString>, QSharedPointer<Result>> m_results;
};
