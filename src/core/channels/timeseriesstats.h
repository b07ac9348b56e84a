#pragma once

#include "mirelocore.h"

#include <limits>

// Statistics of a channel's points: centre, uncertainty, counts and sum.
class MIRELO_CORE_EXPORT TimeSeriesStats
{
public:
    TimeSeriesStats() = default;

    double value;
    double uncertainty;
    int noOfPoints;
    int numFinitePoints;
    int noOfOutliers;
    double sum;
    double spareValue = std::numeric_limits<double>::quiet_NaN();
};
