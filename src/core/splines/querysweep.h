#pragma once

#include "mireloarray.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Internal helpers shared by the interpolators that evaluate a whole query column in one pass.
namespace querysweep {

// True when every element is a number not below its predecessor; NaN anywhere makes it false.
inline bool isAscending(const MireloArray &q)
{
    for (arma::uword i = 0; i < q.n_elem; ++i) {
        if (std::isnan(q[i]))
            return false;
        if (i > 0 && !(q[i] >= q[i - 1]))
            return false;
    }
    return true;
}

// Index of the first knot at or above x, searching [from, X.n_elem); X ascending.
inline arma::uword firstAtOrAbove(const MireloArray &X, double x, arma::uword from)
{
    return arma::uword(std::lower_bound(X.begin() + from, X.end(), x) - X.begin());
}

enum class StepRule { Forward, Backward, Average };

// Value of a step function given ub, the number of knots at or below the query.
inline double stepValue(const MireloArray &Y, arma::uword n, arma::uword ub, StepRule rule)
{
    switch (rule) {
    case StepRule::Forward:
        return Y(ub == 0 ? 0 : ub - 1);
    case StepRule::Backward:
        return Y(ub >= n ? n - 1 : ub);
    case StepRule::Average:
        if (ub == 0)
            return Y(0);
        if (ub >= n)
            return Y(n - 1);
        return (Y(ub - 1) + Y(ub)) / 2.0;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

inline void requirePoints(const MireloArray &X)
{
    if (X.n_elem == 0)
        throw std::logic_error("min(): object has no elements");
}

inline double stepAt(const MireloArray &X, const MireloArray &Y, double x, StepRule rule)
{
    requirePoints(X);
    if (std::isnan(x))
        return std::numeric_limits<double>::quiet_NaN();
    const auto ub = arma::uword(std::upper_bound(X.begin(), X.end(), x) - X.begin());
    return stepValue(Y, X.n_elem, ub, rule);
}

// Ascending queries: one walk over the knots, each boundary found by a binary search that starts
// where the previous one ended; every query gets exactly the single-value result.
inline MireloArray stepColumn(const MireloArray &X, const MireloArray &Y, const MireloArray &q, StepRule rule)
{
    MireloArray out(q.n_elem);
    if (q.n_elem == 0)
        return out;
    requirePoints(X);
    if (!isAscending(q)) {
        for (arma::uword j = 0; j < q.n_elem; ++j)
            out[j] = stepAt(X, Y, q[j], rule);
        return out;
    }
    const arma::uword n = X.n_elem;
    arma::uword start = 0;
    for (arma::uword k = 0; k <= n && start < q.n_elem; ++k) {
        // Queries in [start, end) have exactly k knots at or below them.
        arma::uword end = q.n_elem;
        if (k < n) {
            auto it = std::upper_bound(q.begin() + start, q.end(), X[k],
                                       [](double knot, double query) { return knot <= query; });
            end = arma::uword(it - q.begin());
        }
        if (end > start) {
            const double v = stepValue(Y, n, k, rule);
            out.subvec(start, end - 1).fill(v);
        }
        start = end;
    }
    return out;
}

} // namespace querysweep
