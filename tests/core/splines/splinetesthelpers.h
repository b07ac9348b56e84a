#pragma once

#include "log/log.h"
#include "mireloarray.h"

#include <QString>

#include <functional>
#include <limits>
#include <memory>

namespace splinetest {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Text of the exception that f throws, or an empty string.
inline QString thrownText(const std::function<void()> &f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Equal with NaN equal to NaN, within a relative tolerance (absolute near 0).
inline bool same(double a, double b, double tol = 1e-12)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    return std::abs(a - b) <= tol * std::max(1.0, std::max(std::abs(a), std::abs(b)));
}

inline bool sameColumns(const MireloArray &a, const MireloArray &b, double tol = 1e-12)
{
    if (a.n_elem != b.n_elem)
        return false;
    for (arma::uword i = 0; i < a.n_elem; ++i)
        if (!same(a[i], b[i], tol))
            return false;
    return true;
}

inline QString lastLogMessage()
{
    const auto entries = MiLog().entries();
    return entries.empty() ? QString() : entries.back()->message();
}

} // namespace splinetest
