/*
 * Turns ratios into ages and carries the uncertainties of source results through a function of
 * their values. ratioAge has a closed form, while age76 bisects on ratio76. derived moves one
 * source value at a time to get the slope and adds up the squared contributions.
 */
#include "upbages.h"

#include "upbmath.h"

#include <cmath>
#include <limits>

namespace upb {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double twoSE(const Result &r)
{
    return r.uncertaintyAs2SE();
}

double propagatedOr2SE(const Result &r)
{
    return r.hasPropagatedUncertainty() ? r.propagatedUncertainty() : twoSE(r);
}

} // namespace

double ratioAge(double ratio, double lambda)
{
    // log1p keeps the digits of small ratios. A ratio of 0.1 with lambda 1.55125e-10 per year
    // gives about 614.4 Ma.
    return std::log1p(ratio) * 1e-6 / lambda;
}

double age76(double r76, double lambda235, double lambda238, double u238u235)
{
    // Halving 5e9 years down to 1e-3 takes 43 steps, so the 80 below is only a cap. The negated
    // comparisons also turn a NaN ratio away.
    double lo = 1.0, hi = 5e9;
    if (!(r76 >= ratio76(lo, lambda235, lambda238, u238u235)) || !(r76 <= ratio76(hi, lambda235, lambda238, u238u235)))
        return kNaN;
    // The ratio rises with age: bisection to the last bits, cheap for one value per selection.
    for (int i = 0; i < 80 && hi - lo > 1e-3; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (ratio76(mid, lambda235, lambda238, u238u235) < r76)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

double ratio76Slope(double t, double lambda235, double lambda238, double u238u235)
{
    const double a = std::expm1(lambda235 * t);
    const double b = std::expm1(lambda238 * t);
    const double da = lambda235 * std::exp(lambda235 * t);
    const double db = lambda238 * std::exp(lambda238 * t);
    // The quotient rule on a/b; t = 0 makes b zero and the result NaN.
    return (da * b - a * db) / (b * b) / u238u235;
}

Result derived(const QVector<Result> &sources, const std::function<double(const std::vector<double> &)> &g)
{
    std::vector<double> x;
    x.reserve(size_t(sources.size()));
    for (const Result &r : sources)
        x.push_back(r.value());
    const double value = g(x);
    double variance = 0.0, propagated = 0.0;
    bool anyPropagated = false;
    for (int i = 0; i < sources.size(); ++i) {
        const double s = twoSE(sources.at(i)) / 2;
        // The step is never zero, even for a value of 0 without uncertainty. A value of 0.1 with s
        // = 0.001 moves by 1.1e-6.
        const double h = std::fabs(x[size_t(i)]) * 1e-6 + (s > 0 && std::isfinite(s) ? s * 1e-3 : 1e-12);
        std::vector<double> up = x, down = x;
        up[size_t(i)] += h;
        down[size_t(i)] -= h;
        const double slope = (g(up) - g(down)) / (2 * h);
        variance += std::pow(slope * s, 2);
        anyPropagated = anyPropagated || sources.at(i).hasPropagatedUncertainty();
        propagated += std::pow(slope * propagatedOr2SE(sources.at(i)) / 2, 2);
    }
    const int n = sources.isEmpty() ? 0 : sources.first().numFinitePoints();
    const Result first = sources.isEmpty() ? Result() : sources.first();
    // The constructor gets two standard errors times √n: 0.02 over 100 points goes in as 0.2.
    Result out(value, 2 * std::sqrt(variance) * std::sqrt(double(n)), first.noOfPoints(), first.noOfOutliers(), n,
               kNaN);
    // Sources without a propagated uncertainty count with their plain one; if none has any, the
    // result has none.
    out.setPropagatedUncertainty(anyPropagated ? 2 * std::sqrt(propagated) : kNaN);
    return out;
}

} // namespace upb
