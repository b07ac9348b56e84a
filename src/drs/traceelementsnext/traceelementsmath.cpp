#include "traceelementsmath.h"

#include <stdexcept>

namespace traceelements {

arma::vec semiQuantitative(const arma::vec &counts, double c, const arma::vec &sensitivity, const arma::vec &mask)
{
    arma::vec out = (counts * c) / sensitivity;
    out %= mask;
    return out;
}

arma::vec pointRatio(const arma::vec &numerator, const arma::vec &denominator)
{
    return numerator / denominator;
}

arma::vec normalised(const arma::vec &sq, double value, const arma::vec &sum)
{
    return (sq * value) / sum;
}

arma::vec normalisedFromRatios(const arma::vec &counts, double f, double value, double cX, const arma::vec &sum)
{
    return (counts * (f * value) * cX) / sum;
}

arma::vec window(const arma::vec &values, arma::uword first, arma::uword n)
{
    if (n == 0)
        return arma::vec();
    if (first >= values.n_elem || n > values.n_elem - first)
        throw std::out_of_range("Selection points lie outside the index time.");
    return values.subvec(first, first + n - 1);
}

} // namespace traceelements
