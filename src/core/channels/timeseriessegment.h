#pragma once

#include "channels/timeseriesdata.h"
#include "mireloarray.h"
#include "mirelocore.h"

#include <QList>
#include <QPair>
#include <QSharedPointer>

class Selection;

// The point ranges of a selection on one channel, with the statistics method to use on them.
class MIRELO_CORE_EXPORT TimeSeriesSegment
{
public:
    TimeSeriesSegment() = default;
    TimeSeriesSegment(const TimeSeriesSegment &) = default;
    TimeSeriesSegment &operator=(const TimeSeriesSegment &) = default;
    TimeSeriesSegment(TimeSeriesSegment &&other) noexcept;
    TimeSeriesSegment &operator=(TimeSeriesSegment &&other) noexcept;

    // Points covered by the ranges; a range whose end lies below its start, or whose end wrapped
    // below zero, covers none.
    int points() const;
    arma::Col<quint64> asuvec() const;

    // Whether an inclusive range holds any point.
    static bool isEmptyRange(const QPair<quint64, quint64> &range);

    QList<QPair<quint64, quint64>> ranges;
    TimeSeriesData::StatsMethod statsMethod;
    QSharedPointer<Selection> selection;
};
