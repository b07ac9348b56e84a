/*
 * A plain record that carries a group's summary from the calculation to its readers. Figures start
 * as NaN and counts as zero, so the default-constructed record that groupStats returns for a null
 * or empty group reads as not computed, rather than as an average of zero.
 */
#pragma once

#include "mireloarray.h"
#include "mirelocore.h"

#include <QString>

#include <limits>

// Summary of the results of a group's selections on one channel.
struct MIRELO_CORE_EXPORT GroupStatsStruct
{
    double average = std::numeric_limits<double>::quiet_NaN();
    double median = std::numeric_limits<double>::quiet_NaN();
    double uncertainty = std::numeric_limits<double>::quiet_NaN();
    qint32 numSelections = 0;
    qint32 numRejected = 0;
    double minimum = std::numeric_limits<double>::quiet_NaN();
    double maximum = std::numeric_limits<double>::quiet_NaN();
    double lowerQuartile = std::numeric_limits<double>::quiet_NaN();
    double upperQuartile = std::numeric_limits<double>::quiet_NaN();
    double interquartileRange = std::numeric_limits<double>::quiet_NaN();
    arma::Col<double> boxOutliers;
    arma::Col<double> rejectedValues;
    QString averageText;
    QString uncertaintyText;
    double mswd = std::numeric_limits<double>::quiet_NaN();
};
