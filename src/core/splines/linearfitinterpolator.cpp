/*
 * Fits a straight line in closed form: the constructor divides the covariance of x and y by the
 * variance of x and keeps just slope and intercept. Both eval overloads then apply the same
 * formula, so the points are not needed after construction. The column overload spreads long
 * inputs over ranges.
 */
#include "splines/linearfitinterpolator.h"

#include "splines/parallelblocks.h"

#include <QString>

#include <stdexcept>

LinearFitInterpolator::LinearFitInterpolator() = default;

LinearFitInterpolator::LinearFitInterpolator(const MireloArray &x, const MireloArray &y)
{
    // Taken before the length check, so an empty y already throws here.
    const double meanY = arma::mean(y);
    if (x.n_elem != y.n_elem)
        throw std::logic_error(QStringLiteral("cov(): incompatible matrix dimensions: 1x%1 and %2x1")
                                   .arg(x.n_elem)
                                   .arg(y.n_elem)
                                   .toStdString());
    const double meanX = arma::mean(x);
    // The covariance summed here: the BLAS call Armadillo would make loads the whole library for a
    // few points.
    double products = 0.0;
    for (arma::uword i = 0; i < x.n_elem; ++i)
        products += (x[i] - meanX) * (y[i] - meanY);
    // Divides by n - 1 as arma::var does by default, so the divisor cancels in the slope. For x =
    // 0, 1, 2 and y = 1, 3, 5 the products sum to 4, c is 2, v is 1, and the line is 2x + 1.
    const double c = x.n_elem > 1 ? products / double(x.n_elem - 1) : 0.0;
    const double v = arma::var(x);
    m_slope = c / v;
    m_intercept = meanY - m_slope * meanX;
}

double LinearFitInterpolator::eval(double x) const
{
    return x * m_slope + m_intercept;
}

MireloArray LinearFitInterpolator::eval(const MireloArray &x) const
{
    // Long query columns in blocks side by side.
    MireloArray out(x.n_elem, arma::fill::none);
    // Each index writes only its own element of out, so the ranges need no lock.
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
    // Slope comes first, then intercept.
    return {m_slope, m_intercept};
}

QString LinearFitInterpolator::typeAsString() const
{
    return QStringLiteral("LinearFitInterpolator");
}
