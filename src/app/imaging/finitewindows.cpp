#include "finitewindows.h"

#include "splines/parallelblocks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// sum[i] += w values[i] and weight[i] += w finite[i] for i < n.
void accumulate(float *__restrict sum, float *__restrict weight, const float *__restrict values,
                const float *__restrict finite, float w, long n)
{
    for (long i = 0; i < n; ++i) {
        sum[i] += w * values[i];
        weight[i] += w * finite[i];
    }
}

} // namespace

FiniteWindows::FiniteWindows(const arma::fmat &source)
    : m_values(source.n_rows, source.n_cols), m_finite(source.n_rows, source.n_cols)
{
    const float *in = source.memptr();
    float *values = m_values.memptr();
    float *finite = m_finite.memptr();
    parallelblocks::forRanges(source.n_elem, 1 << 16, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const bool usable = std::isfinite(in[i]);
            values[i] = usable ? in[i] : 0.0f;
            finite[i] = usable ? 1.0f : 0.0f;
        }
    });
}

void FiniteWindows::weightedMeans(const arma::fmat &kernel, long col, long first, long last,
                                  std::vector<float> &scratch, float *out) const
{
    const long nr = rows(), nc = cols();
    scratch.assign(2 * std::size_t(last - first + 1), 0.0f);
    // sum[k] and weight[k] belong to row first + k.
    float *sum = scratch.data();
    float *weight = sum + (last - first + 1);
    const long kRows = long(kernel.n_rows), kCols = long(kernel.n_cols);
    const long halfRows = kRows / 2, halfCols = kCols / 2;
    // Window column b and row a line up with column col + b - halfCols and row r + a - halfRows; b outer and a inner
    // add each element's terms in the window's column-major order.
    for (long b = 0; b < kCols; ++b) {
        const long input = col + b - halfCols;
        if (input < 0 || input >= nc)
            continue;
        const float *values = m_values.colptr(arma::uword(input));
        const float *finite = m_finite.colptr(arma::uword(input));
        const float *weights = kernel.colptr(arma::uword(b));
        for (long a = 0; a < kRows; ++a) {
            const float w = weights[a];
            if (w == 0.0f)
                continue;
            const long shift = a - halfRows;
            const long from = std::max(first, -shift), to = std::min(last + 1, nr - shift);
            if (from < to)
                accumulate(sum + (from - first), weight + (from - first), values + (from + shift),
                           finite + (from + shift), w, to - from);
        }
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (long k = 0; k <= last - first; ++k)
        out[first + k] = weight[k] != 0.0f || sum[k] != 0.0f ? sum[k] / weight[k] : nan;
}
