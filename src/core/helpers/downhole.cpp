/*
 * Pools a channel's samples from a group's selections against BeamSeconds and averages them into
 * one curve over beam time. compileDownhole gathers the pairs, blanks values far from their
 * runningMedian, keeps the times within the window and averages the rest in bins one typical time
 * step wide. Times and values are matched by position alone, so every step must keep both columns
 * equally long and in the same order.
 */
#include "downhole.h"

#include "channels/timeseriesdata.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QString>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// Running median over 7 samples: from max(0, i - 3) to 6 samples later, or to the last sample
// where i + 3 reaches the end; a column shorter than the window uses what there is.
arma::vec runningMedian(const arma::vec &v)
{
    const arma::uword n = v.n_elem;
    arma::vec m(n);
    for (arma::uword i = 0; i < n; ++i) {
        // With 10 samples, i = 0 to 3 use samples 0 to 6, i = 5 uses 2 to 8 and i = 9 only 6 to 9:
        // the window stays full at the start but shrinks at the end.
        const arma::uword first = i >= 3 ? i - 3 : 0;
        const arma::uword last = (i + 3 >= n - 1) ? n - 1 : std::min(first + 6, n - 1);
        m[i] = arma::median(v.subvec(first, last));
    }
    return m;
}

} // namespace

namespace MireloHelpers {

std::tuple<arma::Col<double>, arma::Col<double>> compileDownhole(QSharedPointer<SelectionGroup> group,
                                                                 QSharedPointer<TimeSeriesData> channel, double window)
{
    const QSharedPointer<TimeSeriesData> beamSeconds =
        Session().data()->timeSeries(QStringLiteral("BeamSeconds"), TimeSeriesData::AllTimeSeriesTypes);

    // Pooled with the last selection first, each selection in time order.
    std::vector<arma::vec> beamParts, valueParts;
    for (const QSharedPointer<Selection> &selection : group->selections()) {
        if (!selection || selection->isLinked())
            continue;
        const TimeSeriesData::ColumnPtr b = beamSeconds->extractData(selection);
        const TimeSeriesData::ColumnPtr v = channel->extractData(selection);
        if (b->n_elem != v->n_elem)
            throw std::runtime_error(QStringLiteral("[compileDownhole] %1 and BeamSeconds hold %2 and %3 samples in "
                                                    "selection %4")
                                         .arg(channel->name())
                                         .arg(v->n_elem)
                                         .arg(b->n_elem)
                                         .arg(selection->name())
                                         .toStdString());
        beamParts.push_back(*b);
        valueParts.push_back(*v);
    }
    arma::vec beam, values;
    for (auto it = beamParts.rbegin(); it != beamParts.rend(); ++it)
        beam = arma::join_cols(beam, *it);
    for (auto it = valueParts.rbegin(); it != valueParts.rend(); ++it)
        values = arma::join_cols(values, *it);

    if (!values.is_empty()) {
        const arma::vec medians = runningMedian(values);
        // Around a median of 100, only values strictly between -50 and 250 stay. The others become
        // NaN instead of being removed, which would shift the values against their times.
        values.elem(arma::find(arma::abs(values - medians) >= 1.5 * medians)).fill(arma::datum::nan);
    }

    // Both limits are inclusive. The cut comes after the medians, so samples outside the window
    // still count as neighbours there.
    const arma::uvec inRange = arma::find(beam >= 0 && beam <= window);
    beam = beam.elem(inRange);
    values = values.elem(inRange);

    // A median step, unlike a mean, is hardly moved by the jumps where one selection's times meet
    // the next's, as long as these are few.
    const double width = arma::median(arma::diff(beam));
    if (!std::isfinite(width) || width <= 0)
        return {arma::vec(), arma::vec()};
    const double lowest = beam.min();
    const double span = (beam.max() - lowest) / width;
    // Only whole bins count: times 0, 0.5, 1, 1.5 and 2 give a width of 0.5 and 4 bins, and the
    // sample at 2 falls past the last one.
    const arma::uword bins = arma::uword(std::floor(span));

    // Bin k holds min + k w <= b < min + (k + 1) w.
    arma::vec beamSum(bins, arma::fill::zeros), valueSum(bins, arma::fill::zeros);
    arma::uvec count(bins, arma::fill::zeros);
    for (arma::uword i = 0; i < beam.n_elem; ++i) {
        if (!std::isfinite(values[i]))
            continue;
        // The division can round across a bin edge, so the two loops move k until the edges,
        // computed by multiplication, enclose the time.
        double k = std::floor((beam[i] - lowest) / width);
        while (k > 0 && beam[i] < lowest + k * width)
            k -= 1;
        while (beam[i] >= lowest + (k + 1) * width)
            k += 1;
        if (k < 0 || k >= double(bins))
            continue;
        const arma::uword bin = arma::uword(k);
        beamSum[bin] += beam[i];
        valueSum[bin] += values[i];
        ++count[bin];
    }
    // Leaving out empty bins avoids dividing by 0, so the returned times can have gaps; each is
    // the mean time of its samples, not the bin's centre.
    const arma::uvec kept = arma::find(count > 0);
    const arma::vec n = arma::conv_to<arma::vec>::from(count.elem(kept));
    return {arma::vec(beamSum.elem(kept) / n), arma::vec(valueSum.elem(kept) / n)};
}

} // namespace MireloHelpers
