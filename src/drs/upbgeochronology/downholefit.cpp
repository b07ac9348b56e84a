/*
 * Fits a profile with a line or one of three exponential models, and tells whether an exponential
 * fit earns its extra parameters. fitModel() searches only the decay rates, on a logarithmic grid
 * and then by golden section, and a last linear solve gives the other parameters. degeneracy()
 * judges that fit against a line through the same points. The order in which fitModel() stores the
 * parameters is the one degeneracy() and evaluateModel() read.
 */
#include "downholefit.h"
#include "helpers/notanumber.h"

#include "ratesearch.h"

#include <boost/math/distributions/fisher_f.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace upb {

namespace {

// Linear least squares of y on the columns of a; the coefficients, and the residual sum in rss.
arma::vec linearSolve(const arma::mat &a, const MireloArray &y, double &rss)
{
    arma::vec c;
    // no_approx makes a rank-deficient system fail instead of returning an approximate solution;
    // the infinite residual sum then marks the fit as failed.
    if (!arma::solve(c, a, y, arma::solve_opts::no_approx)) {
        rss = kInf;
        return c;
    }
    rss = arma::accu(arma::square(y - a * c));
    if (!std::isfinite(rss))
        rss = kInf;
    return c;
}

// The column order fixes the order of the coefficients: the line has its slope first, the other
// models their constant.
arma::mat basis(int model, const MireloArray &x, double k1, double k2)
{
    switch (model) {
    case 1:
        return arma::join_rows(arma::ones(x.n_elem), arma::exp(-k1 * x));
    case 2:
        return arma::join_rows(arma::join_rows(arma::ones(x.n_elem), x), arma::exp(-k1 * x));
    case 3:
        return arma::join_rows(arma::join_rows(arma::ones(x.n_elem), arma::exp(-k1 * x)), arma::exp(-k2 * x));
    default:
        return arma::join_rows(x, arma::ones(x.n_elem));
    }
}

// Golden-section search of f on [a, b] (log rates), from a bracket found on a grid.
template <typename F> double golden(F f, double a, double b)
{
    // Since g * g = 1 - g, one inner point serves again and each step needs one new evaluation. On
    // [0, 1] the points are 0.382 and 0.618; if the first is lower, [0, 0.618] remains and 0.382
    // is its upper point. The bracket must hold a single dip for the result to be its minimum.
    const double g = (std::sqrt(5.0) - 1) / 2;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = f(c), fd = f(d);
    for (int i = 0; i < 60 && b - a > 1e-9; ++i) {
        if (fc < fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - g * (b - a);
            fc = f(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + g * (b - a);
            fd = f(d);
        }
    }
    return (a + b) / 2;
}

} // namespace

ModelFit fitModel(int model, const MireloArray &x, const MireloArray &y)
{
    ModelFit out;
    out.model = model >= 0 && model <= 3 ? model : 0;
    const arma::uword n = x.n_elem;
    // One point for each parameter: 2 for the line, then 3, 4 and 5 for models 1 to 3. With fewer,
    // the fit returns with ok false.
    const arma::uword needed = out.model == 0 ? 2 : out.model == 3 ? 5 : out.model + 2;
    if (n < needed || y.n_elem != n)
        return out;
    double rss = kInf;
    if (out.model == 0) {
        const arma::vec c = linearSolve(basis(0, x, 0, 0), y, rss);
        out.rss = rss;
        out.ok = std::isfinite(rss) && c.n_elem == 2;
        if (out.ok)
            out.params = {c[0], c[1]};
        return out;
    }
    const double span = x.max() - x.min();
    // The median keeps a few gaps in x from changing the spacing. x has to ascend, or the step is
    // not positive and the fit is given up.
    const double step = n > 1 ? arma::median(arma::vec(arma::diff(x))) : 1.0;
    if (!(span > 0) || !(step > 0))
        return out;
    // The slowest rate changes the exponential by about 10 % over the whole profile, the fastest
    // takes it below 1 % within one spacing. A span of 30 and a step of 0.5 give rates from 0.0033
    // to 10. The 0.2 / span keeps hi above lo for a profile of few points.
    const double lo = std::log(0.1 / span);
    const double hi = std::log(std::max(5.0 / step, 0.2 / span));
    RateSearch search(out.model, x, y);
    const auto rssAt = [&](double k1, double k2) { return search.rss(k1, k2); };
    const int grid = 40;
    const double at = (hi - lo) / (grid - 1);
    double k1 = 0, k2 = 0;
    if (out.model != 3) {
        int best = 0;
        double bestRss = kInf;
        for (int i = 0; i < grid; ++i) {
            const double r = rssAt(std::exp(lo + i * at), 0);
            if (r < bestRss) {
                bestRss = r;
                best = i;
            }
        }
        // The grid points on either side of the best one bracket the minimum, cut off at the ends
        // of the range.
        const double a = lo + std::max(0, best - 1) * at, b = lo + std::min(grid - 1, best + 1) * at;
        const double u = golden([&](double v) { return rssAt(std::exp(v), 0); }, a, b);
        k1 = std::exp(u);
        // golden() returns the middle of its last bracket, so it never lands quite on a bound;
        // within 2 % of a grid step counts as being there.
        out.rateAtBound = u - lo < 0.02 * at || hi - u < 0.02 * at;
    } else {
        // Two rates, the second the faster: a coarse grid, then golden searches on each in turn.
        const int g2 = 20;
        const double at2 = (hi - lo) / (g2 - 1);
        std::vector<double> rates(g2);
        for (int i = 0; i < g2; ++i)
            rates[size_t(i)] = std::exp(lo + i * at2);
        search.keep(rates);
        double bestRss = kInf, u1 = lo, u2 = hi;
        for (int i = 0; i < g2; ++i)
            for (int j = i + 1; j < g2; ++j) {
                const double r = rssAt(rates[size_t(i)], rates[size_t(j)]);
                if (r < bestRss) {
                    bestRss = r;
                    u1 = lo + i * at2;
                    u2 = lo + j * at2;
                }
            }
        // Moving one rate shifts the best value of the other, hence the repeated rounds. Each
        // window is one coarse step either side of the current value and stops at the other rate,
        // so u1 cannot pass u2.
        for (int round = 0; round < 4; ++round) {
            u1 = golden([&](double v) { return rssAt(std::exp(v), std::exp(u2)); }, std::max(lo, u1 - at2),
                        std::min(u2, u1 + at2));
            u2 = golden([&](double v) { return rssAt(std::exp(u1), std::exp(v)); }, std::max(u1, u2 - at2),
                        std::min(hi, u2 + at2));
        }
        k1 = std::exp(u1);
        k2 = std::exp(u2);
        out.rateAtBound = u1 - lo < 0.02 * at2 || hi - u2 < 0.02 * at2;
    }
    // The search yields only rates; this solve yields the coefficients and the residual sum that
    // is reported.
    const arma::vec c = linearSolve(basis(out.model, x, k1, k2), y, rss);
    out.rss = rss;
    out.ok = std::isfinite(rss) && c.n_elem == (out.model == 1 ? 2u : 3u) && c.is_finite();
    if (!out.ok)
        return out;
    switch (out.model) {
    case 1:
        out.params = {c[0], c[1], k1};
        break;
    case 2:
        out.params = {c[0], c[1], c[2], k1};
        break;
    default:
        // The second amplitude moves behind the first rate, so each amplitude is followed by its
        // own rate.
        out.params = {c[0], c[1], k1, c[2], k2};
        break;
    }
    return out;
}

QString degeneracy(const ModelFit &fit, const MireloArray &x, const MireloArray &y)
{
    if (!fit.ok)
        return QStringLiteral("the fit failed");
    if (fit.model == 0)
        return QString();
    if (fit.rateAtBound)
        return QStringLiteral("a decay rate lies at the edge of its range");
    // Rates of 0.20 and 0.28 differ by a factor of 1.4 and are rejected: two such terms can hardly
    // be told apart.
    if (fit.model == 3 && fit.params[4] < 1.5 * fit.params[2])
        return QStringLiteral("its two decay rates are nearly equal");
    const ModelFit line = fitModel(0, x, y);
    const double k = double(fit.params.size());
    const double n = double(x.n_elem);
    if (!(n > k))
        return QStringLiteral("too few points for its parameters");
    if (!(fit.rss < line.rss))
        return QStringLiteral("it is no better than a line");
    // A perfect fit would divide by zero below, and it has already beaten the line.
    if (fit.rss <= 0)
        return QString();
    // The gain per parameter beyond the line's two, over the residual variance of the fit. With k
    // = 3, n = 50 and residual sums of 12 for the line and 10 for the fit, f = 2 / (10 / 47) =
    // 9.4; the 95 % quantile is about 4, so the fit holds.
    const double f = ((line.rss - fit.rss) / (k - 2)) / (fit.rss / (n - k));
    const boost::math::fisher_f dist(k - 2, n - k);
    if (f < boost::math::quantile(dist, 0.95))
        return QStringLiteral("it is no better than a line");
    return QString();
}

std::vector<int> fallbackOrder(int chosen)
{
    // The chosen model is not repeated: 1 gives 1, 2, 3, 0.
    std::vector<int> order{chosen};
    for (int model : {2, 1, 3, 0})
        if (model != chosen)
            order.push_back(model);
    return order;
}

MireloArray evaluateModel(int model, const std::vector<double> &p, const MireloArray &x)
{
    // p must come from a successful fit of the same model; a failed fit has no parameters, and the
    // indices are not checked.
    switch (model) {
    case 1:
        return p[0] + p[1] * arma::exp(-p[2] * x);
    case 2:
        return p[0] + p[1] * x + p[2] * arma::exp(-p[3] * x);
    case 3:
        return p[0] + p[1] * arma::exp(-p[2] * x) + p[3] * arma::exp(-p[4] * x);
    default:
        return p[0] * x + p[1];
    }
}

} // namespace upb
