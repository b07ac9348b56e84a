/*
 * Implements c0 + c1·x + c2·exp(−c3·x) for whole arrays and single points. The constructor
 * publishes the members both as a pointer to the first and as a table by name; evaluate and
 * toString read the members directly, evaluateAt looks them up by name.
 */
#include "exponentialwithlinearfitfunction.h"

#include <cmath>

ExponentialWithLinearFitFunction::ExponentialWithLinearFitFunction(double c0, double c1, double c2, double c3)
    : m_c0(c0), m_c1(c1), m_c2(c2), m_c3(c3)
{
    m_parameterStorage = &m_c0;
    m_parameters.insert(QStringLiteral("c0"), &m_c0);
    m_parameters.insert(QStringLiteral("c1"), &m_c1);
    m_parameters.insert(QStringLiteral("c2"), &m_c2);
    m_parameters.insert(QStringLiteral("c3"), &m_c3);
}

ExponentialWithLinearFitFunction::~ExponentialWithLinearFitFunction() = default;

// With 1, 1, −1 and 1 the value at x = 0 is 0, and for large x the curve closes in on the line x +
// 1.
MireloArray ExponentialWithLinearFitFunction::evaluate(const MireloArray &x)
{
    const double c0 = m_c0;
    const double c1 = m_c1;
    const double c2 = m_c2;
    const double c3 = m_c3;
    return arma::exp(-c3 * x) * c2 + (c1 * x + c0);
}

double ExponentialWithLinearFitFunction::evaluateAt(const double &x)
{
    const double c0 = param(QStringLiteral("c0"));
    const double c1 = param(QStringLiteral("c1"));
    const double c2 = param(QStringLiteral("c2"));
    const double c3 = param(QStringLiteral("c3"));
    return std::exp(-c3 * x) * c2 + (c1 * x + c0);
}

QString ExponentialWithLinearFitFunction::typeAsString()
{
    return QStringLiteral("NLFitFunction - ExponentialWithLinearFitFunction");
}

QString ExponentialWithLinearFitFunction::toString()
{
    return QStringLiteral("f(x) = %1 + %2 * x +  %3 * exp( -%4 * x )").arg(m_c0).arg(m_c1).arg(m_c2).arg(m_c3);
}
