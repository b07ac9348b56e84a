/*
 * Copies the points and answers queries through querysweep under the Average rule, one time by
 * stepAt and a column of times by stepColumn; both calls must name the same rule.
 */
#include "splines/stepaverageinterpolator.h"

#include "splines/querysweep.h"

StepAverageInterpolator::StepAverageInterpolator(const MireloArray &x, const MireloArray &y) : m_x(x), m_y(y) {}

double StepAverageInterpolator::eval(double x) const
{
    return querysweep::stepAt(m_x, m_y, x, querysweep::StepRule::Average);
}

MireloArray StepAverageInterpolator::eval(const MireloArray &x) const
{
    return querysweep::stepColumn(m_x, m_y, x, querysweep::StepRule::Average);
}

QString StepAverageInterpolator::typeAsString() const
{
    return QStringLiteral("StepAverageInterpolator");
}
