/*
 * Solves the banded system behind a weighted smoothing spline and turns the solution into curve
 * coefficients and error estimates. setUp runs first and leaves the scaled dy, the second
 * differences in a and the bands in c and wk. fit can then be repeated for different rho, since it
 * leaves a, c and T unchanged. coefficients overwrites a and c, which ends such a search.
 * standardErrors needs only the inverse bands that fit left in R, so it can run before or after
 * coefficients.
 */
#include "splines/smoothingsplinesolver.h"

#include <algorithm>
#include <cmath>

namespace {

// 1-based views on the caller's arrays, rows of the work columns running 0..n+1.
struct Band
{
    double *p;
    int rows;
    // Row 0 is real storage, so recurrences starting at i = 2 can read row i - 2 without a branch.
    // For n = 5, rows is 7 and (0, 2) is p[7].
    double &operator()(int i, int col) const { return p[(col - 1) * rows + i]; }
};

struct Coef
{
    double *p;
    int ic;
    // Rows start at 1 here and the stride is ic: with ic = 4, (1, 2) is p[4].
    double &operator()(int i, int col) const { return p[(col - 1) * ic + (i - 1)]; }
};

} // namespace

int SmoothingSplineSolver::setUp(const double *x, double &avh, const double *y, double *dy, double &avdy, int n,
                                 double *a, double *c, int ic, double *wk)
{
    if (n < 3)
        return TooFewPoints;
    if (ic < n - 1)
        return ArrayTooSmall;
    auto X = [x](int i) { return x[i - 1]; };
    auto Y = [y](int i) { return y[i - 1]; };
    auto DY = [dy](int i) -> double & { return dy[i - 1]; };
    auto A = [a](int i) -> double & { return a[i - 1]; };
    const Band R{wk, n + 2};
    const Band T{t(wk, n), n + 2};
    const Coef C{c, ic};

    double g = 0.0;
    for (int i = 1; i <= n - 1; ++i) {
        const double h = X(i + 1) - X(i);
        // The negated comparison also catches NaN, and equal neighbours would divide by zero
        // further down.
        if (!(h > 0.0))
            return NotIncreasing;
        g += h;
    }
    avh = g / (n - 1);

    g = 0.0;
    for (int i = 1; i <= n; ++i) {
        // The whole of dy is checked before the scaling starts, so dy is unchanged whenever an
        // error code is returned.
        if (!(DY(i) > 0.0))
            return BadWeight;
        g += DY(i) * DY(i);
    }
    // For dy = 1, 5, 7 the squares sum to 75, avdy is 5 and the scaled values are 0.2, 1 and 1.4,
    // whose mean square is 1.
    avdy = std::sqrt(g / n);
    for (int i = 1; i <= n; ++i)
        DY(i) /= avdy;

    for (int i = 0; i <= n + 1; ++i) {
        for (int col = 1; col <= 3; ++col)
            R(i, col) = 0.0;
        T(i, 1) = T(i, 2) = 0.0;
    }
    A(1) = A(n) = 0.0;

    // Spacings are measured in units of avh. For x = 0, 1, 2 and y = 0, 1, 4, avh is 1 and A(2) =
    // 3 - 1 = 2.
    double h = (X(2) - X(1)) / avh;
    double f = (Y(2) - Y(1)) / h;
    for (int i = 2; i <= n - 1; ++i) {
        g = h;
        h = (X(i + 1) - X(i)) / avh;
        const double e = f;
        f = (Y(i + 1) - Y(i)) / h;
        A(i) = f - e;
        T(i, 1) = 2.0 * (g + h) / 3.0;
        T(i, 2) = h / 3.0;
        R(i, 3) = DY(i - 1) / g;
        R(i, 1) = DY(i + 1) / h;
        R(i, 2) = -DY(i) / g - DY(i) / h;
    }

    for (int col = 1; col <= 3; ++col)
        for (int i = 1; i <= n - 1; ++i)
            C(i, col) = 0.0;
    // Products of row i of R with rows i, i + 1 and i + 2. Rows n and n + 1 of R are still zero,
    // so the couplings beyond the last inner knot vanish.
    for (int i = 2; i <= n - 1; ++i) {
        C(i, 1) = R(i, 1) * R(i, 1) + R(i, 2) * R(i, 2) + R(i, 3) * R(i, 3);
        C(i, 2) = R(i, 1) * R(i + 1, 2) + R(i, 2) * R(i + 1, 3);
        C(i, 3) = R(i, 1) * R(i + 2, 3);
    }
    return Ok;
}

double SmoothingSplineSolver::fit(const double *x, double avh, const double *dy, int n, double rho, double &p,
                                  double &q, double var, Statistics &stats, const double *a, const double *c, int ic,
                                  double *wk)
{
    auto X = [x](int i) { return x[i - 1]; };
    auto DY = [dy](int i) { return dy[i - 1]; };
    auto A = [a](int i) { return a[i - 1]; };
    const Band R{wk, n + 2};
    const Band T{t(wk, n), n + 2};
    const Coef C{const_cast<double *>(c), ic};
    double *U = u(wk, n);
    double *V = v(wk, n);

    // p and q instead of rho keep the extremes finite.
    const double rho1 = 1.0 + rho;
    p = rho / rho1;
    q = 1.0 / rho1;
    // A rho too small to change 1.0 gives exactly p = 0, q = 1; one so large that adding 1 is lost
    // gives p = 1, q = 0. coefficients tests for that exact zero of q.
    if (rho1 == 1.0)
        p = 0.0;
    if (rho1 == rho)
        q = 0.0;

    // Rational Cholesky factor L D L' of the pentadiagonal p C + q T: R(i,1) = 1 / D(i),
    // R(i-1,2) = L(i,i-1), R(i-2,3) = L(i,i-2).
    for (int i = 0; i <= n + 1; ++i)
        for (int col = 1; col <= 3; ++col)
            R(i, col) = 0.0;
    double f = 0.0, g = 0.0, h = 0.0;
    for (int i = 2; i <= n - 1; ++i) {
        // On entry f is the reduced coupling to row i - 1 and g the one to row i - 2. Both are
        // multiplied by reciprocal pivots of earlier rows, so these two lines must precede the
        // pivot of row i.
        R(i - 2, 3) = g * R(i - 2, 1);
        R(i - 1, 2) = f * R(i - 1, 1);
        R(i, 1) = 1.0 / (p * C(i, 1) + q * T(i, 1) - f * R(i - 1, 2) - g * R(i - 2, 3));
        f = p * C(i, 2) + q * T(i, 2) - h * R(i - 1, 2);
        g = h;
        h = p * C(i, 3);
    }

    // Forward and back substitution for u.
    U[0] = U[1] = 0.0;
    for (int i = 2; i <= n - 1; ++i)
        U[i] = A(i) - R(i - 1, 2) * U[i - 1] - R(i - 2, 3) * U[i - 2];
    U[n] = U[n + 1] = 0.0;
    // The division by D is folded in here through R(i, 1), the reciprocal pivot.
    for (int i = n - 1; i >= 2; --i)
        U[i] = R(i, 1) * U[i] - R(i, 2) * U[i + 1] - R(i, 3) * U[i + 2];

    // Residual vector v = D Q u and its sum of squares.
    double e = 0.0;
    h = 0.0;
    // h is the slope of u across the interval after knot i and g the one before it. The last knot
    // has no interval after it, hence -h below the loop.
    for (int i = 1; i <= n - 1; ++i) {
        g = h;
        h = (U[i + 1] - U[i]) / ((X(i + 1) - X(i)) / avh);
        V[i] = DY(i) * (h - g);
        e += V[i] * V[i];
    }
    V[n] = DY(n) * (-h);
    e += V[n] * V[n];

    // Upper three bands of the inverse of p C + q T, in place of the factor.
    R(n, 1) = R(n, 2) = R(n + 1, 1) = 0.0;
    // Works upwards because row i needs the finished inverse entries of rows i + 1 and i + 2. g
    // and h save the factor before it is overwritten, and the diagonal comes last since it uses
    // the new off-diagonal entries.
    for (int i = n - 1; i >= 2; --i) {
        g = R(i, 2);
        h = R(i, 3);
        R(i, 2) = -g * R(i + 1, 1) - h * R(i + 1, 2);
        R(i, 3) = -g * R(i + 1, 2) - h * R(i + 2, 1);
        R(i, 1) = R(i, 1) - g * R(i, 2) - h * R(i, 3);
    }

    // Trace of the inverse times C: tr(I - A) = p * f.
    f = g = h = 0.0;
    for (int i = 2; i <= n - 1; ++i) {
        f += R(i, 1) * C(i, 1);
        g += R(i, 2) * C(i, 2);
        h += R(i, 3) * C(i, 3);
    }
    // Both matrices are symmetric, so the off-diagonal bands count twice.
    f += 2.0 * (g + h);

    double *stat = stats.stat;
    stat[0] = p;
    stat[1] = f * p;
    stat[2] = n * e / (f * f);
    stat[3] = e * p * p / n;
    stat[5] = e * p / f;
    if (var < 0.0) {
        // This is the formula used for a given variance, with stat[5] put in for var: stat[3] - 2
        // stat[3] + stat[5].
        stat[4] = stat[5] - stat[3];
        return stat[2];
    }
    stat[4] = std::max(stat[3] - 2.0 * var * stat[1] / n + var, 0.0);
    return stat[4];
}

void SmoothingSplineSolver::coefficients(const double *x, double avh, const double *y, const double *dy, int n,
                                         double p, double q, double *a, double *c, int ic, double *wk)
{
    const Coef C{c, ic};
    if (q == 0.0) {
        weightedLine(x, avh, y, dy, n, a, c, ic);
        return;
    }
    double *U = u(wk, n);
    const double *V = v(wk, n);

    const double qh = q / (avh * avh);
    for (int i = 1; i <= n; ++i) {
        a[i - 1] = y[i - 1] - p * dy[i - 1] * V[i];
        // u is rescaled in place, so a second call without a new fit would apply qh twice.
        U[i] = qh * U[i];
    }
    for (int i = 1; i <= n - 1; ++i) {
        const double h = x[i] - x[i - 1];
        C(i, 3) = (U[i + 1] - U[i]) / (3.0 * h);
        // Chosen so that the cubic reaches the next knot's value at d = h.
        C(i, 1) = (a[i] - a[i - 1]) / h - (h * C(i, 3) + U[i]) * h;
        C(i, 2) = U[i];
    }
}

void SmoothingSplineSolver::weightedLine(const double *x, double avh, const double *y, const double *dy, int n,
                                         double *a, double *c, int ic)
{
    // t = (x - x(1)) / avh, centred at its weighted mean: the 2 x 2 system of a unit axis.
    const Coef C{c, ic};
    double sw = 0.0, st = 0.0, sy = 0.0;
    for (int i = 0; i < n; ++i) {
        const double v = 1.0 / (dy[i] * dy[i]);
        sw += v;
        st += v * (x[i] - x[0]) / avh;
        sy += v * y[i];
    }
    const double tc = st / sw, yc = sy / sw;
    double stt = 0.0, sty = 0.0;
    for (int i = 0; i < n; ++i) {
        const double v = 1.0 / (dy[i] * dy[i]);
        const double d = (x[i] - x[0]) / avh - tc;
        stt += v * d * d;
        sty += v * d * (y[i] - yc);
    }
    const double slope = sty / stt;
    for (int i = 0; i < n; ++i)
        a[i] = yc + slope * ((x[i] - x[0]) / avh - tc);
    for (int i = 1; i <= n - 1; ++i) {
        C(i, 1) = slope / avh;
        C(i, 2) = C(i, 3) = 0.0;
    }
}

void SmoothingSplineSolver::standardErrors(const double *x, double avh, const double *dy, int n, double *wk, double p,
                                           double var, double *se)
{
    auto X = [x](int i) { return x[i - 1]; };
    auto DY = [dy](int i) { return dy[i - 1]; };
    const Band R{wk, n + 2};

    double h = avh / (X(2) - X(1));
    // An end knot touches one interval, so a single inverse entry is enough; inner knots combine
    // three rows.
    se[0] = 1.0 - p * DY(1) * DY(1) * h * h * R(2, 1);
    R(1, 1) = R(1, 2) = R(1, 3) = 0.0;
    for (int i = 2; i <= n - 1; ++i) {
        const double f = h;
        h = avh / (X(i + 1) - X(i));
        const double g = -f - h;
        const double f1 = f * R(i - 1, 1) + g * R(i - 1, 2) + h * R(i - 1, 3);
        const double g1 = f * R(i - 1, 2) + g * R(i, 1) + h * R(i, 2);
        const double h1 = f * R(i - 1, 3) + g * R(i, 2) + h * R(i + 1, 1);
        se[i - 1] = 1.0 - p * DY(i) * DY(i) * (f * f1 + g * g1 + h * h1);
    }
    se[n - 1] = 1.0 - p * DY(n) * DY(n) * h * h * R(n - 1, 1);
    for (int i = 0; i < n; ++i)
        se[i] = std::sqrt(std::max(se[i] * var, 0.0)) * dy[i];
}
