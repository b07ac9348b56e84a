#pragma once

#include "channels/columnbounds.h"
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

    // The values of the cutoff and jump methods for data on a time step; with `bounds`, their bounds are
    // taken block by block while the values are written.
    static Column cutoff(const Column &data, double threshold, double step, ColumnBounds *bounds = nullptr);
    static Column jump(const Column &data, double threshold, double step, ColumnBounds *bounds = nullptr);
    static Column intervals(const Column &time, const Intervals &intervals, double trim, double step);

private:
    // dt of the index time; throws when it has fewer than two points.
    static double step(const Column &indexTime);
    // Registers "BeamSeconds" on the index time; `bounds` were taken over exactly `values`.
    static void store(Column values, const ColumnBounds &bounds);
    // The 5-point smoothed data block by block: fill(first, smoothed, count, out) writes each block of
    // the result, whose bounds are then taken while it is in cache.
    template <typename Fill> static Column overSmoothed(const Column &data, ColumnBounds *bounds, Fill fill);
};
