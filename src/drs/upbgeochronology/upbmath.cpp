/*
 * Turns columns of counts and beam seconds into U-Th-Pb ratios and ages, one value per time
 * position. Raw ratios come from a numerator and a denominator rule, are divided by a down-hole
 * factor from a model or a curve, then scaled by accepted over spline to take out drift; ages
 * follow from a decay constant or an interpolated table. The long loops run in blocks side by
 * side, each block writing just its own span of an output sized beforehand. Columns that must line
 * up have their lengths compared before the blocks start, and a mismatch throws. Nothing is kept
 * between calls, so the caller passes each step's result to the next.
 */
#include "upbmath.h"
#include "helpers/notanumber.h"

#include "ascendingsearch.h"
#include "splines/parallelblocks.h"
#include "vectormath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace upb {

namespace {

// Values per block, 65536. fillTwo also divides by it to find a block's slot, so both uses must
// keep the same number.
constexpr std::size_t kBlock = 1 << 16;

// out[from, to) = body over the same span of the inputs, in blocks side by side.
template <typename Body> void inBlocks(arma::uword n, Body body)
{
    // The ranges arrive half-open, but the body gets both ends inclusive, as Armadillo's subvec
    // takes them. An empty range must be skipped: with unsigned indices, to - 1 would wrap round
    // at 0.
    parallelblocks::forRanges(n, kBlock, [&](std::size_t from, std::size_t to) {
        if (to > from)
            body(arma::uword(from), arma::uword(to - 1));
    });
}

// Two columns of n values, body(from, to, first, second) filling [from, to] of both, in blocks side by
// side; each block's bounds are taken right after it is written and joined in order.
template <typename Body> RatioAndAge fillTwo(arma::uword n, Body body)
{
    // Both columns get their full size before the blocks start, because a resize inside one would
    // move the memory the others write to.
    RatioAndAge out;
    out.ratio.values.set_size(n);
    out.age.values.set_size(n);
    // Rounded up so that a short last block has a slot too: 65537 values give (65537 + 65535) /
    // 65536 = 2 slots, and no values give none.
    const std::size_t count = (n + kBlock - 1) / kBlock;
    std::vector<ColumnBounds> first(count, ColumnBounds(ColumnBounds::DataValues));
    std::vector<ColumnBounds> second(count, ColumnBounds(ColumnBounds::DataValues));
    parallelblocks::forRanges(n, kBlock, [&](std::size_t from, std::size_t to) {
        if (to <= from)
            return;
        body(arma::uword(from), arma::uword(to - 1), out.ratio.values, out.age.values);
        // Each block has a slot of its own, so the bounds need no lock. This relies on no two
        // ranges starting within the same kBlock span.
        const std::size_t k = from / kBlock;
        first[k].add(out.ratio.values.memptr() + from, to - from);
        second[k].add(out.age.values.memptr() + from, to - from);
    });
    for (std::size_t k = 0; k < count; ++k) {
        out.ratio.bounds.add(first[k]);
        out.age.bounds.add(second[k]);
    }
    return out;
}

// ageOf over [a, b].
inline void ageInto(const Column &ratio, double lambda, arma::uword a, arma::uword b, Column &age)
{
    // The logarithm is written to the output and then scaled in place. With lambda per year,
    // dividing gives years and 1e-6 turns them into millions of years. Just [a, b] of age is
    // touched, so blocks can share the column.
    double *out = age.memptr();
    vectormath::logOf(ratio.memptr() + a, 1.0, out + a, b - a + 1);
    for (arma::uword i = a; i <= b; ++i)
        out[i] = out[i] * 1e-6 / lambda;
}

// Called before raw indexing or block work on two columns, since operator[] in Armadillo does not
// check its index. The text in what opens the exception's message.
void requireSameLength(const Column &a, const Column &b, const char *what)
{
    if (a.n_elem != b.n_elem)
        throw std::logic_error(std::string(what) + ": incompatible dimensions " + std::to_string(a.n_elem) + " and " +
                               std::to_string(b.n_elem));
}

// The down-hole factor of an analytic model, normalised by its constant term, over stretches of beam seconds.
class FactorModel
{
public:
    // The case numbers are the values of UPbGeochronology::FitFunction, so renumbering that enum
    // changes the model picked here. The constant term is divided out once, and must not be zero.
    // Up to five parameters are read, depending on the model.
    FactorModel(int fitFunction, const double p[5]) : m_model(fitFunction)
    {
        switch (fitFunction) {
        case 0:
            // The linear model is the one whose constant term is p[1], not p[0]. With p = {0.002,
            // 0.1} the slope becomes 0.02, and at 10 s the factor is 10 * 0.02 + 1 = 1.2.
            m_k1 = p[0] / p[1];
            break;
        case 1:
            m_k1 = p[1] / p[0];
            m_r1 = -p[2];
            break;
        case 2:
            m_k1 = p[2] / p[0];
            m_s = p[1] / p[0];
            // Decay rates are stored negated here, so a positive parameter gives an exponential
            // that dies away with beam seconds.
            m_r1 = -p[3];
            break;
        case 3:
            m_k1 = p[1] / p[0];
            m_r1 = -p[2];
            m_k2 = p[3] / p[0];
            m_r2 = -p[4];
            break;
        default:
            break;
        }
    }

    // f[a, b] from x[a, b].
    void into(const Column &x, arma::uword a, arma::uword b, Column &f) const
    {
        // x and f must be different columns: the exponential is written to f first, and some
        // models read x again afterwards.
        const double *in = x.memptr();
        double *out = f.memptr();
        switch (m_model) {
        case 0:
            f.subvec(a, b) = x.subvec(a, b) * m_k1 + 1.0;
            break;
        case 1:
            vectormath::expOf(in + a, m_r1, out + a, b - a + 1);
            for (arma::uword i = a; i <= b; ++i)
                out[i] = out[i] * m_k1 + 1.0;
            break;
        case 2:
            vectormath::expOf(in + a, m_r1, out + a, b - a + 1);
            for (arma::uword i = a; i <= b; ++i)
                out[i] = out[i] * m_k1 + (in[i] * m_s + 1.0);
            break;
        case 3: {
            // The second exponential a stretch at a time beside the first.
            constexpr arma::uword kStretch = 256;
            // A small buffer on the stack gives each block its own scratch space without a second
            // column. For a = 0 and b = 299 the stretches hold 256 and 44 values.
            double second[kStretch];
            vectormath::expOf(in + a, m_r1, out + a, b - a + 1);
            for (arma::uword from = a; from <= b; from += kStretch) {
                const arma::uword count = std::min(kStretch, b - from + 1);
                vectormath::expOf(in + from, m_r2, second, count);
                for (arma::uword k = 0; k < count; ++k)
                    out[from + k] = (out[from + k] * m_k1 + 1.0) + second[k] * m_k2;
            }
            break;
        }
        default:
            // Splines, running medians and no fit have no formula here, so the factor is 1 and a
            // division by it changes nothing.
            f.subvec(a, b).ones();
        }
    }

private:
    int m_model;
    double m_k1 = 0.0, m_k2 = 0.0, m_r1 = 0.0, m_r2 = 0.0, m_s = 0.0;
};

} // namespace

namespace {

// The denominator of one position by the rule for a denominator name and a uranium mode.
class DenominatorRule
{
public:
    // Keeps pointers to the columns that counts returns, so these must stay alive and unmoved
    // while the rule is in use. The order of the tests matters: thorium comes first because the
    // uranium mode has no say in it.
    DenominatorRule(const QString &den, const QString &mode, double cutoff, double u238u235, const CountsOf &counts)
        : m_cutoff(cutoff), m_u(u238u235)
    {
        const bool den238 = den.startsWith(QLatin1String("U238"));
        m_den235 = den.startsWith(QLatin1String("U235"));
        if (den == QLatin1String("Th232")) {
            m_kind = Plain;
            m_a = &counts(QStringLiteral("Th232"));
        } else if (mode == QLatin1String("235 only")) {
            // U235 stands in for U238 after multiplying by the 238U/235U ratio; a U235 denominator
            // takes the counts as they are.
            m_kind = den238 ? Times : Plain;
            m_a = &counts(QStringLiteral("U235"));
        } else if (mode == QLatin1String("235 when 238 high") || mode == QLatin1String("238 when 235 low")) {
            m_kind = Mixed;
            m_a = &counts(QStringLiteral("U238"));
            m_b = &counts(QStringLiteral("U235"));
            requireSameLength(*m_a, *m_b, "denominator");
            // Both mixed modes switch to U235 above the cutoff. They differ in the counts tested:
            // U238 for the first, U235 for the second.
            m_test = mode == QLatin1String("235 when 238 high") ? m_a : m_b;
        } else if (mode == QLatin1String("235 and 238")) {
            m_kind = Plain;
            m_a = &counts(den);
        } else if (m_den235) {
            // In the remaining modes U238 is the measured isotope, and a U235 denominator is
            // derived from it by dividing by the 238U/235U ratio.
            m_kind = Over;
            m_a = &counts(QStringLiteral("U238"));
        } else {
            m_kind = Plain;
            m_a = &counts(den);
        }
    }

    arma::uword size() const { return m_a->n_elem; }

    double operator()(arma::uword i) const
    {
        switch (m_kind) {
        case Plain:
            return (*m_a)[i];
        case Times:
            return (*m_a)[i] * m_u;
        case Over:
            return (*m_a)[i] / m_u;
        case Mixed:
            break;
        }
        // First worked out on the U238 scale, then brought down for a U235 denominator. With ratio
        // 137.818, cutoff 1e6 and the U238 counts tested, 2e6 of U238 beside 15000 of U235 gives
        // 15000 * 137.818, and the division below returns 15000; 5e5 of U238 gives 500000 /
        // 137.818, about 3628. A NaN under test fails the comparison and takes the U238 branch.
        double d = (*m_test)[i] > m_cutoff ? (*m_b)[i] * m_u : (*m_a)[i];
        if (m_den235)
            d /= m_u;
        return d;
    }

private:
    enum Kind { Plain, Times, Over, Mixed };
    Kind m_kind = Plain;
    const Column *m_a = nullptr;
    const Column *m_b = nullptr;
    const Column *m_test = nullptr;
    double m_cutoff;
    double m_u;
    bool m_den235 = false;
};

} // namespace

Column denominator(const QString &den, const QString &mode, double cutoff, double u238u235, const CountsOf &counts)
{
    const DenominatorRule rule(den, mode, cutoff, u238u235, counts);
    Column d(rule.size(), arma::fill::none);
    inBlocks(d.n_elem, [&](arma::uword a, arma::uword b) {
        for (arma::uword i = a; i <= b; ++i)
            d[i] = rule(i);
    });
    return d;
}

// Applies the rule position by position while dividing, so no denominator column is built. A zero
// denominator does not throw; it leaves an infinity or NaN in the ratio.
Column rawRatio(const Column &numerator, const QString &den, const QString &mode, double cutoff, double u238u235,
                const CountsOf &counts)
{
    const DenominatorRule rule(den, mode, cutoff, u238u235, counts);
    if (numerator.n_elem != rule.size())
        throw std::logic_error("element-wise division: incompatible dimensions " + std::to_string(numerator.n_elem) +
                               " and " + std::to_string(rule.size()));
    Column out(numerator.n_elem, arma::fill::none);
    inBlocks(out.n_elem, [&](arma::uword a, arma::uword b) {
        for (arma::uword i = a; i <= b; ++i)
            out[i] = numerator[i] / rule(i);
    });
    return out;
}

Column ageOf(const Column &ratio, double lambda)
{
    Column out(ratio.n_elem, arma::fill::none);
    inBlocks(ratio.n_elem, [&](arma::uword a, arma::uword b) { ageInto(ratio, lambda, a, b, out); });
    return out;
}

// The same division as rawRatio, with the age of each block taken from the ratios just written;
// the ratio loop must therefore finish its span before ageInto reads it.
RatioAndAge rawRatioAndAge(const Column &numerator, const QString &den, const QString &mode, double cutoff,
                           double u238u235, const CountsOf &counts, double lambda)
{
    const DenominatorRule rule(den, mode, cutoff, u238u235, counts);
    if (numerator.n_elem != rule.size())
        throw std::logic_error("element-wise division: incompatible dimensions " + std::to_string(numerator.n_elem) +
                               " and " + std::to_string(rule.size()));
    return fillTwo(numerator.n_elem, [&](arma::uword a, arma::uword b, Column &ratio, Column &age) {
        for (arma::uword i = a; i <= b; ++i)
            ratio[i] = numerator[i] / rule(i);
        ageInto(ratio, lambda, a, b, age);
    });
}

// Raw ratio over down-hole factor, with the age taken from the corrected ratio. dc holds the
// factor first and the quotient afterwards, which saves a temporary column.
RatioAndAge correctedAndAge(const Column &raw, int fitFunction, const double p[5], const Column &beamSeconds,
                            double lambda)
{
    requireSameLength(raw, beamSeconds, "element-wise division");
    const FactorModel model(fitFunction, p);
    return fillTwo(raw.n_elem, [&](arma::uword a, arma::uword b, Column &dc, Column &age) {
        // The factor goes through the output first: the same values as analyticFactor's, then divided.
        model.into(beamSeconds, a, b, dc);
        for (arma::uword i = a; i <= b; ++i)
            dc[i] = raw[i] / dc[i];
        ageInto(dc, lambda, a, b, age);
    });
}

// The spline of the reference material is set against its accepted value: accepted 0.1 and spline
// 0.08 give a factor of 1.25, so a ratio of 0.2 becomes 0.25. The % is Armadillo's element-wise
// product, not a remainder.
RatioAndAge driftCorrectedAndAge(double accepted, const Column &spline, const Column &values, double lambda)
{
    requireSameLength(spline, values, "element-wise multiplication");
    return fillTwo(values.n_elem, [&](arma::uword a, arma::uword b, Column &out, Column &age) {
        out.subvec(a, b) = (accepted / spline.subvec(a, b)) % values.subvec(a, b);
        ageInto(out, lambda, a, b, age);
    });
}

Column regularSequence(double first, double last, double step)
{
    // Written as negations so that a NaN in step, first or last also ends here with an empty
    // column.
    if (!(step > 0) || !std::isfinite(step) || !(last >= first))
        return Column();
    // Both ends count: 0 to 1 by 0.25 gives floor(4) + 1 = 5 values. When the step does not fit
    // evenly, the last value stays below last.
    const double count = std::floor((last - first) / step) + 1.0;
    // Must come before the cast, as converting an infinite or too large double to an integer is
    // undefined. It also caps the memory a far-off end could ask for.
    if (!std::isfinite(count) || count > 1e8)
        throw std::runtime_error("The down-hole profile cannot be extended that far.");
    Column out(static_cast<arma::uword>(count));
    // Multiplying by k instead of adding the step again and again keeps rounding errors from
    // piling up.
    for (arma::uword k = 0; k < out.n_elem; ++k)
        out[k] = first + double(k) * step;
    return out;
}

// Adds bins before and after a profile so that it runs from 0 towards maxBeamSeconds at its own
// spacing. Times 2, 3, 4 with a maximum of 6 become 0 to 6, with NaN as data at 0, 1, 5 and 6.
std::pair<Column, Column> extendProfile(const Column &time, const Column &data, double maxBeamSeconds)
{
    requireSameLength(time, data, "extendProfile");
    if (time.n_elem < 2)
        throw std::runtime_error("A down-hole profile needs at least two bins.");
    // The median keeps a single wide gap between bins from setting the spacing.
    const double step = arma::median(Column(arma::diff(time)));
    const Column finite = time.elem(arma::find_finite(time));
    if (finite.is_empty())
        throw std::runtime_error("A down-hole profile needs finite beam seconds.");
    // Counted up from 0, not back from the first bin, so the join may be wider than a step: bins
    // from 2.5 by 1 get 0 and 1 in front. A profile that starts less than a step after 0 gets no
    // head.
    const Column head = regularSequence(0.0, finite.min() - step, step);
    const Column tail = regularSequence(finite.max() + step, maxBeamSeconds, step);
    Column t = arma::join_cols(arma::join_cols(head, time), tail);
    Column y = arma::join_cols(arma::join_cols(Column(head.n_elem, arma::fill::value(kNaN)), data),
                               Column(tail.n_elem, arma::fill::value(kNaN)));
    return {std::move(t), std::move(y)};
}

Column analyticFactor(int fitFunction, const double p[5], const Column &x)
{
    Column f(x.n_elem, arma::fill::none);
    const FactorModel model(fitFunction, p);
    inBlocks(x.n_elem, [&](arma::uword a, arma::uword b) { model.into(x, a, b, f); });
    return f;
}

namespace {

// Linear interpolation of (t, y) at one point; NaN outside [t.front(), t.back()].
inline double interpolateAt(const Column &t, const Column &y, const AscendingSearch &search, double xi)
{
    const double *tb = t.memptr();
    const double *te = tb + t.n_elem;
    // The negated tests send a NaN xi here too. A table of one point answers at exactly that
    // point, and an empty table gives NaN without being read.
    if (t.n_elem < 2 || !(xi >= *tb) || !(xi <= te[-1]))
        return t.n_elem == 1 && xi == *tb ? y[0] : kNaN;
    // xi lies between k - 1 and k, and k is at least 1 because xi is not below the first time. For
    // t = {0, 1, 2}, y = {10, 20, 40} and xi = 1.5, k is 2, the weight 0.5 and the result 30. At
    // xi = 2 the search runs past the end, so k is pulled back to 2 and the weight 1 gives 40.
    arma::uword k = arma::uword(search.upperBound(xi));
    if (k >= t.n_elem)
        k = t.n_elem - 1;
    const arma::uword j = k - 1;
    const double w = (xi - tb[j]) / (tb[k] - tb[j]);
    return y[j] + (y[k] - y[j]) * w;
}

} // namespace

Column interpolate(const Column &t, const Column &y, const Column &x)
{
    requireSameLength(t, y, "interpolate");
    Column out(x.n_elem, arma::fill::none);
    // Built once over the times, which must ascend, and shared by the blocks.
    const AscendingSearch search(t.memptr(), t.n_elem);
    inBlocks(x.n_elem, [&](arma::uword a, arma::uword b) {
        for (arma::uword i = a; i <= b; ++i)
            out[i] = interpolateAt(t, y, search, x[i]);
    });
    return out;
}

namespace {

// interpolateScaled over [a, b].
inline void interpolateScaledInto(const Column &t, const Column &y, const AscendingSearch &search, const Column &x,
                                  double scale, arma::uword a, arma::uword b, Column &out)
{
    // A NaN is looked up as 0 and so gets the table's scaled value there, or NaN if the table does
    // not reach 0. Infinities and other values outside the table give NaN.
    for (arma::uword i = a; i <= b; ++i)
        out[i] = interpolateAt(t, y, search, std::isnan(x[i]) ? 0.0 : x[i]) * scale;
}

} // namespace

Column interpolateScaled(const Column &t, const Column &y, const Column &x, double scale)
{
    requireSameLength(t, y, "interpolate");
    Column out(x.n_elem, arma::fill::none);
    const AscendingSearch search(t.memptr(), t.n_elem);
    inBlocks(x.n_elem, [&](arma::uword a, arma::uword b) { interpolateScaledInto(t, y, search, x, scale, a, b, out); });
    return out;
}

// The age comes from the table (t, y) at the quotient, times scale. The quotients of a block are
// all written before the lookup reads them.
RatioAndAge quotientAndTableAge(const Column &a, const Column &b, const Column &t, const Column &y, double scale)
{
    requireSameLength(a, b, "element-wise division");
    requireSameLength(t, y, "interpolate");
    const AscendingSearch search(t.memptr(), t.n_elem);
    return fillTwo(a.n_elem, [&](arma::uword from, arma::uword to, Column &ratio, Column &age) {
        for (arma::uword i = from; i <= to; ++i)
            ratio[i] = a[i] / b[i];
        interpolateScaledInto(t, y, search, ratio, scale, from, to, age);
    });
}

RatioAndAge driftCorrectedAndTableAge(double accepted, const Column &spline, const Column &values, const Column &t,
                                      const Column &y, double scale)
{
    requireSameLength(spline, values, "element-wise multiplication");
    requireSameLength(t, y, "interpolate");
    const AscendingSearch search(t.memptr(), t.n_elem);
    return fillTwo(values.n_elem, [&](arma::uword a, arma::uword b, Column &out, Column &age) {
        out.subvec(a, b) = (accepted / spline.subvec(a, b)) % values.subvec(a, b);
        interpolateScaledInto(t, y, search, out, scale, a, b, age);
    });
}

Column quotient(const Column &a, const Column &b, double k)
{
    requireSameLength(a, b, "element-wise division");
    Column out(a.n_elem, arma::fill::none);
    // Multiplying by exactly 1 changes no value, so this branch just leaves out the work.
    if (k == 1.0) {
        inBlocks(a.n_elem, [&](arma::uword from, arma::uword to) {
            for (arma::uword i = from; i <= to; ++i)
                out[i] = a[i] / b[i];
        });
    } else {
        inBlocks(a.n_elem, [&](arma::uword from, arma::uword to) {
            for (arma::uword i = from; i <= to; ++i)
                out[i] = (a[i] * k) / b[i];
        });
    }
    return out;
}

Column reciprocal(const Column &a, double k)
{
    Column out(a.n_elem, arma::fill::none);
    inBlocks(a.n_elem, [&](arma::uword from, arma::uword to) {
        for (arma::uword i = from; i <= to; ++i)
            out[i] = k / a[i];
    });
    return out;
}

// The factor for fits that exist as a curve instead of a formula. Inside the curve it is
// interpolated; beyond either end the nearest end value is held, so early and late beam seconds
// still get a factor.
Column curveFactor(const Column &fitTime, const Column &fitData, const Column &x)
{
    requireSameLength(fitTime, fitData, "curveFactor");
    // Points without a finite fit are dropped, and the interpolation then runs straight across the
    // gap they leave.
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
            // interpolate left NaN outside the curve, and these two cases replace it: for a curve
            // from 1 to 30 s, 0.4 s takes the first value and 42 s the last. A NaN in x fails both
            // tests and stays NaN.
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
    Column out(values.n_elem, arma::fill::none);
    inBlocks(values.n_elem, [&](arma::uword a, arma::uword b) {
        out.subvec(a, b) = (accepted / spline.subvec(a, b)) % values.subvec(a, b);
    });
    return out;
}

// Pearson's correlation coefficient over the pairs in which both values are finite. The count of
// these pairs goes to pairs, when given, even if the result is NaN.
double errorCorrelation(const Column &x, const Column &y, arma::uword *pairs)
{
    requireSameLength(x, y, "errorCorrelation");
    // The pairs where both are finite, in their order; gathered only when some pair is not.
    const arma::uword total = x.n_elem;
    arma::uword n = 0;
    // Counts the finite pairs at the start; when that covers the whole column, the input is used
    // in place and nothing is copied.
    while (n < total && std::isfinite(x[n]) && std::isfinite(y[n]))
        ++n;
    const double *px = x.memptr();
    const double *py = y.memptr();
    Column keptX, keptY;
    if (n < total) {
        keptX.set_size(total);
        keptY.set_size(total);
        std::copy(px, px + n, keptX.memptr());
        std::copy(py, py + n, keptY.memptr());
        // Pair n itself is the one that failed, so the scan starts after it while n goes on as the
        // write position. For x = {1, 2, NaN, 4} with y finite, n stops at 2, then 4 moves into
        // slot 2 and n ends at 3.
        for (arma::uword i = n + 1; i < total; ++i) {
            if (std::isfinite(x[i]) && std::isfinite(y[i])) {
                keptX[n] = x[i];
                keptY[n] = y[i];
                ++n;
            }
        }
        px = keptX.memptr();
        py = keptY.memptr();
    }
    if (pairs)
        *pairs = n;
    if (n == 0)
        return kNaN;
    // Views on the existing memory, not copies, which is why the const_cast is needed; they are
    // const and just read. keptX and keptY must outlive them.
    const Column xs(const_cast<double *>(px), n, false, true);
    const Column ys(const_cast<double *>(py), n, false, true);
    const Column dx = xs - arma::mean(xs);
    const Column dy = ys - arma::mean(ys);
    // A single pair has no spread, so this is 0 / 0 and gives NaN.
    return arma::accu(dy % dx) / std::sqrt(arma::accu(dx % dx) * arma::accu(dy % dy));
}

// The radiogenic 207Pb/206Pb ratio at age t, with t in the inverse unit of the decay constants.
// With the constants in the class's table members it is near 0.0461 for small t and rises with
// age; t = 0 itself is 0 / 0 and gives NaN.
double ratio76(double t, double lambda235, double lambda238, double u238u235)
{
    return ((std::exp(lambda235 * t) - 1.0) * (1.0 / u238u235)) / (std::exp(lambda238 * t) - 1.0);
}

} // namespace upb
