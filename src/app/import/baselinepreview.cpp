/*
 * Joins the files' columns of a channel, averages the channel between one sample's end and the
 * next one's start, and fits a spline through those averages. run() calls channel() for one name
 * after another until one throws, and channel() ends with verdict(), which compares the spline's
 * extremes with the averages. What was computed before a throw still reaches run() through the
 * partial record, which is filled while the stack unwinds, before the catch block reads it.
 */
#include "import/baselinepreview.h"

#include "channels/timeseriesdata.h"
#include "channels/timeseriesstats.h"
#include "session/sessionmanager.h"
#include "splines/splinemanager.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Index of the first time not less than value; the last index when none reaches it.
arma::uword lowerBound(const arma::vec &t, double value, bool clampToLast)
{
    // The binary search needs ascending times. For times 1, 2, 3 and the value 9 it gives 3, one
    // past the end, which the clamp turns into 2.
    const auto at = std::lower_bound(t.begin(), t.end(), value) - t.begin();
    if (clampToLast && arma::uword(at) >= t.n_elem)
        return t.n_elem - 1;
    return arma::uword(at);
}

// When a step after the data throws, the caller's partial result gets the data and, once worked
// out, the adjusted type.
struct PartialOnThrow
{
    const BaselineChannelPreview &out;
    arma::vec &time;
    arma::vec &values;
    BaselineChannelPreview *partial;
    int exceptions;
    ~PartialOnThrow()
    {
        // Comparing with the count taken at construction detects a new exception even if channel()
        // itself runs during another unwinding.
        if (!partial || std::uncaught_exceptions() <= exceptions)
            return;
        BaselineChannelPreview kept;
        kept.name = out.name;
        kept.time = std::move(time);
        kept.values = std::move(values);
        kept.adjustedType = out.adjustedType;
        kept.typeAdjusted = out.typeAdjusted;
        *partial = std::move(kept);
    }
};

} // namespace

QString BaselinePreview::verdict(const arma::vec &levels, double splineLow, double splineHigh)
{
    const double lo = levels.min();
    const double hi = levels.max();
    const double sd = levels.n_elem > 1 ? arma::stddev(levels) : 0.0;
    if (splineLow < lo - 3 * sd || splineHigh > hi + 3 * sd)
        return QStringLiteral("bad");
    if (splineLow < lo - sd || splineHigh > hi + sd)
        return QStringLiteral("ok");
    return QStringLiteral("good");
}

BaselineChannelPreview BaselinePreview::channel(const QString &name, bool allChannels, const Settings &settings,
                                                const QList<DataFilesModel::DataFile> &files,
                                                const QList<LogSample> &samples, BaselineChannelPreview *partial)
{
    BaselineChannelPreview out;
    out.name = name;
    auto combined = DataFilesModel::combinedChannel(files, name);
    QSharedPointer<arma::vec> time(new arma::vec(std::move(combined.first)));
    QSharedPointer<arma::vec> data(new arma::vec(std::move(combined.second)));
    // Declared after the objects it refers to, so it is destroyed before them and can still move
    // the columns out.
    const PartialOnThrow handOver{out, *time, *data, partial, std::uncaught_exceptions()};

    TimeSeriesData temp(QStringLiteral("BaselinesTemp_") + name, TimeSeriesData::tsTemp, time, data);
    const arma::vec &t = *time;

    const int count = samples.size();
    out.samples = count;
    // NaN marks a sample without a baseline, which keeps the array index equal to the sample index
    // until the filter below.
    arma::vec x(arma::uword(count), arma::fill::value(kNaN));
    arma::vec y(arma::uword(count), arma::fill::value(kNaN));
    arma::vec w(arma::uword(count), arma::fill::value(kNaN));
    QList<QRectF> rectangles;
    for (int i = 0; i < count; ++i)
        rectangles << QRectF();

    double prevEnd = 0.0;
    double maxSpread = 0.0;
    for (int i = 0; i < count; ++i) {
        const LogSample &sample = samples.at(i);
        // Before the first sample, the start of the data stands in for the previous sample's end.
        // Empty data throw here.
        if (!(prevEnd > 0.0))
            prevEnd = t.front();
        double from = prevEnd + settings.washout;
        const double to = sample.start + sample.offset - settings.washin;
        // Updated before the gap is tested, so a skipped gap still moves the next one's start.
        prevEnd = sample.end + sample.offset;
        const double gap = to - from;
        if (settings.minTime > gap)
            continue;
        // A long gap keeps its part nearest the sample: with from 105, to 127 and a maximum of 10,
        // from becomes 117 and the midpoint 122.
        if (gap > settings.maxTime)
            from = to - settings.maxTime;
        const arma::uword a = lowerBound(t, from, false);
        const arma::uword b = lowerBound(t, to, true);
        // Fewer than two points, or a gap that begins after the data, gives no baseline.
        if (a >= t.n_elem || b < a + 1)
            continue;
        const arma::Col<quint64> indices = arma::regspace<arma::Col<quint64>>(a, b);
        const TimeSeriesStats stats = temp.stats(indices, TimeSeriesData::smMeanNoOutlierRejection);
        const double m = stats.value;
        const double u = stats.uncertainty;
        const double n = stats.noOfPoints;
        const double half = u / std::sqrt(n);
        if (!allChannels)
            rectangles[i] = QRectF(QPointF(t[a], m + half), QPointF(t[b], m - half));
        x[arma::uword(i)] = (from + to) / 2.0;
        y[arma::uword(i)] = m;
        double weight = half / 2.0;
        const double floor = std::abs(temp.dataMax() * 1e-12);
        // A perfectly flat stretch has zero uncertainty, so the weight is raised to a tiny
        // fraction of the channel's maximum.
        if (weight == 0.0 || !std::isnormal(weight) || weight < floor)
            weight = floor;
        w[arma::uword(i)] = weight;
        maxSpread = std::max(maxSpread, u);
    }

    // The sum is finite exactly where all three are.
    const arma::uvec kept = arma::find_finite(x + y + w);
    arma::vec keptX = x.elem(kept), keptY = y.elem(kept), keptW = w.elem(kept);
    out.points = int(kept.n_elem);
    if (!allChannels)
        for (const arma::uword i : kept)
            out.rectangles << rectangles.at(int(i));

    // Settled before the spline is calculated, so that a throw from there on still reports the
    // type.
    out.adjustedType = SplineManager::interpolatorAdjustedForAvailableData(out.points, settings.type);
    out.typeAdjusted = true;
    const auto spline = Session().splines()->calculateSpline(keptX, keptY, keptW, out.adjustedType, time);
    out.spline = spline ? std::move(*spline) : arma::vec();
    // NaN means no finite spline value has been seen yet; the first one sets both extremes.
    out.splineLow = kNaN;
    out.splineHigh = kNaN;
    for (const double value : out.spline) {
        if (!std::isfinite(value))
            continue;
        out.splineLow = std::isnan(out.splineLow) ? value : std::min(out.splineLow, value);
        out.splineHigh = std::isnan(out.splineHigh) ? value : std::max(out.splineHigh, value);
    }
    // With no point kept, the minimum of the empty levels throws, so such a channel counts as
    // failed.
    out.verdict = verdict(keptY, out.splineLow, out.splineHigh);
    out.maxSpread = maxSpread;
    // The columns move to the result; the temporary channel is not read again.
    out.time = std::move(*time);
    out.values = std::move(*data);
    return out;
}

BaselinePreviewResult BaselinePreview::run(const QStringList &channels, bool allChannels, const Settings &settings,
                                           const QList<DataFilesModel::DataFile> &files,
                                           const QList<LogSample> &samples)
{
    BaselinePreviewResult result;
    for (const QString &name : channels) {
        BaselineChannelPreview partial;
        try {
            result.channels << channel(name, allChannels, settings, files, samples, &partial);
        } catch (...) {
            partial.failed = true;
            result.channels << partial;
            result.error = std::current_exception();
            // Later channels are not attempted, which leaves the failed one last in the list.
            break;
        }
    }
    return result;
}
