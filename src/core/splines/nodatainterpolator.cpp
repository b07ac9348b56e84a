/*
 * Answers queries with quiet NaN; a column query still gets a result of its own length, so callers
 * need no special case.
 */
#include "splines/nodatainterpolator.h"

#include <limits>

double NoDataInterpolator::eval(double) const
{
    return std::numeric_limits<double>::quiet_NaN();
}

MireloArray NoDataInterpolator::eval(const MireloArray &x) const
{
    MireloArray out(x.n_elem, arma::fill::none);
    out.fill(std::numeric_limits<double>::quiet_NaN());
    return out;
}

QString NoDataInterpolator::typeAsString() const
{
    return QStringLiteral("NoDataInterpolator");
}
