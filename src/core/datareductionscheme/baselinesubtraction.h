#pragma once

#include "mireloarray.h"

#include <QList>
#include <QSharedPointer>

class DataReductionScheme;
class SelectionGroup;
class TimeSeriesData;

// One call of the scheme's baseline subtraction: every channel resampled onto the index time, minus
// its baseline spline, masked, on the global pool; registered only when every channel went through.
class BaselineSubtraction
{
public:
    using Column = arma::Col<double>;
    using ColumnPtr = QSharedPointer<Column>;
    using ChannelPtr = QSharedPointer<TimeSeriesData>;

    BaselineSubtraction(DataReductionScheme *scheme, QSharedPointer<SelectionGroup> group, ColumnPtr mask,
                        int progressStart, int progressEnd);

    void run(const QList<ChannelPtr> &channels);

    // Flagged in its property map and true as a dynamic property.
    static bool isFlagged(const TimeSeriesData &channel);

private:
    DataReductionScheme *m_scheme;
    QSharedPointer<SelectionGroup> m_group;
    ColumnPtr m_mask;
    int m_progressStart;
    int m_progressEnd;
};
