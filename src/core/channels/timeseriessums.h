#pragma once

#include "mireloarray.h"
#include "mirelocore.h"

#include <QPair>
#include <QVector>

// Sums of a channel's values over time intervals and over windows laid across spans.
// Times are seconds since the epoch; the time column ascends.
class MIRELO_CORE_EXPORT TimeSeriesSums
{
public:
    using Column = arma::Col<double>;

    struct Points
    {
        Column times;
        Column sums;
        // Starts of windows that held fewer than two points and were skipped.
        QVector<double> skippedWindows;
    };

    // The index of the first element not less than t.
    static arma::uword firstAtOrAfter(const Column &time, double t);

    // One point per interval (start and end in milliseconds since the epoch): the sum of the points at
    // or after the start and before the end, at the interval's middle cut to whole milliseconds.
    // An interval that holds no point raises Armadillo's sub-column bounds error.
    static Points intervals(const Column &time, const Column &data, const QVector<QPair<qint64, qint64>> &intervals);

    // Windows of length L every L + G seconds from the first point of each span until the span's end;
    // each kept window gives the sum of its points at its earlier middle point. Throws when L + G
    // does not move the window forward, and with Armadillo's bounds error when a span starts after the data.
    static Points windows(const Column &time, const Column &data, const QVector<QPair<double, double>> &spans,
                          double length, double gap);

    // Points ordered by time, equal times keeping their order.
    static void sortByTime(Points &points);
};
