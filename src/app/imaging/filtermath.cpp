/*
 * Smooths and convolves matrices column by column and builds, scales and converts kernels. Window
 * sums slide along a column in place, so their cost per element does not grow with the window; the
 * row version transposes, runs the column version and transposes back. Convolution writes to a
 * separate output, with a scalar path near the borders and a vector path between them. Both hand
 * ranges of whole columns to forRanges, and no two columns write the same element.
 */
#include "filtermath.h"

#include "splines/parallelblocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace FilterMath {

namespace {

// Running sum of one window: finite values summed in double, non-finite ones counted.
struct Window
{
    double sum = 0.0;
    int nan = 0;
    int positive = 0;
    int negative = 0;

    // A sign of -1 takes out a value added earlier with 1. Infinities and NaN are only counted,
    // because once in the sum they could not be subtracted out again and would spoil every later
    // window.
    void add(float v, int sign)
    {
        if (std::isfinite(v))
            sum += sign * double(v);
        else if (std::isnan(v))
            nan += sign;
        else if (v > 0)
            positive += sign;
        else
            negative += sign;
    }
    float value(float scale) const
    {
        if (nan > 0 || (positive > 0 && negative > 0))
            return std::numeric_limits<float>::quiet_NaN();
        if (positive > 0)
            return std::numeric_limits<float>::infinity();
        if (negative > 0)
            return -std::numeric_limits<float>::infinity();
        return float(sum * scale);
    }
};

// Slides one window down the column and overwrites it as it goes. The copy is needed because
// elements above i are already results when they leave the window. For n = 3 element i sums i - 1
// to i + 1; for n = 4, where h = 2, it sums i - 1 to i + 2. Needs n of at least 1.
void windowSumsOfColumn(float *column, arma::uword length, int n, float scale, std::vector<float> &copy)
{
    copy.assign(column, column + length);
    const long len = long(length);
    const long h = n / 2;
    Window window;
    // Window of element i: [i + h - n + 1, i + h].
    for (long j = 0; j <= std::min(h, len - 1); ++j)
        window.add(copy[j], 1);
    for (long i = 0; i < len; ++i) {
        column[i] = window.value(scale);
        // The result for i is already stored, so this step prepares the window of i + 1. Indices
        // outside the column count as 0 and are skipped.
        const long entering = i + h + 1;
        const long leaving = i + h - n + 1;
        if (entering < len)
            window.add(copy[entering], 1);
        if (leaving >= 0 && leaving < len)
            window.add(copy[leaving], -1);
    }
}

// Column j of the same-size convolution. Every output sums kernel column by kernel column, each
// column's terms by ascending kernel row, in float; rows whose windows lie inside the matrix take
// sixteen outputs at a time in vector registers.
void convolveColumn(const arma::fmat &matrix, const arma::fmat &kernel, long j, float *out)
{
    using Lanes = float __attribute__((vector_size(16)));
    auto load = [](const float *p) {
        Lanes v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    const long R = long(matrix.n_rows), C = long(matrix.n_cols);
    const long kR = long(kernel.n_rows), kC = long(kernel.n_cols);
    const long hr = kR / 2, hc = kC / 2;
    // Kernel columns b whose input column j + hc - b lies in the matrix.
    const long b0 = std::max(0L, j + hc - (C - 1)), b1 = std::min(kC - 1, j + hc);
    // Computes one output with the kernel rows clipped to those that meet the matrix; a[-q] walks
    // up the input as q walks down the kernel, which is the flip of a convolution. With R = 5 and
    // kR = 3, output 0 uses q = 0 to 1 (input rows 1 and 0), and output 4 uses q = 1 to 2 (rows 4
    // and 3).
    auto single = [&](long i) {
        const long q0 = std::max(0L, i + hr - (R - 1)), q1 = std::min(kR - 1, i + hr);
        float sum = 0.0f;
        for (long b = b0; b <= b1; ++b) {
            const float *k = kernel.colptr(arma::uword(b));
            const float *a = matrix.colptr(arma::uword(j + hc - b)) + i + hr;
            float column = 0.0f;
            for (long q = q0; q <= q1; ++q)
                column += k[q] * a[-q];
            sum += column;
        }
        return sum;
    };
    // Output i reads input rows i + hr - (kR - 1) .. i + hr.
    const long inner0 = std::min(R, kR - 1 - hr), inner1 = std::max(inner0, R - hr);
    long i = 0;
    for (; i < inner0; ++i)
        out[i] = single(i);
    // No clipping is needed here. With R = 40 and kR = 5 the inner rows are 2 to 37: blocks start
    // at 2 and 18, and rows 34 to 39 fall to the scalar loop below.
    for (; i + 16 <= inner1; i += 16) {
        const Lanes zero = {0.0f, 0.0f, 0.0f, 0.0f};
        Lanes s0 = zero, s1 = zero, s2 = zero, s3 = zero;
        for (long b = b0; b <= b1; ++b) {
            const float *k = kernel.colptr(arma::uword(b));
            const float *a = matrix.colptr(arma::uword(j + hc - b)) + i + hr;
            // Each kernel column gets its own subtotal, as in single, so that both paths add in
            // the same order; float sums depend on it.
            Lanes c0 = zero, c1 = zero, c2 = zero, c3 = zero;
            for (long q = 0; q < kR; ++q) {
                const float w = k[q], *p = a - q;
                c0 += w * load(p);
                c1 += w * load(p + 4);
                c2 += w * load(p + 8);
                c3 += w * load(p + 12);
            }
            s0 += c0;
            s1 += c1;
            s2 += c2;
            s3 += c3;
        }
        std::memcpy(out + i, &s0, sizeof s0);
        std::memcpy(out + i + 4, &s1, sizeof s1);
        std::memcpy(out + i + 8, &s2, sizeof s2);
        std::memcpy(out + i + 12, &s3, sizeof s3);
    }
    for (; i < R; ++i)
        out[i] = single(i);
}

} // namespace

void windowSumsDownColumns(arma::fmat &matrix, int n, float scale)
{
    if (matrix.is_empty())
        return;
    if (n <= 0) {
        matrix.zeros();
        return;
    }
    parallelblocks::forRanges(matrix.n_cols, 16, [&](std::size_t from, std::size_t to) {
        // The buffer belongs to one range, so ranges running at once do not share it, and its
        // memory is reused from column to column.
        std::vector<float> copy;
        for (std::size_t c = from; c < to; ++c)
            windowSumsOfColumn(matrix.colptr(c), matrix.n_rows, n, scale, copy);
    });
}

void windowSumsAlongRows(arma::fmat &matrix, int n, float scale)
{
    // A single row is already contiguous in memory, so it can be treated as one column without
    // transposing.
    if (matrix.n_rows == 1) {
        std::vector<float> copy;
        if (n <= 0)
            matrix.zeros();
        else
            windowSumsOfColumn(matrix.memptr(), matrix.n_elem, n, scale, copy);
        return;
    }
    arma::fmat turned = matrix.t();
    windowSumsDownColumns(turned, n, scale);
    matrix = turned.t();
}

arma::fmat convolveSame(const arma::fmat &matrix, const arma::fmat &kernel)
{
    arma::fmat out;
    convolveSame(matrix, kernel, out);
    return out;
}

void convolveSame(const arma::fmat &matrix, const arma::fmat &kernel, arma::fmat &out)
{
    if (matrix.is_empty() || kernel.is_empty()) {
        out.zeros(matrix.n_rows, matrix.n_cols);
        return;
    }
    // A non-finite kernel cell times the zeros outside the matrix is NaN: only conv2 itself gives that.
    if (!kernel.is_finite()) {
        out = arma::conv2(matrix, kernel, "same");
        return;
    }
    // The new elements are not initialised; convolveColumn writes every row of each column. The
    // kernel is still read meanwhile, so out must not be the kernel either.
    out.set_size(matrix.n_rows, matrix.n_cols);
    parallelblocks::forRanges(matrix.n_cols, 32, [&](std::size_t from, std::size_t to) {
        for (std::size_t j = from; j < to; ++j)
            convolveColumn(matrix, kernel, long(j), out.colptr(j));
    });
}

arma::fmat distanceWeights(int rows, int cols, double centreRow, double centreCol)
{
    arma::fmat weights(arma::uword(std::max(rows, 0)), arma::uword(std::max(cols, 0)));
    const double norm = 1.0 / std::sqrt(2.0 * M_PI);
    for (int q = 0; q < cols; ++q)
        for (int p = 0; p < rows; ++p) {
            // The exponent takes the distance itself, not its square: the weight is about 0.3989
            // at distance 0 and 0.1468 at distance 2.
            const double d = std::sqrt((p - centreRow) * (p - centreRow) + (q - centreCol) * (q - centreCol));
            weights(arma::uword(p), arma::uword(q)) = float(std::exp(-d / 2.0) * norm);
        }
    return weights;
}

QString kernelText(const arma::fmat &kernel)
{
    QString text;
    for (arma::uword r = 0; r < kernel.n_rows; ++r)
        for (arma::uword c = 0; c < kernel.n_cols; ++c)
            text += QString::number(double(kernel(r, c)), 'g', 6) +
                    (c + 1 == kernel.n_cols ? QLatin1String(";") : QLatin1String(" "));
    return text;
}

arma::fmat parseKernel(const QString &text)
{
    if (text.trimmed().isEmpty())
        return arma::fmat();
    return arma::fmat(text.toStdString());
}

void normalise(arma::fmat &kernel)
{
    const float sum = arma::accu(kernel);
    // Kernels whose elements cancel, such as "0 1 0;1 -4 1;0 1 0;", have no sum to divide by. Nine
    // ones become 1/9 each.
    if (sum != 0.0f && std::isfinite(sum))
        kernel /= sum;
}

} // namespace FilterMath
