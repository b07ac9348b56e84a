#include "commonlead.h"

#include "upbmath.h"

#include <cmath>
#include <limits>

namespace upb {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kIterations = 30;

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
    double t = ageOf68(in.r68);
    if (m_method == Pb204) {
        if (!std::isfinite(in.r46))
            return out;
        for (int i = 0; i < kIterations; ++i) {
            const LeadComposition c = compositionAt(t);
            out.f206 = in.r46 * c.r64;
            out.r68 = in.r68 * (1.0 - out.f206);
            out.r76 = (in.r76 - in.r46 * c.r74) / (1.0 - out.f206);
            const double next = ageOf68(out.r68);
            const bool done = std::fabs(next - t) < 1.0;
            t = next;
            if (done || !std::isfinite(t))
                break;
        }
    } else {
        // The 207Pb method: the corrected point lies on concordia at its own 206Pb/238U age t, that is
        // h(t) = age(r68 (1 - f(t))) - t = 0. A fixed-point iteration runs away for old zircons, so the
        // root is bracketed and bisected.
        const auto fAt = [&](double age) {
            const LeadComposition c = compositionAt(age);
            const double radiogenic = ratio76(age, m_k.l235, m_k.l238, m_k.u238u235);
            return (in.r76 - radiogenic) / (c.r74 / c.r64 - radiogenic);
        };
        const auto h = [&](double age) { return ageOf68(in.r68 * (1.0 - fAt(age))) - age; };
        // A grid first: the sign change nearest below the uncorrected age, else (a line that touches
        // concordia) the smallest |h|, refined by golden sections.
        const double first = 1e5, last = std::min(5e9, 1.2 * t + 1e8);
        const int n = 200;
        double lo = first, hi = last, best = first, bestH = std::numeric_limits<double>::infinity();
        bool bracketed = false;
        double previous = h(first);
        for (int i = 1; i <= n; ++i) {
            const double at = first + (last - first) * i / n;
            const double here = h(at);
            if (std::fabs(here) < bestH) {
                bestH = std::fabs(here);
                best = at;
            }
            if (std::isfinite(previous) && std::isfinite(here) && previous * here <= 0) {
                lo = at - (last - first) / n;
                hi = at;
                bracketed = true;
            }
            previous = here;
        }
        if (bracketed) {
            double hLo = h(lo);
            for (int i = 0; i < 100 && hi - lo > 0.5; ++i) {
                const double mid = 0.5 * (lo + hi);
                const double hMid = h(mid);
                if ((hMid <= 0) == (hLo <= 0)) {
                    lo = mid;
                    hLo = hMid;
                } else {
                    hi = mid;
                }
            }
        } else {
            if (!std::isfinite(bestH))
                return out;
            const double step = (last - first) / n;
            lo = std::max(first, best - step);
            hi = std::min(last, best + step);
            const double g = (std::sqrt(5.0) - 1) / 2;
            for (int i = 0; i < 100 && hi - lo > 0.5; ++i) {
                const double c = hi - g * (hi - lo), d = lo + g * (hi - lo);
                if (std::fabs(h(c)) < std::fabs(h(d)))
                    hi = d;
                else
                    lo = c;
            }
        }
        t = 0.5 * (lo + hi);
        out.f206 = fAt(t);
        out.r68 = in.r68 * (1.0 - out.f206);
        out.r76 = ratio76(t, m_k.l235, m_k.l238, m_k.u238u235);
    }
    out.r75 = out.r76 * out.r68 * m_k.u238u235;
    return out;
}

} // namespace upb
