#pragma once

#include "mireloarray.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// Independent references for the filter tests: direct double loops over the definitions.
namespace ref {

// out(i, j) = sum over the kernel of K(a, b) A(i + kR/2 - a, j + kC/2 - b), A = 0 outside.
inline arma::fmat conv2(const arma::fmat &A, const arma::fmat &K)
{
    arma::fmat out(A.n_rows, A.n_cols, arma::fill::zeros);
    const long hr = long(K.n_rows / 2), hc = long(K.n_cols / 2);
    for (long j = 0; j < long(A.n_cols); ++j)
        for (long i = 0; i < long(A.n_rows); ++i) {
            double sum = 0;
            bool nan = false;
            for (long b = 0; b < long(K.n_cols); ++b)
                for (long a = 0; a < long(K.n_rows); ++a) {
                    const long r = i + hr - a, c = j + hc - b;
                    if (r < 0 || c < 0 || r >= long(A.n_rows) || c >= long(A.n_cols))
                        continue;
                    const float v = A(arma::uword(r), arma::uword(c));
                    if (std::isnan(v))
                        nan = true;
                    sum += double(K(arma::uword(a), arma::uword(b))) * double(v);
                }
            out(arma::uword(i), arma::uword(j)) = nan ? std::numeric_limits<float>::quiet_NaN() : float(sum);
        }
    return out;
}

// Median of the finite values of the (2 hr + 1) x (2 hc + 1) window cut at the borders.
inline arma::fmat median(const arma::fmat &A, long hr, long hc)
{
    arma::fmat out(A.n_rows, A.n_cols);
    for (long j = 0; j < long(A.n_cols); ++j)
        for (long i = 0; i < long(A.n_rows); ++i) {
            std::vector<double> v;
            for (long c = std::max(0L, j - hc); c <= std::min(long(A.n_cols) - 1, j + hc); ++c)
                for (long r = std::max(0L, i - hr); r <= std::min(long(A.n_rows) - 1, i + hr); ++r)
                    if (std::isfinite(A(arma::uword(r), arma::uword(c))))
                        v.push_back(A(arma::uword(r), arma::uword(c)));
            std::sort(v.begin(), v.end());
            const std::size_t n = v.size();
            out(arma::uword(i), arma::uword(j)) = n == 0  ? std::numeric_limits<float>::quiet_NaN()
                                                  : n % 2 ? float(v[n / 2])
                                                          : float((v[n / 2 - 1] + v[n / 2]) / 2);
        }
    return out;
}

// Equal where both are NaN, else within tol of each other.
inline bool close(const arma::fmat &a, const arma::fmat &b, double tol)
{
    if (a.n_rows != b.n_rows || a.n_cols != b.n_cols)
        return false;
    for (arma::uword i = 0; i < a.n_elem; ++i) {
        if (std::isnan(a[i]) || std::isnan(b[i])) {
            if (std::isnan(a[i]) != std::isnan(b[i]))
                return false;
            continue;
        }
        if (std::fabs(double(a[i]) - double(b[i])) > tol)
            return false;
    }
    return true;
}

// A reproducible matrix with values in 0 to 10 and a NaN at every `nanEvery`-th element.
inline arma::fmat sample(arma::uword rows, arma::uword cols, arma::uword nanEvery = 0)
{
    arma::fmat m(rows, cols);
    unsigned state = 12345;
    for (arma::uword i = 0; i < m.n_elem; ++i) {
        state = state * 1103515245u + 12345u;
        m[i] = float((state >> 8) % 10000) / 1000.0f;
        if (nanEvery && i % nanEvery == nanEvery - 1)
            m[i] = std::numeric_limits<float>::quiet_NaN();
    }
    return m;
}

} // namespace ref
