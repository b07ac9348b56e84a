/*
 * Defines the channel types and the statistics methods, both registered with Qt's meta-object
 * system so that their names can be looked up at run time.
 */
#pragma once

#include "mirelocore.h"

#include <QFlags>
#include <QObject>

// One channel: a time series on the session's time base.
class MIRELO_CORE_EXPORT TimeSeriesData : public QObject
{
    Q_OBJECT

public:
    // Each type has a bit of its own, so types combine into TimeSeriesTypes: tsInput | tsOutput is
    // 5.
    enum TimeSeriesType : int { tsInput = 1, tsIntermediate = 2, tsOutput = 4, tsSpline = 8, tsTemp = 16 };
    Q_ENUM(TimeSeriesType)
    Q_DECLARE_FLAGS(TimeSeriesTypes, TimeSeriesType)

    enum StatsMethod : int {
        smMeanNoOutlierRejection = 0,
        smMean2SDOutlierRejection = 1,
        smMean3SDOutlierRejection = 2,
        smMedianMADNoOutlierRejection = 3,
        smMedianMAD2SDOutlierRejection = 4,
        smMedianMAD3SDOutlierRejection = 5,
        smGeoMeanNoOutlierRejection = 6,
        smGeoMean2SDOutlierRejection = 7,
        smGeoMean3SDOutlierRejection = 8,
        Default = 9
    };
    Q_ENUM(StatsMethod)
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TimeSeriesData::TimeSeriesTypes)
