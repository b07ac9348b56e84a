/*
 * Interpolates with Armadillo's interp1 and holds the end values outside the points; the points
 * must not be empty and x must ascend, since the first and last elements serve as the ends.
 */
#include "splines/steplinearinterpolator.h"

#include <limits>

StepLinearInterpolator::StepLinearInterpolator(const MireloArray &x, const MireloArray &y) : m_x(x), m_y(y) {}

double StepLinearInterpolator::eval(double x) const
{
    if (x < m_x.min())
        return m_y(0);
    if (x > m_x.max())
        return m_y(m_x.n_elem - 1);
    MireloArray out;
    arma::interp1(m_x, m_y, MireloArray{x}, out, "linear", std::numeric_limits<double>::quiet_NaN());
    return out(0);
}

MireloArray StepLinearInterpolator::eval(const MireloArray &x) const
{
    if (x.n_elem == 0)
        return MireloArray();
    MireloArray out;
    arma::interp1(m_x, m_y, x, out, "linear", std::numeric_limits<double>::quiet_NaN());
    const double first = m_y(0);
    const double last = m_y(m_x.n_elem - 1);
    // interp1 has put NaN at the times outside the points, which these two fills replace.
    out.elem(arma::find(x < m_x(0))).fill(first);
    out.elem(arma::find(x > m_x(m_x.n_elem - 1))).fill(last);
    return out;
}

QString StepLinearInterpolator::typeAsString() const
{
    return QStringLiteral("StepLinearInterpolator");
}
