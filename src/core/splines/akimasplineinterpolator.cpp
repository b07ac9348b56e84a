#include "splines/akimasplineinterpolator.h"

#include "splines/querysweep.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>

AkimaSplineInterpolator::AkimaSplineInterpolator(const MireloArray &x, const MireloArray &y)
{
    const arma::uword n = x.n_elem;
    if (n <= 2) {
        qDebug() << "Cannot make Akima spline, n < 3!";
        return;
    }
    for (arma::uword i = 0; i + 1 < n; ++i) {
        if (x[i + 1] - x[i] < 0.0) {
            qDebug() << "Cannot make Akima spline, dx < 0!";
            return;
        }
    }
    if (y.n_elem != n) {
        // The library's own error for slopes of mismatched lengths.
        const MireloArray mismatch = arma::diff(y) / arma::diff(x);
        (void)mismatch;
    }
    const double *X = x.memptr();
    const double *Y = y.memptr();

    // Slope of the segment that starts at point k, for k = -2 .. n: the n - 1 segment slopes
    // extended by two extrapolated values at each end.
    const double m0 = (Y[1] - Y[0]) / (X[1] - X[0]);
    const double m1 = (Y[2] - Y[1]) / (X[2] - X[1]);
    const double mLast = (Y[n - 1] - Y[n - 2]) / (X[n - 1] - X[n - 2]);
    const double mBeforeLast = (Y[n - 2] - Y[n - 3]) / (X[n - 2] - X[n - 3]);
    const double mm = 2.0 * m0 - m1;
    const double mmm = 2.0 * mm - m0;
    const double mp = 2.0 * mLast - mBeforeLast;
    const double mpp = 2.0 * mp - mLast;
    MireloArray extended(n + 3);
    double *M = extended.memptr() + 2; // M[k] for k = -2 .. n
    for (arma::uword k = 0; k + 1 < n; ++k)
        M[k] = (Y[k + 1] - Y[k]) / (X[k + 1] - X[k]);
    M[-1] = mm;
    M[-2] = mmm;
    M[n - 1] = mp;
    M[n] = mpp;
    auto slope = [M](arma::sword k) { return M[k]; };

    // Around point i: f1 = |m(i+1) - m(i)|, f2 = |m(i-1) - m(i-2)|.
    double largest = 0.0;
    for (arma::sword i = 0; i < arma::sword(n); ++i) {
        const double f12 = std::abs(slope(i + 1) - slope(i)) + std::abs(slope(i - 1) - slope(i - 2));
        largest = std::max(largest, f12);
    }
    const double threshold = 1e-9 * largest;

    // The slope at a point weighs the two neighbouring segments; on straight stretches it is the
    // slope of the segment before the point.
    m_b.set_size(n);
    m_c.set_size(n - 1);
    m_d.set_size(n - 1);
    double *B = m_b.memptr();
    for (arma::sword i = 0; i < arma::sword(n); ++i) {
        const double before = slope(i - 1);
        const double after = slope(i);
        const double f1 = std::abs(slope(i + 1) - after);
        const double f2 = std::abs(before - slope(i - 2));
        const double f12 = f1 + f2;
        B[i] = f12 > threshold ? (f1 * before + f2 * after) / f12 : before;
        if (i > 0) {
            const arma::uword k = arma::uword(i - 1);
            const double dx = X[k + 1] - X[k];
            const double m = slope(i - 1);
            m_c[k] = (3.0 * m - 2.0 * B[k] - B[k + 1]) / dx;
            m_d[k] = (B[k] + B[k + 1] - 2.0 * m) / (dx * dx);
        }
    }
    m_x = x;
    m_y = y;
}

double AkimaSplineInterpolator::piece(arma::uword i, double x) const
{
    const double w = x - m_x[i];
    return ((m_d[i] * w + m_c[i]) * w + m_b[i]) * w + m_y[i];
}

double AkimaSplineInterpolator::eval(double x) const
{
    const arma::uword n = m_x.n_elem;
    if (n == 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (x <= m_x[0])
        return piece(0, x);
    if (x <= m_x[n - 1])
        return piece(querysweep::firstAtOrAbove(m_x, x, 0) - 1, x);
    return m_y[n - 1] + m_b[n - 1] * (x - m_x[n - 1]);
}

MireloArray AkimaSplineInterpolator::eval(const MireloArray &x) const
{
    MireloArray out(x.n_elem, arma::fill::none);
    const arma::uword n = m_x.n_elem;
    const arma::uword m = x.n_elem;
    const double *q = x.memptr();
    double *o = out.memptr();
    if (n == 0) {
        out.fill(std::numeric_limits<double>::quiet_NaN());
        return out;
    }
    // Ascending queries with a cursor on the knots: the single rule's piece for each. Queries out of
    // ascending order (or NaN) are evaluated one by one instead.
    const double *X = m_x.memptr();
    const double first = X[0], last = X[n - 1], yn = m_y[n - 1], bn = m_b[n - 1];
    double previous = -std::numeric_limits<double>::infinity();
    arma::uword k = 1;
    for (arma::uword j = 0; j < m; ++j) {
        const double t = q[j];
        if (!(t >= previous)) {
            for (arma::uword i = 0; i < m; ++i)
                o[i] = eval(q[i]);
            return out;
        }
        previous = t;
        if (t <= first) {
            o[j] = piece(0, t);
        } else if (t <= last) {
            while (X[k] < t)
                ++k;
            o[j] = piece(k - 1, t);
        } else {
            o[j] = yn + bn * (t - last);
        }
    }
    return out;
}

QString AkimaSplineInterpolator::typeAsString() const
{
    return QStringLiteral("AkimaSplineInterpolator");
}
