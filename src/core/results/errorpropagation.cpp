/*
 * Compares each value with a curve through the others and finds the extra relative uncertainty
 * that explains the scatter. estimate() runs the chain: residuals, trimming, filtering, centring
 * on the mean, then excess().
 */
#include "results/errorpropagation.h"

#include <cmath>
#include <memory>

namespace ErrorPropagation {

namespace {

MireloArray without(const MireloArray &a, arma::uword i)
{
    MireloArray out = a;
    out.shed_row(i);
    return out;
}

} // namespace

MireloArray residuals(const MireloArray &t, const MireloArray &v, const MireloArray &r,
                      Interpolator::InterpolatorType type)
{
    MireloArray d(v.n_elem);
    for (arma::uword i = 0; i < v.n_elem; ++i) {
        std::unique_ptr<Interpolator> curve(Interpolator::create(type, without(t, i), without(v, i), without(r, i)));
        d[i] = (v[i] - curve->eval(t[i])) / v[i];
    }
    return d;
}

double excess(const MireloArray &d, const MireloArray &r)
{
    const double N = double(d.n_elem);
    const double rMin = r.min();
    double e = 0.0;
    for (int step = 0; step < 20; ++step) {
        const MireloArray H = arma::sqrt(arma::square(r) + e * e);
        // Q is the reduced chi-square with e added in quadrature. With every r at 0.01 and Q = 4,
        // e becomes 0.01; Q is then 2 and e grows to about 0.0141, approaching 0.0173.
        const double Q = arma::accu(arma::square(d / H)) / (N - 1.0);
        if (Q < 1.002)
            break;
        e += (std::sqrt(Q) - 1.0) * rMin;
    }
    return e;
}

Estimate estimate(const MireloArray &t, const MireloArray &v, const MireloArray &r, Interpolator::InterpolatorType type)
{
    Estimate out;
    if (v.n_elem < 3)
        return out;
    MireloArray d = residuals(t, v, r, type);
    MireloArray rr = r;
    // Without its own point an end value is compared with an extrapolated curve. The guard above
    // keeps this range valid: three values leave one.
    d = d.subvec(1, d.n_elem - 2);
    rr = rr.subvec(1, rr.n_elem - 2);
    // Only finite pairs carry information: an infinite entry would make every figure NaN.
    const arma::uvec usable = arma::find_finite(d);
    // The inner search gives positions within usable, which the outer elem() turns back into
    // positions in d.
    const arma::uvec both =
        usable.is_empty() ? arma::uvec() : arma::uvec(usable.elem(arma::find_finite(rr.elem(usable))));
    out.usable = int(both.n_elem);
    if (out.usable < 6)
        return out;
    MireloArray dk = d.elem(both);
    const MireloArray rk = rr.elem(both);
    dk -= arma::mean(dk);
    out.excess = excess(dk, rk);
    return out;
}

} // namespace ErrorPropagation
