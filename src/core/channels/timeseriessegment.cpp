/*
 * Counts and lists the point indices that inclusive ranges cover; points() sizes the column that
 * asuvec() fills, so both have to skip the same ranges.
 */
#include "channels/timeseriessegment.h"

#include "selections/selection.h"

#include <limits>

TimeSeriesSegment::TimeSeriesSegment(TimeSeriesSegment &&other) noexcept
    : ranges(std::move(other.ranges)), statsMethod(other.statsMethod), selection(std::move(other.selection))
{
    // Leaves the source with no ranges and no selection; its statsMethod keeps its value.
    other.ranges.clear();
    other.selection.reset();
}

TimeSeriesSegment &TimeSeriesSegment::operator=(TimeSeriesSegment &&other) noexcept
{
    // Without this check a self-move would clear the object's own ranges.
    if (this != &other) {
        ranges = std::move(other.ranges);
        statsMethod = other.statsMethod;
        selection = std::move(other.selection);
        other.ranges.clear();
        other.selection.reset();
    }
    return *this;
}

bool TimeSeriesSegment::isEmptyRange(const QPair<quint64, quint64> &range)
{
    return range.second < range.first || range.second == std::numeric_limits<quint64>::max();
}

int TimeSeriesSegment::points() const
{
    quint64 total = 0;
    for (const auto &range : ranges)
        if (!isEmptyRange(range))
            total += range.second - range.first + 1;
    return int(total);
}

arma::Col<quint64> TimeSeriesSegment::asuvec() const
{
    arma::Col<quint64> indices(static_cast<arma::uword>(points()));
    arma::uword next = 0;
    for (const auto &range : ranges) {
        if (isEmptyRange(range))
            continue;
        // A range ending at the largest quint64 was skipped above, so i can pass range.second and
        // the loop ends.
        for (quint64 i = range.first; i <= range.second; ++i)
            indices[next++] = i;
    }
    return indices;
}
