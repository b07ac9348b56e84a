#include "upbmath.h"

#include "splines/parallelblocks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace upb {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kBlock = 1 << 16;

// out[from, to) = body over the same span of the inputs, in blocks side by side.
template <typename Body> void inBlocks(arma::uword n, Body body)
{
    parallelblocks::forRanges(n, kBlock, [&](std::size_t from, std::size_t to) {
        if (to > from)
            body(arma::uword(from), arma::uword(to - 1));
    });
}

void requireSameLength(const Column &a, const Column &b, const char *what)
{
    if (a.n_elem != b.n_elem)
        throw std::logic_error(std::string(what) + ": incompatible dimensions " + std::to_string(a.n_elem) + " and " +
                               std::to_string(b.n_elem));
}

} // namespace

Column denominator(const QString &den, const QString &mode, double cutoff, double u238u235, const CountsOf &counts)
{
    if (den == QLatin1String("Th232"))
        return counts(QStringLiteral("Th232"));
    const bool den238 = den.startsWith(QLatin1String("U238"));
    const bool den235 = den.startsWith(QLatin1String("U235"));
    if (mode == QLatin1String("235 only"))
        return den238 ? Column(counts(QStringLiteral("U235")) * u238u235) : counts(QStringLiteral("U235"));
    const bool high238 = mode == QLatin1String("235 when 238 high");
    if (high238 || mode == QLatin1String("238 when 235 low")) {
        const Column &c238 = counts(QStringLiteral("U238"));
        const Column &c235 = counts(QStringLiteral("U235"));
        requireSameLength(c238, c235, "denominator");
        Column d = c238;
        const Column &test = high238 ? c238 : c235;
        inBlocks(d.n_elem, [&](arma::uword a, arma::uword b) {
            for (arma::uword i = a; i <= b; ++i) {
                if (test[i] > cutoff)
                    d[i] = c235[i] * u238u235;
                if (den235)
                    d[i] /= u238u235;
            }
        });
        return d;
    }
    if (mode == QLatin1String("235 and 238"))
        return counts(den);
    if (den235)
        return counts(QStringLiteral("U238")) / u238u235;
    return counts(den);
}

Column ageOf(const Column &ratio, double lambda)
{
    Column out(ratio.n_elem);
    inBlocks(ratio.n_elem, [&](arma::uword a, arma::uword b) {
        out.subvec(a, b) = arma::log(ratio.subvec(a, b) + 1.0) * 1e-6 / lambda;
    });
    return out;
}

Column regularSequence(double first, double last, double step)
{
    if (!(step > 0) || !std::isfinite(step) || !(last >= first))
        return Column();
    const double count = std::floor((last - first) / step) + 1.0;
    if (!std::isfinite(count) || count > 1e8)
        throw std::runtime_error("The down-hole profile cannot be extended that far.");
    Column out(static_cast<arma::uword>(count));
    for (arma::uword k = 0; k < out.n_elem; ++k)
        out[k] = first + double(k) * step;
    return out;
}

std::pair<Column, Column> extendProfile(const Column &time, const Column &data, double maxBeamSeconds)
{
    requireSameLength(time, data, "extendProfile");
    if (time.n_elem < 2)
        throw std::runtime_error("A down-hole profile needs at least two bins.");
    const double step = arma::median(Column(arma::diff(time)));
    const Column finite = time.elem(arma::find_finite(time));
    if (finite.is_empty())
        throw std::runtime_error("A down-hole profile needs finite beam seconds.");
    const Column head = regularSequence(0.0, finite.min() - step, step);
    const Column tail = regularSequence(finite.max() + step, maxBeamSeconds, step);
    Column t = arma::join_cols(arma::join_cols(head, time), tail);
    Column y = arma::join_cols(arma::join_cols(Column(head.n_elem, arma::fill::value(kNaN)), data),
                               Column(tail.n_elem, arma::fill::value(kNaN)));
    return {std::move(t), std::move(y)};
}

Column analyticFactor(int fitFunction, const double p[5], const Column &x)
{
    Column f(x.n_elem);
    switch (fitFunction) {
    case 0: {
        const double k = p[0] / p[1];
        inBlocks(x.n_elem, [&](arma::uword a, arma::uword b) { f.subvec(a, b) = x.subvec(a, b) * k + 1.0; });
        break;
    }
    case 1: {
        const double k = p[1] / p[0];
        const double r = -p[2];
        inBlocks(x.n_elem,
                 [&](arma::uword a, arma::uword b) { f.subvec(a, b) = arma::exp(x.subvec(a, b) * r) * k + 1.0; });
        break;
    }
    case 2: {
        const double k = p[2] / p[0];
        const double s = p[1] / p[0];
        const double r = -p[3];
        inBlocks(x.n_elem, [&](arma::uword a, arma::uword b) {
            f.subvec(a, b) = arma::exp(x.subvec(a, b) * r) * k + (x.subvec(a, b) * s + 1.0);
        });
        break;
    }
    case 3: {
        const double k1 = p[1] / p[0];
        const double r1 = -p[2];
        const double k2 = p[3] / p[0];
        const double r2 = -p[4];
        inBlocks(x.n_elem, [&](arma::uword a, arma::uword b) {
            f.subvec(a, b) = (arma::exp(x.subvec(a, b) * r1) * k1 + 1.0) + arma::exp(x.subvec(a, b) * r2) * k2;
        });
        break;
    }
    default:
        f.ones();
    }
    return f;
}

Column interpolate(const Column &t, const Column &y, const Column &x)
{
    requireSameLength(t, y, "interpolate");
    Column out(x.n_elem);
    const double *tb = t.memptr();
    const double *te = tb + t.n_elem;
    inBlocks(x.n_elem, [&](arma::uword a, arma::uword b) {
        for (arma::uword i = a; i <= b; ++i) {
            const double xi = x[i];
            if (t.n_elem < 2 || !(xi >= *tb) || !(xi <= te[-1])) {
                out[i] = t.n_elem == 1 && xi == *tb ? y[0] : kNaN;
                continue;
            }
            arma::uword k = arma::uword(std::upper_bound(tb, te, xi) - tb);
            if (k >= t.n_elem)
                k = t.n_elem - 1;
            const arma::uword j = k - 1;
            const double w = (xi - tb[j]) / (tb[k] - tb[j]);
            out[i] = y[j] + (y[k] - y[j]) * w;
        }
    });
    return out;
}

Column curveFactor(const Column &fitTime, const Column &fitData, const Column &x)
{
    requireSameLength(fitTime, fitData, "curveFactor");
    const arma::uvec kept = arma::find_finite(fitData);
    if (kept.is_empty())
        throw std::runtime_error("The down-hole curve has no finite point.");
    const Column t = fitTime.elem(kept);
    const Column y = fitData.elem(kept);
    Column f = interpolate(t, y, x);
    const double first = t.front();
    const double last = t.back();
    inBlocks(x.n_elem, [&](arma::uword a, arma::uword b) {
        for (arma::uword i = a; i <= b; ++i) {
            if (x[i] < first)
                f[i] = y.front();
            else if (x[i] > last)
                f[i] = y.back();
        }
    });
    return f;
}

Column driftCorrected(double accepted, const Column &spline, const Column &values)
{
    requireSameLength(spline, values, "element-wise multiplication");
    Column out(values.n_elem);
    inBlocks(values.n_elem, [&](arma::uword a, arma::uword b) {
        out.subvec(a, b) = (accepted / spline.subvec(a, b)) % values.subvec(a, b);
    });
    return out;
}

double errorCorrelation(const Column &x, const Column &y, arma::uword *pairs)
{
    requireSameLength(x, y, "errorCorrelation");
    const arma::uvec kept = arma::intersect(arma::find_finite(x), arma::find_finite(y));
    if (pairs)
        *pairs = kept.n_elem;
    if (kept.is_empty())
        return kNaN;
    const Column dx = x.elem(kept) - arma::mean(x.elem(kept));
    const Column dy = y.elem(kept) - arma::mean(y.elem(kept));
    return arma::accu(dy % dx) / std::sqrt(arma::accu(dx % dx) * arma::accu(dy % dy));
}

double ratio76(double t, double lambda235, double lambda238, double u238u235)
{
    return ((std::exp(lambda235 * t) - 1.0) * (1.0 / u238u235)) / (std::exp(lambda238 * t) - 1.0);
}

} // namespace upb
