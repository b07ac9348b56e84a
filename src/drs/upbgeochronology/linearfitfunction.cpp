/*
 * Implements the line m·x + b for whole arrays and single points, with its members published both
 * by pointer and by name. The slope is the first parameter and the intercept the second, an order
 * that code passing parameters by position relies on.
 */
#include "linearfitfunction.h"

#include <cmath>

LinearFitFunction::LinearFitFunction(double m, double b) : m_m(m), m_b(b)
{
    m_parameterStorage = &m_m;
    m_parameters.insert(QStringLiteral("m"), &m_m);
    m_parameters.insert(QStringLiteral("b"), &m_b);
}

LinearFitFunction::~LinearFitFunction() = default;

MireloArray LinearFitFunction::evaluate(const MireloArray &x)
{
    const double m = m_m;
    const double b = m_b;
    return x * m + b;
}

double LinearFitFunction::evaluateAt(const double &x)
{
    const double m = param(QStringLiteral("m"));
    const double b = param(QStringLiteral("b"));
    return x * m + b;
}

QString LinearFitFunction::typeAsString()
{
    return QStringLiteral("NLFitFunction - LinearFitFunction");
}

QString LinearFitFunction::toString()
{
    return QStringLiteral("f(x) = %1 * x + %2").arg(m_m).arg(m_b);
}
