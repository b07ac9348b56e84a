#pragma once

// Weighted cubic smoothing spline on the banded Reinsch system (Hutchinson 1986, ACM TOMS 642):
// O(n) per smoothing parameter. Stateless: every array belongs to the caller.
//
// Layout, n points, arrays 0-based in memory but described 1-based as in the published listing:
//  - c: ic x 3, column-major (ic >= n - 1); the band of Q' D^2 Q during the search, the spline
//    coefficients after coefficients(): value(x) = ((c3 d + c2) d + c1) d + a(i), d = x - x(i).
//  - wk: (n + 2) x 7, column-major, rows 0..n+1; columns 1-3 the factor / inverse bands (R),
//    4-5 the tridiagonal T, 6 the solution u, 7 the residual vector v.
// With rho = p / (1 - p) a fit minimises sum(((y - g) / dy)^2) + lambda * int(g''^2) with
// lambda = rho * avh^3 / (2 * avdy^2), avh the mean spacing and avdy the root mean square of dy.
class SmoothingSplineSolver
{
public:
    // Published error codes.
    enum Code : int { Ok = 0, ArrayTooSmall = 129, TooFewPoints = 130, NotIncreasing = 131, BadWeight = 132 };

    // STAT(1..6): p, residual degrees of freedom (tr(I - A)), GCV, mean square residual,
    // estimate of the true mean square error, estimate of the error variance.
    struct Statistics
    {
        double stat[6] = {0, 0, 0, 0, 0, 0};
    };

    static double *t(double *wk, int n) { return wk + 3 * (n + 2); }
    static double *u(double *wk, int n) { return wk + 5 * (n + 2); }
    static double *v(double *wk, int n) { return wk + 6 * (n + 2); }

    // Checks the data (codes 130, 129, 131, 132 in that order), scales dy in place to a mean square
    // of 1 (avdy receives the scale), computes the mean spacing avh, the second differences a
    // (rows 2..n-1), the band of Q' D^2 Q in c and T, R in wk.
    static int setUp(const double *x, double &avh, const double *y, double *dy, double &avdy, int n, double *a,
                     double *c, int ic, double *wk);

    // One fit at rho: rational Cholesky factor of p C + q T, solution u, residual vector v, the upper
    // three bands of the inverse (left in wk's R columns) and the statistics. var < 0 selects the
    // GCV as criterion, otherwise the true mean square error for that (scaled) variance.
    // Returns the criterion.
    static double fit(const double *x, double avh, const double *dy, int n, double rho, double &p, double &q,
                      double var, Statistics &stats, const double *a, const double *c, int ic, double *wk);

    // Spline values at the knots (into a) and coefficients (into c) from the last fit. At q = 0 (p = 1)
    // that is the weighted least-squares line, which the near-singular system no longer gives to
    // rounding: it is worked out directly instead.
    static void coefficients(const double *x, double avh, const double *y, const double *dy, int n, double p, double q,
                             double *a, double *c, int ic, double *wk);

    // Bayesian standard errors of the fitted values from the diagonal of the influence matrix,
    // using the inverse bands of the last fit; dy scaled, var the scaled variance.
    static void standardErrors(const double *x, double avh, const double *dy, int n, double *wk, double p, double var,
                               double *se);

private:
    // The weighted least-squares line through (x, y) with standard deviations dy, fitted on the axis
    // shifted to the first knot and scaled by avh, as values at the knots and coefficients.
    static void weightedLine(const double *x, double avh, const double *y, const double *dy, int n, double *a,
                             double *c, int ic);
};
