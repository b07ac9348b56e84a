#include "splines/akimasplineinterpolator.h"

#include "splines/querysweep.h"

#include <QDebug>

#include <limits>

AkimaSplineInterpolator::AkimaSplineInterpolator(const MireloArray &x, const MireloArray &y)
{
    const arma::uword n = x.n_elem;
    if (n <= 2) {
        qDebug() << "Cannot make Akima spline, n < 3!";
        return;
    }
    const MireloArray dx = arma::diff(x);
    if (arma::any(dx < 0.0)) {
        qDebug() << "Cannot make Akima spline, dx < 0!";
        return;
    }
    const MireloArray m = arma::diff(y) / dx;

    // Segment slopes extended by two extrapolated values at each end.
    const double mm = 2.0 * m(0) - m(1);
    const double mmm = 2.0 * mm - m(0);
    const double mp = 2.0 * m(n - 2) - m(n - 3);
    const double mpp = 2.0 * mp - m(n - 2);
    const MireloArray m1 = arma::join_cols(MireloArray{mmm, mm}, m, MireloArray{mp, mpp});

    const MireloArray dm = arma::abs(arma::diff(m1));
    const MireloArray f1 = dm.subvec(2, n + 1);
    const MireloArray f2 = dm.subvec(0, n - 1);
    const MireloArray f12 = f1 + f2;
    const double threshold = 1e-9 * f12.max();

    const MireloArray before = m1.subvec(1, n);
    const MireloArray after = m1.subvec(2, n + 1);
    MireloArray b = before;
    const arma::uvec weighted = arma::find(f12 > threshold);
    b.elem(weighted) =
        (f1.elem(weighted) % before.elem(weighted) + f2.elem(weighted) % after.elem(weighted)) / f12.elem(weighted);

    const MireloArray bl = b.subvec(0, n - 2);
    const MireloArray br = b.subvec(1, n - 1);
    m_c = (3.0 * m - 2.0 * bl - br) / dx;
    m_d = (bl + br - 2.0 * m) / arma::square(dx);
    m_x = x;
    m_y = y;
    m_b = b;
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
    MireloArray out(x.n_elem);
    const arma::uword n = m_x.n_elem;
    if (n == 0 || !querysweep::isAscending(x)) {
        for (arma::uword j = 0; j < x.n_elem; ++j)
            out[j] = eval(x[j]);
        return out;
    }
    arma::uword k = 1;
    for (arma::uword j = 0; j < x.n_elem; ++j) {
        const double t = x[j];
        if (t <= m_x[0]) {
            out[j] = piece(0, t);
        } else if (t <= m_x[n - 1]) {
            while (m_x[k] < t)
                ++k;
            out[j] = piece(k - 1, t);
        } else {
            out[j] = m_y[n - 1] + m_b[n - 1] * (t - m_x[n - 1]);
        }
    }
    return out;
}

QString AkimaSplineInterpolator::typeAsString() const
{
    return QStringLiteral("AkimaSplineInterpolator");
}
