/*
 * Smooths y once in the constructor with a moving median, then interpolates linearly through the
 * smoothed values. Both eval methods read m_x and m_smoothed; the extrapolation takes the first
 * and last elements of m_x as its ends, so x has to be ascending.
 */
#include "splines/runningmedianinterpolator.h"
#include "helpers/notanumber.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// Value at t of the line through (x0, y0) and (x1, y1).
double onLine(double x0, double y0, double x1, double y1, double t)
{
    return y0 + (y1 - y0) / (x1 - x0) * (t - x0);
}
} // namespace

RunningMedianInterpolator::RunningMedianInterpolator(const MireloArray &x, const MireloArray &y, int window)
    : m_x(x), m_y(y), m_window(window)
{
    if (window < 0)
        throw std::invalid_argument("RunningMedianInterpolator: the window must not be negative");
    const arma::sword n = arma::sword(m_y.n_elem);
    m_smoothed.set_size(m_y.n_elem);
    for (arma::sword k = 0; k < n; ++k) {
        // The window is cut off at the ends instead of padded: with n = 5 and window = 1, k = 0
        // takes the median of y[0..1] and k = 2 that of y[1..3].
        const arma::sword lo = std::max<arma::sword>(0, k - window);
        const arma::sword hi = std::min<arma::sword>(n - 1, k + window);
        m_smoothed[arma::uword(k)] = arma::median(m_y.subvec(arma::uword(lo), arma::uword(hi)));
    }
}

double RunningMedianInterpolator::eval(double x) const
{
    MireloArray out;
    arma::interp1(m_x, m_smoothed, MireloArray{x}, out, "linear", kNaN);
    return out(0);
}

MireloArray RunningMedianInterpolator::eval(const MireloArray &x) const
{
    if (x.n_elem == 0)
        return MireloArray();
    MireloArray out;
    arma::interp1(m_x, m_smoothed, x, out, "linear", kNaN);
    const arma::uword n = m_x.n_elem;
    // The end lines run through the outermost point and one a quarter of the points inwards: n = 8
    // gives a = 2 and b = 5.
    const arma::uword a = n / 4;
    const arma::uword b = n - 1 - n / 4;
    const double lo = m_x.min();
    const double hi = m_x.max();
    for (arma::uword i = 0; i < x.n_elem; ++i) {
        if (x[i] < lo)
            out[i] = onLine(m_x(0), m_smoothed(0), m_x(a), m_smoothed(a), x[i]);
        else if (x[i] > hi)
            out[i] = onLine(m_x(n - 1), m_smoothed(n - 1), m_x(b), m_smoothed(b), x[i]);
    }
    return out;
}

int RunningMedianInterpolator::paramCount() const
{
    return 1;
}

std::vector<double> RunningMedianInterpolator::paramVector() const
{
    return {double(m_window)};
}

QString RunningMedianInterpolator::typeAsString() const
{
    return QStringLiteral("RunningMedianInterpolator");
}
