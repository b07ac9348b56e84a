/*
 * Copies the points and answers queries through querysweep under the Backward rule, one time by
 * stepAt and a column of times by stepColumn; both calls must name the same rule.
 */
#include "splines/stepbackwardinterpolator.h"

#include "splines/querysweep.h"

StepBackwardInterpolator::StepBackwardInterpolator(const MireloArray &x, const MireloArray &y) : m_x(x), m_y(y) {}

double StepBackwardInterpolator::eval(double x) const
{
    return querysweep::stepAt(m_x, m_y, x, querysweep::StepRule::Backward);
}

MireloArray StepBackwardInterpolator::eval(const MireloArray &x) const
{
    return querysweep::stepColumn(m_x, m_y, x, querysweep::StepRule::Backward);
}

QString StepBackwardInterpolator::typeAsString() const
{
    return QStringLiteral("StepBackwardInterpolator");
}
