/*
 * Fits a parametric function to the points once, during construction, and then answers queries,
 * parameter count and parameters by asking that same function object.
 */
#include "splines/nlfitinterpolator.h"

#include "splines/nlfitfunction.h"

NLFitInterpolator::NLFitInterpolator(const MireloArray &x, const MireloArray &y, NLFitFunction *function)
    : m_x(x), m_y(y), m_function(function), m_fit(m_x, m_y, function)
{
    // Runs before any query, because the eval methods read the function as the fit left it.
    m_fit.fit();
}

double NLFitInterpolator::eval(double x) const
{
    return m_function->evaluateAt(x);
}

MireloArray NLFitInterpolator::eval(const MireloArray &x) const
{
    return m_function->evaluate(x);
}

int NLFitInterpolator::paramCount() const
{
    return m_function->paramCount();
}

std::vector<double> NLFitInterpolator::paramVector() const
{
    return m_function->paramVector();
}

QString NLFitInterpolator::typeAsString() const
{
    return QStringLiteral("NLFitInterpolator");
}
