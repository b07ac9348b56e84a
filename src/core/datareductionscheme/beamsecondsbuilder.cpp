#include "datareductionscheme/beamsecondsbuilder.h"

#include "datamanager.h"
#include "datareductionscheme/toolkitarithmetic.h"
#include "sessionmanager.h"
#include "timeseriesdata.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {

// The 5-point smoothing of the data, block by block, summed in the order smooth() sums.
class Smoothed5
{
public:
    static constexpr std::int64_t kBlock = 2048;

    explicit Smoothed5(const BeamSecondsBuilder::Column &data) : m_x(data.memptr()), m_n(std::int64_t(data.n_elem)) {}

    // The smoothed values of points b .. b + len - 1 into out.
    void block(std::int64_t b, std::int64_t len, double *out) const
    {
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

const BeamSecondsBuilder::Column &orEmpty(const QSharedPointer<BeamSecondsBuilder::Column> &column)
{
    static const BeamSecondsBuilder::Column empty;
    return column ? *column : empty;
}

} // namespace

double BeamSecondsBuilder::step(const Column &indexTime)
{
    if (indexTime.n_elem < 2)
        throw std::runtime_error("Beam seconds need an index time of at least two points.");
    return indexTime[1] - indexTime[0];
}

void BeamSecondsBuilder::store(Column values)
{
    DataManager *data = Session().data();
    auto channel =
        QSharedPointer<TimeSeriesData>::create(QStringLiteral("BeamSeconds"), TimeSeriesData::tsIntermediate,
                                               data->indexTime(), QSharedPointer<Column>::create(std::move(values)));
    data->registerTimeSeries(TimeSeriesData::tsIntermediate, channel, true);
}

void BeamSecondsBuilder::store(Column values, double low, double high)
{
    DataManager *data = Session().data();
    const auto time = data->indexTime();
    TimeSeriesData::Bounds bounds{};
    // No value leaves low above high, stored as NaN as the data bounds are.
    if (!(low <= high))
        low = high = std::numeric_limits<double>::quiet_NaN();
    bounds.dataMin = low;
    bounds.dataMax = high;
    TimeSeriesData::timeBounds(orEmpty(time), bounds.timeMin, bounds.timeMax);
    QSharedPointer<TimeSeriesData> channel(
        new TimeSeriesData(QStringLiteral("BeamSeconds"), TimeSeriesData::tsIntermediate, time,
                           QSharedPointer<Column>::create(std::move(values)), bounds));
    data->registerTimeSeries(TimeSeriesData::tsIntermediate, channel, true);
}

BeamSecondsBuilder::Column BeamSecondsBuilder::cutoff(const Column &data, double threshold, double step)
{
    double low, high;
    return cutoff(data, threshold, step, low, high);
}

BeamSecondsBuilder::Column BeamSecondsBuilder::cutoff(const Column &data, double threshold, double step, double &low,
                                                      double &high)
{
    const Smoothed5 smoothed(data);
    const std::int64_t n = std::int64_t(data.n_elem);
    Column out(data.n_elem);
    double *o = out.memptr();
    double s[Smoothed5::kBlock];
    // A run above the threshold from the first point never finds a 0 before it and stays 0.
    bool leading = true;
    double count = 0.0;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (std::int64_t b = 0; b < n; b += Smoothed5::kBlock) {
        const std::int64_t len = std::min(Smoothed5::kBlock, n - b);
        smoothed.block(b, len, s);
        std::int64_t i = 0;
        if (i < len && leading) {
            lo = std::min(lo, 0.0);
            hi = std::max(hi, 0.0);
        }
        for (; leading && i < len; ++i) {
            leading = s[i] > threshold;
            o[b + i] = 0.0;
        }
        for (; i < len; ++i) {
            count = s[i] > threshold ? count + step : 0.0;
            o[b + i] = count;
            lo = std::min(lo, count);
            hi = std::max(hi, count);
        }
    }
    low = lo;
    high = hi;
    return out;
}

BeamSecondsBuilder::Column BeamSecondsBuilder::jump(const Column &data, double threshold, double step)
{
    double low, high;
    return jump(data, threshold, step, low, high);
}

BeamSecondsBuilder::Column BeamSecondsBuilder::jump(const Column &data, double threshold, double step, double &low,
                                                    double &high)
{
    const Smoothed5 smoothed(data);
    const std::int64_t n = std::int64_t(data.n_elem);
    Column out(data.n_elem);
    double *o = out.memptr();
    double s[Smoothed5::kBlock];
    double previous = 0.0;
    double count = 0.0;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (std::int64_t b = 0; b < n; b += Smoothed5::kBlock) {
        const std::int64_t len = std::min(Smoothed5::kBlock, n - b);
        smoothed.block(b, len, s);
        std::int64_t i = 0;
        if (b == 0) {
            o[0] = 0.0;
            lo = hi = 0.0;
            previous = s[0];
            i = 1;
        }
        for (; i < len; ++i) {
            count = std::abs(s[i] - previous) > threshold ? 0.0 : count + step;
            previous = s[i];
            o[b + i] = count;
            lo = std::min(lo, count);
            hi = std::max(hi, count);
        }
    }
    low = lo;
    high = hi;
    return out;
}

BeamSecondsBuilder::Column BeamSecondsBuilder::intervals(const Column &time, const Intervals &intervals, double trim,
                                                         double step)
{
    Column out(time.n_elem, arma::fill::zeros);
    for (const auto &interval : intervals) {
        const int first = toolkit::lowerBound(time, interval.first + trim);
        const int last = toolkit::lowerBound(time, interval.second - trim) - 1;
        if (last < first)
            continue;
        const int count = last - first + 1;
        const double span = count * step;
        for (int k = 0; k < count; ++k)
            out[arma::uword(first + k)] = count == 1 ? span : span * double(k) / double(count - 1);
    }
    return out;
}

void BeamSecondsBuilder::fromCutoff(const TimeSeriesData &channel, double threshold)
{
    const double dt = step(orEmpty(Session().data()->indexTime()));
    // The bounds are taken while building only where every count is finite.
    if (!std::isfinite(dt))
        return store(cutoff(orEmpty(channel.data()), threshold, dt));
    double low, high;
    Column values = cutoff(orEmpty(channel.data()), threshold, dt, low, high);
    store(std::move(values), low, high);
}

void BeamSecondsBuilder::fromJump(const TimeSeriesData &channel, double threshold)
{
    const double dt = step(orEmpty(Session().data()->indexTime()));
    if (!std::isfinite(dt))
        return store(jump(orEmpty(channel.data()), threshold, dt));
    double low, high;
    Column values = jump(orEmpty(channel.data()), threshold, dt, low, high);
    store(std::move(values), low, high);
}

void BeamSecondsBuilder::fromIntervals(const Intervals &list, double trim)
{
    const auto time = Session().data()->indexTime();
    const double dt = step(orEmpty(time));
    store(intervals(orEmpty(time), list, trim, dt));
}
