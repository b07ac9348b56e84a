/*
 * Derives error statistics for selections: the correlation of two channels inside one selection,
 * one selection's uncertainty in a chosen form, and the median of that over a group. Values that
 * are not finite are left out of the correlation and the median.
 */
#include "selectionuncertainty.h"

#include "channels/timeseriesdata.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"

#include <cmath>
#include <limits>
#include <vector>

double selectionErrorCorrelation(QSharedPointer<Selection> selection, QSharedPointer<TimeSeriesData> xChannel,
                                 QSharedPointer<TimeSeriesData> yChannel)
{
    const arma::vec a = *xChannel->extractData(selection);
    const arma::vec b = *yChannel->extractData(selection);
    // These are positions, so both extracts must line up point by point; a point missing in either
    // channel drops out of both.
    const arma::uvec both = arma::intersect(arma::find_finite(a), arma::find_finite(b));
    // Two points always lie on a line and would give a correlation of 1 or -1 whatever the data.
    if (both.n_elem < 3)
        return 0.0;
    const arma::vec f = a.elem(both) - arma::mean(a.elem(both));
    const arma::vec g = b.elem(both) - arma::mean(b.elem(both));
    // The sample-size factors of covariance and variances cancel, so plain sums do: deviations
    // (-1, 0, 1) and (-2, 0, 2) give 4 / sqrt(2 * 8) = 1.
    return arma::dot(f, g) / std::sqrt(arma::dot(f, f) * arma::dot(g, g));
}

double selectionUncertainty(QSharedPointer<Selection> selection, QSharedPointer<TimeSeriesData> channel, int errorType)
{
    const Result r = Session().results()->result(selection, channel);
    switch (errorType) {
    case 0:
        return r.uncertaintyAs2SE() / 2.0;
    case 1:
        return r.uncertaintyAs2SE();
    case 2:
        return r.propagatedUncertainty() / 2.0;
    case 3:
        return r.propagatedUncertainty();
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}

double medianSelectionUncertainty(QSharedPointer<SelectionGroup> group, QSharedPointer<TimeSeriesData> channel,
                                  int errorType)
{
    std::vector<double> finite;
    for (const QSharedPointer<Selection> &selection : group->selections()) {
        const double u = selectionUncertainty(selection, channel, errorType);
        // An unknown errorType gives NaN for each selection, so the list stays empty and the
        // result is NaN.
        if (std::isfinite(u))
            finite.push_back(u);
    }
    if (finite.empty())
        return std::numeric_limits<double>::quiet_NaN();
    return arma::median(arma::vec(finite));
}
