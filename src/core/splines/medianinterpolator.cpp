/*
 * Reduces y to its median once, at construction, and both eval overloads return that constant
 * whatever the query, NaN included.
 */
#include "splines/medianinterpolator.h"

MedianInterpolator::MedianInterpolator(const MireloArray &, const MireloArray &y) : m_value(arma::median(y)) {}

double MedianInterpolator::eval(double) const
{
    return m_value;
}

MireloArray MedianInterpolator::eval(const MireloArray &x) const
{
    MireloArray out(x.n_elem, arma::fill::none);
    // Overwrites the uninitialised elements.
    out.fill(m_value);
    return out;
}

QString MedianInterpolator::typeAsString() const
{
    return QStringLiteral("MedianInterpolator");
}
