#include "splines/linearfitinterpolator.h"

#include "splines/parallelblocks.h"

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
    // Long query columns in blocks side by side.
    MireloArray out(x.n_elem, arma::fill::none);
    parallelblocks::forRanges(x.n_elem, std::size_t(1) << 16, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            out[i] = x[i] * m_slope + m_intercept;
    });
    return out;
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
