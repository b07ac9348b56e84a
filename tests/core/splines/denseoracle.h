#pragma once

#include "mireloarray.h"

#include <cmath>

// Dense Reinsch solve of the weighted cubic smoothing spline, as an independent check of the banded
// engine: minimise sum(((y - g) / w)^2) + lambda * int(g''^2).
struct DenseSmoothingSpline
{
    DenseSmoothingSpline(const MireloArray &x, const MireloArray &y, const MireloArray &w, double lambda) : x(x)
    {
        const arma::uword n = x.n_elem;
        const MireloArray h = arma::diff(x);
        arma::mat Q(n, n - 2, arma::fill::zeros);
        arma::mat R(n - 2, n - 2, arma::fill::zeros);
        for (arma::uword j = 0; j + 2 < n; ++j) {
            Q(j, j) = 1.0 / h[j];
            Q(j + 1, j) = -1.0 / h[j] - 1.0 / h[j + 1];
            Q(j + 2, j) = 1.0 / h[j + 1];
            R(j, j) = (h[j] + h[j + 1]) / 3.0;
            if (j + 3 < n)
                R(j, j + 1) = R(j + 1, j) = h[j + 1] / 6.0;
        }
        const arma::mat D = arma::diagmat(arma::square(w));
        const MireloArray gamma = arma::solve(R + lambda * Q.t() * D * Q, Q.t() * y);
        g = y - lambda * D * Q * gamma;
        second = arma::join_cols(MireloArray{0.0}, gamma, MireloArray{0.0});
        // Influence matrix A = (D^-1 + lambda K)^-1 D^-1 with K = Q R^-1 Q'.
        const arma::mat K = Q * arma::solve(R, Q.t());
        const arma::mat Dinv = arma::diagmat(1.0 / arma::square(w));
        influence = arma::solve(Dinv + lambda * K, Dinv);
    }

    // Smoothing parameter of the weighted problem for the factor p in [0, 1).
    static double lambdaFor(double p, const MireloArray &x, const MireloArray &w)
    {
        const double rho = p / (1.0 - p);
        const double avh = arma::mean(arma::diff(x));
        const double avw2 = arma::mean(arma::square(w));
        return rho * avh * avh * avh / (2.0 * avw2);
    }

    double at(double t) const
    {
        arma::uword i = 0;
        while (i + 2 < x.n_elem && t > x[i + 1])
            ++i;
        const double h = x[i + 1] - x[i];
        const double a = t - x[i], b = x[i + 1] - t;
        return (a * g[i + 1] + b * g[i]) / h -
               a * b / 6.0 * ((1.0 + a / h) * second[i + 1] + (1.0 + b / h) * second[i]);
    }

    MireloArray x;
    MireloArray g;      // fitted values at the knots
    MireloArray second; // second derivatives at the knots
    arma::mat influence;
};
