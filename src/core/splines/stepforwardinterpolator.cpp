/*
 * Copies the points and answers queries through querysweep under the Forward rule, one time by
 * stepAt and a column of times by stepColumn; both calls must name the same rule.
 */
#include "splines/stepforwardinterpolator.h"

#include "splines/querysweep.h"

StepForwardInterpolator::StepForwardInterpolator(const MireloArray &x, const MireloArray &y) : m_x(x), m_y(y) {}

double StepForwardInterpolator::eval(double x) const
{
    return querysweep::stepAt(m_x, m_y, x, querysweep::StepRule::Forward);
}

MireloArray StepForwardInterpolator::eval(const MireloArray &x) const
{
    return querysweep::stepColumn(m_x, m_y, x, querysweep::StepRule::Forward);
}

QString StepForwardInterpolator::typeAsString() const
{
    return QStringLiteral("StepForwardInterpolator");
}
