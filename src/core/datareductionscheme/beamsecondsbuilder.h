#pragma once

#include "mireloarray.h"

#include <QList>
#include <QPair>
#include <QSharedPointer>

class TimeSeriesData;

// Beam seconds on the session's index time: 0 outside a stretch of signal or sample and the
// seconds since its start inside. Each builder registers the channel "BeamSeconds".
class BeamSecondsBuilder
{
public:
    using Column = arma::Col<double>;
    using Intervals = QList<QPair<double, double>>;

    static void fromCutoff(const TimeSeriesData &channel, double threshold);
    static void fromJump(const TimeSeriesData &channel, double threshold);
    static void fromIntervals(const Intervals &intervals, double trim);

    // The values of the cutoff and jump methods for data on a time step.
    static Column cutoff(const Column &data, double threshold, double step);
    static Column jump(const Column &data, double threshold, double step);
    static Column intervals(const Column &time, const Intervals &intervals, double trim, double step);

private:
    // dt of the index time; throws when it has fewer than two points.
    static double step(const Column &indexTime);
    static void store(Column values);
    // With the data bounds taken while building the values.
    static void store(Column values, double low, double high);
    // As the public ones, also giving the least and greatest value.
    static Column cutoff(const Column &data, double threshold, double step, double &low, double &high);
    static Column jump(const Column &data, double threshold, double step, double &low, double &high);
};
