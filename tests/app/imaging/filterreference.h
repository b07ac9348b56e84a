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

// Null replacement by its definition: every target (each element with replace, else the non-finite
// ones) becomes the mean ('a'), the weighted mean with weights exp(-d / 2) of the distance d ('w') or
// the median ('m') of the finite elements of its window, cut at the borders and, for a circle ('c')
// or diamond ('d'), inside that shape (an axis of half-size 0 adds nothing to the shape's test);
// NaN where none is left. With surrounded, a target stays unless each half of its window (left,
// right, above, below) holds such an element.
inline arma::fmat replaceNull(const arma::fmat &A, char method, char shape, long R, long C, bool replace,
                              bool surrounded)
{
    const long nr = long(A.n_rows), nc = long(A.n_cols);
    R = std::min(R, nr - 1);
    C = std::min(C, nc - 1);
    auto inShape = [&](long k, long l) {
        if (shape == 'c')
            return (R ? double(k * k) / double(R * R) : 0.0) + (C ? double(l * l) / double(C * C) : 0.0) <= 1.0;
        if (shape == 'd')
            return (R ? std::fabs(float(k)) / float(R) : 0.0f) + (C ? std::fabs(float(l)) / float(C) : 0.0f) <= 1.0f;
        return true;
    };
    arma::fmat out = A;
    for (long j = 0; j < nc; ++j)
        for (long i = 0; i < nr; ++i) {
            if (!replace && std::isfinite(A(arma::uword(i), arma::uword(j))))
                continue;
            const long r0 = std::max(0L, i - R), r1 = std::min(nr - 1, i + R);
            const long c0 = std::max(0L, j - C), c1 = std::min(nc - 1, j + C);
            auto usable = [&](long r, long c) {
                return std::isfinite(A(arma::uword(r), arma::uword(c))) && inShape(r - i, c - j);
            };
            auto anyIn = [&](long ra, long rb, long ca, long cb) {
                for (long c = ca; c <= cb; ++c)
                    for (long r = ra; r <= rb; ++r)
                        if (usable(r, c))
                            return true;
                return false;
            };
            const long hw = (c1 - c0 + 1) / 2, hh = (r1 - r0 + 1) / 2;
            if (surrounded && !(anyIn(r0, r1, c0, c0 + hw - 1) && anyIn(r0, r1, c1 - hw + 1, c1) &&
                                anyIn(r0, r0 + hh - 1, c0, c1) && anyIn(r1 - hh + 1, r1, c0, c1)))
                continue;
            std::vector<double> v;
            double sum = 0, weightedSum = 0, weights = 0;
            for (long c = c0; c <= c1; ++c)
                for (long r = r0; r <= r1; ++r)
                    if (usable(r, c)) {
                        const double x = A(arma::uword(r), arma::uword(c));
                        const double w = std::exp(-std::hypot(double(r - i), double(c - j)) / 2);
                        v.push_back(x);
                        sum += x;
                        weightedSum += w * x;
                        weights += w;
                    }
            std::sort(v.begin(), v.end());
            const std::size_t n = v.size();
            double value = std::numeric_limits<double>::quiet_NaN();
            if (n > 0)
                value = method == 'w'   ? weightedSum / weights
                        : method == 'm' ? (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2)
                                        : sum / double(n);
            out(arma::uword(i), arma::uword(j)) = float(value);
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
