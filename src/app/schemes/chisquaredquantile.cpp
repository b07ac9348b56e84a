/*
 * Gets chi-squared quantiles from Boost's inverse of the regularised lower incomplete gamma
 * function.
 */
#include "chisquaredquantile.h"

#include <boost/math/special_functions/gamma.hpp>

#include <cmath>
#include <limits>

double chiSquaredQuantile(double p, double k)
{
    if (std::isnan(k) || k < 0 || std::isnan(p) || p < 0 || p > 1)
        return std::numeric_limits<double>::quiet_NaN();
    if (p == 0)
        return 0.0;
    if (p == 1)
        return std::numeric_limits<double>::infinity();
    if (k == 0)
        return 0.0;
    // The distribution function is P(k/2, x/2), so its inverse at p is x/2.
    return 2.0 * boost::math::gamma_p_inv(k / 2.0, p);
}
