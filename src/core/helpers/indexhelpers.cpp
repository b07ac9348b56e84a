/*
 * Subtracts one sorted index list from another in a single merge pass, and formats a value through
 * a temporary Result.
 */
#include "indexhelpers.h"

#include "results/result.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace MireloHelpers {

arma::Col<arma::uword> setdiff(arma::Col<arma::uword> &a, arma::Col<arma::uword> &b)
{
    std::vector<arma::uword> difference;
    difference.reserve(a.n_elem);
    // Equal entries cancel one for one: 2 2 5 without 2 leaves 2 5.
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(difference));
    return arma::Col<arma::uword>(difference);
}

QString tidyValueAsString(double value, double uncertainty)
{
    Result result(value, uncertainty);
    result.setMeasurementCounts(1, 0, 1);
    return result.tidyResultString(Result::Basic);
}

} // namespace MireloHelpers
