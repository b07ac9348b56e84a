/*
 * Adds up a channel's values over stretches of time. Both ways of cutting find their limits in the
 * time column by binary search and use those indices on the data column, so time must ascend and
 * the two columns must run parallel. Neither sorts its result; sortByTime is a separate step.
 */
#include "channels/timeseriessums.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

// Gives the column's length, one past the last index, when all elements lie below t.
arma::uword TimeSeriesSums::firstAtOrAfter(const Column &time, double t)
{
    return arma::uword(std::lower_bound(time.begin(), time.end(), t) - time.begin());
}

TimeSeriesSums::Points TimeSeriesSums::intervals(const Column &time, const Column &data,
                                                 const QVector<QPair<qint64, qint64>> &intervals)
{
    Points points;
    points.times.zeros(arma::uword(intervals.size()));
    points.sums.zeros(arma::uword(intervals.size()));
    for (int k = 0; k < intervals.size(); ++k) {
        const qint64 startMs = intervals.at(k).first;
        const qint64 endMs = intervals.at(k).second;
        const arma::uword first = firstAtOrAfter(time, double(startMs) / 1000.0);
        // One before the first point at or after the end; wraps for an empty start, which the check refuses.
        const arma::uword last = firstAtOrAfter(time, double(endMs) / 1000.0) - 1;
        points.sums(arma::uword(k)) = arma::accu(data.subvec(first, last));
        // For 1000 to 2001 ms half the span is 500.5, cut to 500, so the point lies at 1.5 s.
        const qint64 middle = startMs + qint64(std::trunc(0.5 * double(endMs - startMs)));
        points.times(arma::uword(k)) = double(middle) / 1000.0;
    }
    return points;
}

TimeSeriesSums::Points TimeSeriesSums::windows(const Column &time, const Column &data,
                                               const QVector<QPair<double, double>> &spans, double length, double gap)
{
    const double step = length + gap;
    const auto stuck = [] {
        throw std::runtime_error(
            "[DataManager::createTimeSeriesFromSums] window length plus gap must move the window forward");
    };
    // Written as a negation so that NaN is refused too.
    if (!(step > 0.0))
        stuck();
    Points points;
    std::vector<std::pair<arma::uword, arma::uword>> kept;
    for (const auto &span : spans) {
        double t = time(firstAtOrAfter(time, span.first));
        while (span.second > t) {
            const arma::uword first = firstAtOrAfter(time, t);
            const arma::uword end = firstAtOrAfter(time, t + length);
            // With first 10 and end 12, points 10 and 11 are kept; with end 11 the window is
            // skipped. Zero is tested first because end - 1 would wrap.
            if (end > 0 && first < end - 1)
                kept.emplace_back(first, end - 1);
            else
                points.skippedWindows.append(t);
            // Near t = 1.7e9 doubles lie about 2.4e-7 apart, so a step of 1e-8 would leave t
            // unchanged and the loop endless.
            if (t + step == t)
                stuck();
            t += step;
        }
    }
    points.times.zeros(arma::uword(kept.size()));
    points.sums.zeros(arma::uword(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i) {
        try {
            points.sums(i) = arma::accu(data.subvec(kept[i].first, kept[i].second));
            points.times(i) = time((kept[i].first + kept[i].second) / 2);
        } catch (const std::logic_error &) {
            // subvec throws when the data column is too short for the window; the point then stays
            // in the result as zeros.
            points.sums(i) = 0.0;
            points.times(i) = 0.0;
            qDebug() << "Error occurred processing index " << i;
        }
    }
    return points;
}

void TimeSeriesSums::sortByTime(Points &points)
{
    const arma::uvec order = arma::stable_sort_index(points.times);
    points.times = points.times.elem(order);
    points.sums = points.sums.elem(order);
}
