#pragma once

#include "mireloarray.h"
#include "mirelocore.h"
#include "splines/interpolator.h"

// The arithmetic of the excess uncertainty of a reference material, on plain vectors.
namespace ErrorPropagation {

struct Estimate
{
    // Usable residuals once the two end entries are dropped.
    int usable = 0;
    // Relative one-standard-error excess; NaN when it could not be estimated.
    double excess = std::numeric_limits<double>::quiet_NaN();
};

// Leave-one-out residuals of the values about a curve of the given type through their neighbours (times in
// ascending order), and the excess that makes them agree with their relative uncertainties r. Needs at least
// six usable residuals; with fewer the excess stays NaN. Throws what the curve's factory throws.
MIRELO_CORE_EXPORT Estimate estimate(const MireloArray &t, const MireloArray &v, const MireloArray &r,
                                     Interpolator::InterpolatorType type);

// The relative residuals alone (before the ends are dropped).
MIRELO_CORE_EXPORT MireloArray residuals(const MireloArray &t, const MireloArray &v, const MireloArray &r,
                                         Interpolator::InterpolatorType type);

// The iteration on residuals d (mean already removed) and relative uncertainties r.
MIRELO_CORE_EXPORT double excess(const MireloArray &d, const MireloArray &r);

} // namespace ErrorPropagation
