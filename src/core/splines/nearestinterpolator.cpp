/*
 * Keeps copies of the points and looks up the closest one with Armadillo's interp1, while queries
 * beyond either end take the end value. The scalar overload tests the ends first; the column
 * overload corrects them afterwards.
 */
#include "splines/nearestinterpolator.h"

#include <limits>

NearestInterpolator::NearestInterpolator(const MireloArray &x, const MireloArray &y) : m_x(x), m_y(y) {}

double NearestInterpolator::eval(double x) const
{
    if (x < m_x.min())
        return m_y(0);
    if (x > m_x.max())
        return m_y(m_x.n_elem - 1);
    MireloArray out;
    arma::interp1(m_x, m_y, MireloArray{x}, out, "nearest", std::numeric_limits<double>::quiet_NaN());
    return out(0);
}

MireloArray NearestInterpolator::eval(const MireloArray &x) const
{
    // An empty query returns before any point is read.
    if (x.n_elem == 0)
        return MireloArray();
    MireloArray out;
    arma::interp1(m_x, m_y, x, out, "nearest", std::numeric_limits<double>::quiet_NaN());
    const double first = m_y(0);
    const double last = m_y(m_x.n_elem - 1);
    // interp1 has put NaN outside the points. With x = 0, 10 and y = 5, 7, a query of -3 becomes 5
    // here and 12 becomes 7 below.
    out.elem(arma::find(x < m_x(0))).fill(first);
    out.elem(arma::find(x > m_x(m_x.n_elem - 1))).fill(last);
    return out;
}

QString NearestInterpolator::typeAsString() const
{
    return QStringLiteral("NearestInterpolator");
}
