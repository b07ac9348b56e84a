/*
 * Reduces y to its mean at construction and returns that constant for every query, even NaN; x is
 * ignored.
 */
#include "splines/meaninterpolator.h"

MeanInterpolator::MeanInterpolator(const MireloArray &, const MireloArray &y) : m_value(arma::mean(y)) {}

double MeanInterpolator::eval(double) const
{
    return m_value;
}

MireloArray MeanInterpolator::eval(const MireloArray &x) const
{
    MireloArray out(x.n_elem, arma::fill::none);
    // Needed because the array is created uninitialised.
    out.fill(m_value);
    return out;
}

QString MeanInterpolator::typeAsString() const
{
    return QStringLiteral("MeanInterpolator");
}
