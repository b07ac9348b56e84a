/*
 * Smooths weighted data with a cubic spline and reports its score, variance and confidence band.
 * csaps maps x onto [0, 1], sets up one GcvSpline and, when no positive p is given, searches for
 * the p with the lowest score by repeated calls of evaluate. A last evaluate supplies the
 * statistics, and only then does table produce the coefficients that evaluateTable turns into
 * values. The fits share the work array and the solver's p and q, so every read of them belongs to
 * the latest fit.
 */
#include "helpers/smoothingspline.h"

#include "splines/smoothingsplinesolver.h"

#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// The banded solver set up once for the data, fitted at any p.
class GcvSpline
{
public:
    // m_dy starts as a copy of w and is handed to the solver as its working weights, while m_w
    // keeps the caller's values for the score. m_c holds three blocks of n - 1 coefficients.
    GcvSpline(const arma::vec &x, const arma::vec &y, const arma::vec &w)
        : m_n(int(x.n_elem)), m_x(x), m_y(y), m_w(w), m_dy(w), m_a(x.n_elem), m_c(3 * (x.n_elem - 1)),
          m_wk(7 * (x.n_elem + 2)), m_se(x.n_elem)
    {
        const int code = SmoothingSplineSolver::setUp(m_x.memptr(), m_avh, m_y.memptr(), m_dy.memptr(), m_avdy, m_n,
                                                      m_a.memptr(), m_c.data(), m_n - 1, m_wk.data());
        // Repeated x values end up here, since the sorted test in csaps lets equal neighbours
        // pass.
        if (code == SmoothingSplineSolver::NotIncreasing)
            throw std::runtime_error("solve(): solution not found");
        if (code == SmoothingSplineSolver::BadWeight)
            throw std::runtime_error("w must be positive");
        if (code != SmoothingSplineSolver::Ok)
            throw std::runtime_error(
                QStringLiteral("smoothing spline set-up failed with code %1").arg(code).toStdString());
    }

    // GCV score, variance and band from the fitted values and the influence diagonal at p.
    MireloHelpers::gcv_struct evaluate(double p)
    {
        // Has to come first: the fitted values and the standard errors both read the work array
        // and m_solverP that it fills.
        fit(p);
        const arma::vec residual = m_y - fitted();
        SmoothingSplineSolver::standardErrors(m_x.memptr(), m_avh, m_dy.memptr(), m_n, m_wk.data(), m_solverP, 1.0,
                                              m_se.memptr());
        // With a unit variance passed in, the squared ratio of standard error to weight is the
        // influence of each point on its own fitted value.
        const arma::vec influence = arma::square(m_se / m_dy);
        // Residual degrees of freedom. With 10 points, influences summing to 4 and a weighted
        // residual sum of 12, df is 6 and the score 10 * 12 / 36 = 3.33.
        const double df = m_n - arma::accu(influence);
        const double weighted = arma::accu(arma::square(residual / m_w));
        const double plain = arma::accu(arma::square(residual));
        MireloHelpers::gcv_struct g;
        g.score = m_n * weighted / (df * df);
        g.variance = plain / df;
        g.band = 1.96 * arma::sqrt(influence * g.variance);
        return g;
    }

    // Coefficient table after a fit at p: rows (d, c, b, a) of the pieces, the last row (d, 0, b, a)
    // of the last knot with the last piece's d and b. Ends the solver's use for further fits.
    arma::mat table(double p)
    {
        fit(p);
        SmoothingSplineSolver::coefficients(m_x.memptr(), m_avh, m_y.memptr(), m_dy.memptr(), m_n, m_solverP, m_solverQ,
                                            m_a.memptr(), m_c.data(), m_n - 1, m_wk.data());
        arma::mat t(m_n, 4);
        // m_c stores all b first, then all c, then all d, so the offsets are 0, ic and 2 * ic.
        const int ic = m_n - 1;
        for (int j = 0; j < m_n - 1; ++j) {
            t(j, 0) = m_c[2 * ic + j];
            t(j, 1) = m_c[ic + j];
            t(j, 2) = m_c[j];
            t(j, 3) = m_a[j];
        }
        t(m_n - 1, 0) = t(m_n - 2, 0);
        t(m_n - 1, 1) = 0;
        t(m_n - 1, 2) = t(m_n - 2, 2);
        t(m_n - 1, 3) = m_a[m_n - 1];
        return t;
    }

private:
    // The solver's rho for p: its penalty rho avh^3 / (2 avdy^2) equals 1 / (2p).
    void fit(double p)
    {
        // A larger p gives a smaller rho, so the curve follows the data more closely. With avdy
        // 0.5, avh 0.1 and p 100, rho is 0.25 / 0.1 = 2.5.
        const double rho = m_avdy * m_avdy / (p * m_avh * m_avh * m_avh);
        SmoothingSplineSolver::Statistics stats;
        SmoothingSplineSolver::fit(m_x.memptr(), m_avh, m_dy.memptr(), m_n, rho, m_solverP, m_solverQ, -1.0, stats,
                                   m_a.memptr(), m_c.data(), m_n - 1, m_wk.data());
    }

    // Fitted values y - p D v of the last fit.
    arma::vec fitted() const
    {
        // The cast only satisfies the solver's non-const parameter; the array is read here, not
        // changed.
        const double *v = SmoothingSplineSolver::v(const_cast<double *>(m_wk.data()), m_n);
        arma::vec a(m_n);
        for (int i = 0; i < m_n; ++i)
            a[i] = m_y[i] - m_solverP * m_dy[i] * v[i + 1];
        return a;
    }

    int m_n;
    arma::vec m_x, m_y, m_w, m_dy, m_a;
    std::vector<double> m_c, m_wk;
    arma::vec m_se;
    double m_avh = 0, m_avdy = 0, m_solverP = 0, m_solverQ = 0;
};

// The table at the points t (normalised): pieces inside the knots, lines outside.
arma::vec evaluateTable(const arma::mat &table, const arma::vec &knots, const arma::vec &t)
{
    const arma::uword n = knots.n_elem;
    arma::vec values(t.n_elem);
    for (arma::uword k = 0; k < t.n_elem; ++k) {
        const double v = t[k];
        if (v < knots[0]) {
            values[k] = table(0, 3) + table(0, 2) * (v - knots[0]);
        } else if (v > knots[n - 1]) {
            values[k] = table(n - 1, 3) + table(n - 1, 2) * (v - knots[n - 1]);
        } else {
            // The piece starts at the last knot not above v. For knots 0, 0.4 and 1, v = 0.4 finds
            // index 2 and so piece 1; v = 1 finds the end, which the minimum brings back to piece
            // 1, the last one.
            const auto upper = std::upper_bound(knots.begin(), knots.end(), v);
            const arma::uword j = std::min<arma::uword>(arma::uword(upper - knots.begin()), n - 1) - 1;
            const double d = v - knots[j];
            values[k] = ((table(j, 0) * d + table(j, 1)) * d + table(j, 2)) * d + table(j, 3);
        }
    }
    return values;
}

} // namespace

namespace MireloHelpers {

csaps_result_t csaps(const arma::Col<double> &x, const arma::Col<double> &y, const arma::Col<double> &w,
                     const arma::Col<double> &xx, double p)
{
    QElapsedTimer timer;
    timer.start();
    if (x.n_elem != y.n_elem)
        throw std::runtime_error("x and y do not have the same number of elements");
    if (x.n_elem != w.n_elem)
        throw std::runtime_error("x and w do not have the same number of elements");
    if (!x.is_sorted())
        throw std::runtime_error("x must be sorted");
    if (x.n_elem < 4)
        throw std::logic_error("Col::subvec(): indices out of bounds or incorrectly used");

    const double xmin = x.min();
    const double range = x.max() - xmin;
    const arma::vec knots = (x - xmin) / range;
    // Uses the shift and range of x, not of xx, so points outside the data fall below 0 or above 1
    // and take the straight lines.
    const arma::vec points = (xx - xmin) / range;

    GcvSpline spline(knots, y, w);
    if (p <= 0) {
        const arma::vec u = arma::linspace(-5, 10, 10);
        arma::vec scores(u.n_elem);
        for (arma::uword k = 0; k < u.n_elem; ++k)
            scores[k] = spline.evaluate(std::pow(10.0, u[k])).score;
        qDebug() << "Starting with p = " << std::pow(10.0, u[scores.index_min()]);

        const double phi = (std::sqrt(5.0) + 1) / 2;
        // Golden-section search over log10 of p, which assumes a single minimum in the interval.
        // The first inner points are 0.73 and 4.27; each pass keeps 0.618 of the interval, so the
        // gap falls below 1e-5 after about 27 passes, well before the cap.
        double lo = -5, hi = 10;
        double c = hi - (hi - lo) / phi;
        double d = lo + (hi - lo) / phi;
        for (int iteration = 0; std::abs(c - d) > 1e-5 && iteration < 100; ++iteration) {
            const double fc = spline.evaluate(std::pow(10.0, c)).score;
            const double fd = spline.evaluate(std::pow(10.0, d)).score;
            qDebug() << iteration << c << d << fc << fd;
            // The part beyond the worse inner point is dropped; a tie moves the lower end up.
            if (fd > fc)
                hi = d;
            else
                lo = c;
            c = hi - (hi - lo) / phi;
            d = lo + (hi - lo) / phi;
        }
        p = (std::pow(10.0, lo) + std::pow(10.0, hi)) / 2;
        qDebug() << "Optimized p to " << p;
    }

    csaps_result_t result;
    // Runs for a given p as well, because the score, variance and band are reported in either
    // case.
    const gcv_struct final = spline.evaluate(p);
    result.p = p;
    result.gcv = final.score;
    result.variance = final.variance;
    result.band = final.band;
    qDebug() << "Using p = " << p;
    result.values = evaluateTable(spline.table(p), knots, points);
    qDebug() << Q_FUNC_INFO << "took" << timer.elapsed() << "ms";
    return result;
}

} // namespace MireloHelpers
