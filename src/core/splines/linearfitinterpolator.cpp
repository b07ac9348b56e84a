#include "splines/linearfitinterpolator.h"

LinearFitInterpolator::LinearFitInterpolator() = default;

LinearFitInterpolator::LinearFitInterpolator(const MireloArray &x, const MireloArray &y)
{
    const double meanY = arma::mean(y);
    const double c = arma::as_scalar(arma::cov(x, y));
    const double v = arma::var(x);
    m_slope = c / v;
    m_intercept = meanY - m_slope * arma::mean(x);
}

double LinearFitInterpolator::eval(double x) const
{
    return x * m_slope + m_intercept;
}

MireloArray LinearFitInterpolator::eval(const MireloArray &x) const
{
    return x * m_slope + m_intercept;
}

int LinearFitInterpolator::paramCount() const
{
    return 2;
}

std::vector<double> LinearFitInterpolator::paramVector() const
{
    return {m_slope, m_intercept};
}

QString LinearFitInterpolator::typeAsString() const
{
    return QStringLiteral("LinearFitInterpolator");
}
