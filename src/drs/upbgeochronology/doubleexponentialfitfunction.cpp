/*
 * Evaluates a sum of two exponentials and a constant from five doubles held in the object. The
 * fitter reaches them through a pointer to the first or by name through the parameter table, so a
 * changed parameter takes effect at the next evaluation without being copied back.
 */
#include "doubleexponentialfitfunction.h"

#include <cmath>

DoubleExponentialFitFunction::DoubleExponentialFitFunction(double c0, double c1, double c2, double c3, double c4)
    : m_c0(c0), m_c1(c1), m_c2(c2), m_c3(c3), m_c4(c4)
{
    // Stepping on from this pointer reaches c1 to c4 only while the five members stay adjacent and
    // in this order.
    m_parameterStorage = &m_c0;
    m_parameters.insert(QStringLiteral("c0"), &m_c0);
    m_parameters.insert(QStringLiteral("c1"), &m_c1);
    m_parameters.insert(QStringLiteral("c2"), &m_c2);
    m_parameters.insert(QStringLiteral("c3"), &m_c3);
    m_parameters.insert(QStringLiteral("c4"), &m_c4);
}

DoubleExponentialFitFunction::~DoubleExponentialFitFunction() = default;

MireloArray DoubleExponentialFitFunction::evaluate(const MireloArray &x)
{
    const double c0 = m_c0;
    const double c1 = m_c1;
    const double c2 = m_c2;
    const double c3 = m_c3;
    const double c4 = m_c4;
    return arma::exp(-c2 * x) * c1 + c0 + arma::exp(-c4 * x) * c3;
}

// Looks the parameters up by name, where the array version reads the members; a change to the
// formula has to be made in both.
double DoubleExponentialFitFunction::evaluateAt(const double &x)
{
    const double c0 = param(QStringLiteral("c0"));
    const double c1 = param(QStringLiteral("c1"));
    const double c2 = param(QStringLiteral("c2"));
    const double c3 = param(QStringLiteral("c3"));
    const double c4 = param(QStringLiteral("c4"));
    return std::exp(-c2 * x) * c1 + c0 + std::exp(-c4 * x) * c3;
}

QString DoubleExponentialFitFunction::typeAsString()
{
    return QStringLiteral("NLFitFunction - DoubleExponentialFitFunction");
}

QString DoubleExponentialFitFunction::toString()
{
    // Each arg() fills the lowest placeholder left, so the order of the calls matters: %3 is c2,
    // the first rate.
    return QStringLiteral("f(x) = %1 + %2 * exp( -%3 * x ) +  %4 * exp( -%5 * x )")
        .arg(m_c0)
        .arg(m_c1)
        .arg(m_c2)
        .arg(m_c3)
        .arg(m_c4);
}
