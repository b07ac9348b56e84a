/*
 * Lays the channels' points within one selection side by side on a single time axis, that of the
 * first channel. Each channel yields a column of exactly as many values as there are times, with
 * NaN where it has none, and the last loop reads the columns row by row. A channel with equal
 * times is copied by index and others are interpolated.
 */
#include "timeseriestable.h"

#include "channels/timeseriesdata.h"
#include "channels/timeseriessegment.h"
#include "selections/selection.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace {

// An index past the end of the column gives NaN instead of being dropped, so the result keeps the
// length of the index.
arma::vec pointsOf(const arma::vec &column, const arma::Col<quint64> &index)
{
    arma::vec out(index.n_elem);
    for (arma::uword i = 0; i < index.n_elem; ++i)
        out[i] = index[i] < column.n_elem ? column[index[i]] : std::numeric_limits<double>::quiet_NaN();
    return out;
}

} // namespace

ExportTable timeSeriesTable(const QSharedPointer<Selection> &selection,
                            const QList<QSharedPointer<TimeSeriesData>> &channels)
{
    ExportTable table{QStringLiteral("timeseries"), QStringLiteral("Time series"), {}};
    QVector<QVariant> header{QStringLiteral("Time (s)"), QStringLiteral("Date time")};
    for (const QSharedPointer<TimeSeriesData> &channel : channels)
        header << channel->name();
    table.rows << header;
    if (channels.isEmpty() || !selection)
        return table;

    const QSharedPointer<TimeSeriesData> base = channels.first();
    const auto baseTime = base->time();
    // Without times for the first channel there is no axis, and the table keeps only its header.
    if (!baseTime)
        return table;
    const arma::Col<quint64> baseIndex = base->segment(selection).asuvec();
    const arma::vec times = pointsOf(*baseTime, baseIndex);
    QVector<arma::vec> values;
    for (const QSharedPointer<TimeSeriesData> &channel : channels) {
        const auto time = channel->time();
        const auto data = channel->data();
        if (!time || !data) {
            values << arma::vec(times.n_elem, arma::fill::value(std::numeric_limits<double>::quiet_NaN()));
        } else if (time == baseTime || arma::approx_equal(*time, *baseTime, "absdiff", 0.0)) {
            // The times match exactly, with zero tolerance, so the first channel's indices also
            // address this channel's data.
            values << pointsOf(*data, baseIndex);
        } else {
            const arma::Col<quint64> own = channel->segment(selection).asuvec();
            const arma::vec t = pointsOf(*time, own), v = pointsOf(*data, own);
            arma::vec at(times.n_elem, arma::fill::value(std::numeric_limits<double>::quiet_NaN()));
            // Interpolation needs at least two points; with fewer the column stays NaN. The
            // "*linear" mode assumes increasing times. Points (0 s, 10) and (2 s, 20) give 15 at 1
            // s, and NaN at 3 s because nothing is extrapolated.
            if (t.n_elem > 1)
                arma::interp1(t, v, times, at, "*linear", std::numeric_limits<double>::quiet_NaN());
            values << at;
        }
    }
    const double start = selection->startTimestamp();
    for (arma::uword i = 0; i < times.n_elem; ++i) {
        // Times are seconds since the epoch. The first cell is relative to the selection, 5 for a
        // point at 105 with a start of 100; the second is rounded to whole milliseconds.
        QVector<QVariant> row{
            times[i] - start,
            QDateTime::fromMSecsSinceEpoch(qint64(std::llround(times[i] * 1000.0))).toString(Qt::ISODateWithMs)};
        for (const arma::vec &v : qAsConst(values))
            row << v[i];
        table.rows << row;
    }
    return table;
}
