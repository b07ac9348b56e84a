/*
 * Turns a signal or a list of time intervals into seconds counted from the start of each stretch,
 * and registers the result on the session's index time. The entry points take the time step first,
 * compute a column with its bounds and hand both to store(). The two threshold methods share one
 * loop that smooths the data in blocks and lets a lambda fill the output. These lambdas carry
 * their count from one block to the next, so the blocks have to run in ascending order.
 */
#include "datareductionscheme/beamsecondsbuilder.h"
#include "helpers/orempty.h"

#include "channels/timeseriesdata.h"
#include "datareductionscheme/toolkitarithmetic.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {

// The 5-point smoothing of the data, block by block, summed in the order smooth() sums.
class Smoothed5
{
public:
    static constexpr std::int64_t kBlock = 2048;

    // Keeps a bare pointer into the data, so the column has to outlive this object and must not be
    // resized meanwhile.
    explicit Smoothed5(const BeamSecondsBuilder::Column &data) : m_x(data.memptr()), m_n(std::int64_t(data.n_elem)) {}

    // The smoothed values of points b .. b + len - 1 into out.
    void block(std::int64_t b, std::int64_t len, double *out) const
    {
        // The direct path needs two neighbours on both sides of the block. With 10 points, b = 2
        // and len = 6 just fits, since 2 + 6 + 2 = 10. The first block starts at 0 and so always
        // takes the slower path below.
        if (b >= 2 && b + len + 2 <= m_n) {
            const double *x = m_x + b;
            for (std::int64_t i = 0; i < len; ++i) {
                double s = x[i - 2];
                s += x[i - 1];
                s += x[i];
                s += x[i + 1];
                s += x[i + 2];
                out[i] = s / 5.0;
            }
            return;
        }
        // Neighbours outside the data count as 0 while the divisor stays 5, so the ends are pulled
        // down: a constant 10 gives 6 at the first point and 8 at the second.
        for (std::int64_t i = 0; i < len; ++i) {
            const std::int64_t k = b + i;
            double s = value(k - 2);
            s += value(k - 1);
            s += value(k);
            s += value(k + 1);
            s += value(k + 2);
            out[i] = s / 5.0;
        }
    }

private:
    double value(std::int64_t k) const { return k >= 0 && k < m_n ? m_x[k] : 0.0; }
    const double *m_x;
    std::int64_t m_n;
};

} // namespace

double BeamSecondsBuilder::step(const Column &indexTime)
{
    if (indexTime.n_elem < 2)
        throw std::runtime_error("Beam seconds need an index time of at least two points.");
    // The first gap stands for the whole column, so the counts assume an evenly spaced index time.
    return indexTime[1] - indexTime[0];
}

void BeamSecondsBuilder::store(Column values, const ColumnBounds &bounds)
{
    DataManager *data = Session().data();
    const auto time = data->indexTime();
    ColumnBounds timeBounds(ColumnBounds::TimeValues);
    if (time)
        timeBounds.add(time->memptr(), time->n_elem);
    const auto channel =
        TimeSeriesData::fromScanned(QStringLiteral("BeamSeconds"), TimeSeriesData::tsIntermediate, time, timeBounds,
                                    TimeSeriesData::ColumnPtr::create(std::move(values)), bounds);
    data->registerTimeSeries(TimeSeriesData::tsIntermediate, channel, true);
}

template <typename Fill>
BeamSecondsBuilder::Column BeamSecondsBuilder::overSmoothed(const Column &data, ColumnBounds *bounds, Fill fill)
{
    const Smoothed5 smoothed(data);
    const std::int64_t n = std::int64_t(data.n_elem);
    Column out(data.n_elem);
    double s[Smoothed5::kBlock];
    for (std::int64_t b = 0; b < n; b += Smoothed5::kBlock) {
        // The last block may be shorter: 5000 points give blocks of 2048, 2048 and 904.
        const std::int64_t len = std::min(Smoothed5::kBlock, n - b);
        smoothed.block(b, len, s);
        double *o = out.memptr() + b;
        // The fill has to write all len values, because the bounds are read from them right
        // afterwards.
        fill(b, s, len, o);
        if (bounds)
            bounds->add(o, quint64(len));
    }
    return out;
}

BeamSecondsBuilder::Column BeamSecondsBuilder::cutoff(const Column &data, double threshold, double step,
                                                      ColumnBounds *bounds)
{
    // A run above the threshold from the first point never finds a 0 before it and stays 0.
    bool leading = true;
    double count = 0.0;
    return overSmoothed(data, bounds, [&](std::int64_t, const double *s, std::int64_t len, double *o) {
        std::int64_t i = 0;
        for (; leading && i < len; ++i) {
            leading = s[i] > threshold;
            o[i] = 0.0;
        }
        // A local count: the captured one could alias the output for the compiler.
        double c = count;
        for (; i < len; ++i) {
            // With threshold 100 and step 0.5, smoothed values 50, 150, 150, 80 give 0, 0.5, 1, 0.
            // A NaN is not above the threshold and resets the count.
            c = s[i] > threshold ? c + step : 0.0;
            o[i] = c;
        }
        count = c;
    });
}

BeamSecondsBuilder::Column BeamSecondsBuilder::jump(const Column &data, double threshold, double step,
                                                    ColumnBounds *bounds)
{
    double previous = 0.0;
    double count = 0.0;
    return overSmoothed(data, bounds, [&](std::int64_t b, const double *s, std::int64_t len, double *o) {
        std::int64_t i = 0;
        // The very first point has no predecessor: it gets 0 and only seeds the comparison for the
        // next one.
        if (b == 0) {
            o[0] = 0.0;
            previous = s[0];
            i = 1;
        }
        double c = count, p = previous;
        for (; i < len; ++i) {
            // Rises and falls both restart the count. With threshold 10 and step 1, smoothed
            // values 0, 2, 50, 51 give 0, 1, 0, 1. A NaN difference does not exceed the threshold,
            // so the count runs on.
            c = std::abs(s[i] - p) > threshold ? 0.0 : c + step;
            p = s[i];
            o[i] = c;
        }
        count = c;
        previous = p;
    });
}

BeamSecondsBuilder::Column BeamSecondsBuilder::intervals(const Column &time, const Intervals &intervals, double trim,
                                                         double step)
{
    Column out(time.n_elem, arma::fill::zeros);
    for (const auto &interval : intervals) {
        const int first = toolkit::lowerBound(time, interval.first + trim);
        const int last = toolkit::lowerBound(time, interval.second - trim) - 1;
        // The trim can use up a short interval completely; its points then keep the 0 they were
        // created with.
        if (last < first)
            continue;
        const int count = last - first + 1;
        const double span = count * step;
        // A linear ramp from 0 to span: 5 points at step 0.5 give 0, 0.625, 1.25, 1.875, 2.5. A
        // single point is handled apart, as count - 1 would divide by 0. Where intervals overlap,
        // the later one in the list overwrites the earlier.
        for (int k = 0; k < count; ++k)
            out[arma::uword(first + k)] = count == 1 ? span : span * double(k) / double(count - 1);
    }
    return out;
}

void BeamSecondsBuilder::fromCutoff(const TimeSeriesData &channel, double threshold)
{
    // Taken first, so that an index time that is too short throws before anything is computed or
    // registered.
    const double dt = step(orEmpty(Session().data()->indexTime()));
    ColumnBounds bounds(ColumnBounds::DataValues);
    // Values are matched to the index time by position and not resampled, so the channel has to
    // lie on that time already.
    Column values = cutoff(orEmpty(channel.data()), threshold, dt, &bounds);
    store(std::move(values), bounds);
}

void BeamSecondsBuilder::fromJump(const TimeSeriesData &channel, double threshold)
{
    const double dt = step(orEmpty(Session().data()->indexTime()));
    ColumnBounds bounds(ColumnBounds::DataValues);
    Column values = jump(orEmpty(channel.data()), threshold, dt, &bounds);
    store(std::move(values), bounds);
}

void BeamSecondsBuilder::fromIntervals(const Intervals &list, double trim)
{
    const auto time = Session().data()->indexTime();
    const double dt = step(orEmpty(time));
    Column values = intervals(orEmpty(time), list, trim, dt);
    ColumnBounds bounds(ColumnBounds::DataValues);
    // Intervals may come in any order, so the bounds are taken in one pass at the end, zeros
    // between the intervals included.
    bounds.add(values.memptr(), values.n_elem);
    store(std::move(values), bounds);
}
