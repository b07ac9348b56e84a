#include "commonlead.h"
#include "helpers/notanumber.h"

#include "upbmath.h"

#include <algorithm>
#include <cmath>

namespace upb {

namespace {

constexpr int kIterations = 30;
// The intersections searched: above 0.1 Ma, up to the age of the Earth.
constexpr double kYoungest = 1e5;
constexpr double kOldest = 4.6e9;
constexpr int kSteps = 200;
// Finer searches where |h| dips without a change of sign, and the years to which a root is found.
constexpr int kDepth = 4;
constexpr double kClose = 1e-3;

// The first change of sign of h going down from hi to lo in n steps, as the step [lo, hi] that holds it.
// Where |h| dips without changing sign (two roots close together, a line that touches concordia), the
// steps around the dip are searched again, finer, before going on.
template <typename H>
bool bracketDown(const H &h, double hi, double lo, int n, int depth, double &bracketLo, double &bracketHi)
{
    const double step = (hi - lo) / n;
    const auto at = [&](int i) { return i == n ? lo : hi - step * i; };
    const auto finite = [](double a, double b) { return std::isfinite(a) && std::isfinite(b); };
    double before = kNaN, last = h(hi);
    for (int i = 1; i <= n && step > 0; ++i) {
        const double here = h(at(i));
        if (finite(last, here) && last * here <= 0) {
            bracketLo = at(i);
            bracketHi = at(i - 1);
            return true;
        }
        const bool dip = finite(last, here) && std::fabs(last) < std::fabs(here) &&
                         (i == 1 || (std::isfinite(before) && std::fabs(last) < std::fabs(before)));
        if (dip && depth > 0 && bracketDown(h, i == 1 ? hi : at(i - 2), at(i), 16, depth - 1, bracketLo, bracketHi))
            return true;
        before = last;
        last = here;
    }
    return false;
}

} // namespace

LeadComposition staceyKramers(double t, const DecayConstants &k)
{
    // 137.88: the 238U/235U of the model's own paper.
    const double t0 = 3.7e9, t1 = 4.57e9;
    const double u = 137.88;
    if (t > t0) {
        return {9.307 + 7.192 * (std::exp(k.l238 * t1) - std::exp(k.l238 * t)),
                10.294 + 7.192 / u * (std::exp(k.l235 * t1) - std::exp(k.l235 * t)),
                29.476 + 32.208 * (std::exp(k.l232 * t1) - std::exp(k.l232 * t))};
    }
    return {11.152 + 9.74 * (std::exp(k.l238 * t0) - std::exp(k.l238 * t)),
            12.998 + 9.74 / u * (std::exp(k.l235 * t0) - std::exp(k.l235 * t)),
            31.23 + 37.19 * (std::exp(k.l232 * t0) - std::exp(k.l232 * t))};
}

CommonLeadCorrection::CommonLeadCorrection(Method method, const DecayConstants &constants, const LeadComposition &fixed)
    : m_method(method), m_k(constants), m_fixed(fixed)
{
}

LeadComposition CommonLeadCorrection::compositionAt(double t) const
{
    if (m_fixed.r64 > 0)
        return m_fixed;
    return staceyKramers(std::isfinite(t) && t > 0 ? t : 0.0, m_k);
}

double CommonLeadCorrection::ageOf68(double r68) const
{
    return std::log1p(r68) / m_k.l238;
}

CommonLeadOutput CommonLeadCorrection::operator()(const CommonLeadInput &in) const
{
    CommonLeadOutput out{kNaN, kNaN, kNaN, kNaN};
    if (!std::isfinite(in.r68) || !std::isfinite(in.r76) || in.r68 <= 0)
        return out;
    const double t0 = ageOf68(in.r68);
    if (m_method == Pb204)
        return pb204(in, t0);
    return pb207(in, t0);
}

CommonLeadOutput CommonLeadCorrection::pb204(const CommonLeadInput &in, double t) const
{
    CommonLeadOutput out{kNaN, kNaN, kNaN, kNaN};
    if (!std::isfinite(in.r46))
        return out;
    // Less 204Pb than none (204Hg over-subtracted) is no common lead.
    const double r46 = std::max(in.r46, 0.0);
    for (int i = 0; i < kIterations; ++i) {
        const LeadComposition c = compositionAt(t);
        out.f206 = r46 * c.r64;
        out.r68 = in.r68 * (1.0 - out.f206);
        out.r76 = (in.r76 - r46 * c.r74) / (1.0 - out.f206);
        const double next = ageOf68(out.r68);
        const bool done = std::fabs(next - t) < 1.0;
        t = next;
        if (done || !std::isfinite(t))
            break;
    }
    out.r75 = out.r76 * out.r68 * m_k.u238u235;
    return out;
}

CommonLeadOutput CommonLeadCorrection::pb207(const CommonLeadInput &in, double t0) const
{
    // The corrected point lies where the line from the common-lead composition through the measured point
    // meets concordia, at its own 206Pb/238U age t: h(t) = age(r68 (1 - f(t))) - t = 0, the composition
    // taken at t. Roots at or below the uncorrected age have f >= 0; the one nearest below it is taken.
    // Roots only above it put the point beyond concordia, seen from common lead: no common lead.
    const auto fAt = [&](double age) {
        const LeadComposition c = compositionAt(age);
        const double radiogenic = ratio76(age, m_k.l235, m_k.l238, m_k.u238u235);
        return (in.r76 - radiogenic) / (c.r74 / c.r64 - radiogenic);
    };
    const auto h = [&](double age) { return ageOf68(in.r68 * (1.0 - fAt(age))) - age; };
    const auto uncorrected = [&] {
        CommonLeadOutput out{0.0, in.r68, kNaN, in.r76};
        out.r75 = out.r76 * out.r68 * m_k.u238u235;
        return out;
    };
    const double top = std::min(t0, kOldest);
    if (std::fabs(h(top)) <= kClose)
        return uncorrected();
    double lo = 0.0, hi = 0.0;
    if (!bracketDown(h, top, kYoungest, kSteps, kDepth, lo, hi)) {
        const bool beyond =
            t0 < kOldest && (h(t0) * h(kOldest) <= 0 || bracketDown(h, kOldest, t0, kSteps, kDepth, lo, hi));
        if (beyond)
            return uncorrected();
        CommonLeadOutput out{kNaN, kNaN, kNaN, kNaN};
        out.missesConcordia = true;
        return out;
    }
    double hLo = h(lo);
    for (int i = 0; i < 200 && hi - lo > kClose; ++i) {
        const double mid = 0.5 * (lo + hi);
        const double hMid = h(mid);
        if ((hMid <= 0) == (hLo <= 0)) {
            lo = mid;
            hLo = hMid;
        } else {
            hi = mid;
        }
    }
    const double t = 0.5 * (lo + hi);
    const double f = fAt(t);
    if (!(f > 0))
        return uncorrected();
    CommonLeadOutput out{f, in.r68 * (1.0 - f), kNaN, ratio76(t, m_k.l235, m_k.l238, m_k.u238u235)};
    out.r75 = out.r76 * out.r68 * m_k.u238u235;
    return out;
}

} // namespace upb
