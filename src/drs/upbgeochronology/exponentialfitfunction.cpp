/*
 * Implements c0 + c1·exp(−c2·x) for whole arrays and single points. The constructor publishes the
 * members both as a pointer to the first and as a table by name; evaluate and toString read the
 * members directly, evaluateAt looks them up by name.
 */
#include "exponentialfitfunction.h"

#include <cmath>

ExponentialFitFunction::ExponentialFitFunction(double c0, double c1, double c2) : m_c0(c0), m_c1(c1), m_c2(c2)
{
    m_parameterStorage = &m_c0;
    m_parameters.insert(QStringLiteral("c0"), &m_c0);
    m_parameters.insert(QStringLiteral("c1"), &m_c1);
    m_parameters.insert(QStringLiteral("c2"), &m_c2);
}

ExponentialFitFunction::~ExponentialFitFunction() = default;

// With c0 = 1, c1 = −1 and c2 = 1 the curve rises from 0 at x = 0 towards 1.
MireloArray ExponentialFitFunction::evaluate(const MireloArray &x)
{
    const double c0 = m_c0;
    const double c1 = m_c1;
    const double c2 = m_c2;
    return arma::exp(-c2 * x) * c1 + c0;
}

double ExponentialFitFunction::evaluateAt(const double &x)
{
    const double c0 = param(QStringLiteral("c0"));
    const double c1 = param(QStringLiteral("c1"));
    const double c2 = param(QStringLiteral("c2"));
    return std::exp(-c2 * x) * c1 + c0;
}

QString ExponentialFitFunction::typeAsString()
{
    return QStringLiteral("NLFitFunction - ExponentialFitFunction");
}

QString ExponentialFitFunction::toString()
{
    return QStringLiteral("f(x) = %1 + %2 * exp( -%3 * x )").arg(m_c0).arg(m_c1).arg(m_c2);
}
