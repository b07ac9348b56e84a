#include "datareductionscheme/beamsecondsbuilder.h"

#include "datamanager.h"
#include "datareductionscheme/toolkitarithmetic.h"
#include "sessionmanager.h"
#include "timeseriesdata.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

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

BeamSecondsBuilder::Column BeamSecondsBuilder::cutoff(const Column &data, double threshold, double step)
{
    Column smoothed = data;
    toolkit::smooth(smoothed, 5);
    const arma::uword n = smoothed.n_elem;
    Column out(n, arma::fill::zeros);
    // A run above the threshold from the first point never finds a 0 before it and stays 0.
    bool leading = n > 0 && smoothed[0] > threshold;
    for (arma::uword i = 1; i < n; ++i) {
        if (!(smoothed[i] > threshold)) {
            leading = false;
            continue;
        }
        if (!leading)
            out[i] = out[i - 1] == 0.0 ? step : out[i - 1] + step;
    }
    return out;
}

BeamSecondsBuilder::Column BeamSecondsBuilder::jump(const Column &data, double threshold, double step)
{
    Column smoothed = data;
    toolkit::smooth(smoothed, 5);
    const arma::uword n = smoothed.n_elem;
    Column out(n, arma::fill::zeros);
    for (arma::uword i = 1; i < n; ++i)
        out[i] = std::abs(smoothed[i] - smoothed[i - 1]) > threshold ? 0.0 : out[i - 1] + step;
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
    store(cutoff(orEmpty(channel.data()), threshold, dt));
}

void BeamSecondsBuilder::fromJump(const TimeSeriesData &channel, double threshold)
{
    const double dt = step(orEmpty(Session().data()->indexTime()));
    store(jump(orEmpty(channel.data()), threshold, dt));
}

void BeamSecondsBuilder::fromIntervals(const Intervals &list, double trim)
{
    const auto time = Session().data()->indexTime();
    const double dt = step(orEmpty(time));
    store(intervals(orEmpty(time), list, trim, dt));
}
