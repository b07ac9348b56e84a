#pragma once

#include "mireloarray.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

// Internal helpers of the interpolators: knot search and the step kinds' shared column pass.
namespace querysweep {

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

// One pass over the queries with a cursor on the knots; every query gets exactly the single-value
// result. Queries out of ascending order (or NaN) are evaluated one by one instead.
inline MireloArray stepColumn(const MireloArray &X, const MireloArray &Y, const MireloArray &q, StepRule rule)
{
    MireloArray out(q.n_elem, arma::fill::none);
    if (q.n_elem == 0)
        return out;
    requirePoints(X);
    const arma::uword n = X.n_elem;
    // Value of the run of queries with exactly k knots at or below them, k = 0 .. n.
    std::vector<double> runs(n + 1);
    for (arma::uword k = 0; k <= n; ++k)
        runs[k] = stepValue(Y, n, k, rule);
    const double *x = X.memptr();
    const double *t = q.memptr();
    double *o = out.memptr();
    double previous = -std::numeric_limits<double>::infinity();
    arma::uword k = 0;
    for (arma::uword j = 0; j < q.n_elem; ++j) {
        const double v = t[j];
        if (!(v >= previous)) {
            for (arma::uword i = 0; i < q.n_elem; ++i)
                o[i] = stepAt(X, Y, t[i], rule);
            return out;
        }
        previous = v;
        while (k < n && x[k] <= v)
            ++k;
        o[j] = runs[k];
    }
    return out;
}

} // namespace querysweep
