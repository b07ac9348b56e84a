/*
 * Splits a matrix into values and weights of the same shape, element by element, so ranges can be
 * filled independently.
 */
#include "finitewindows.h"

#include "splines/parallelblocks.h"

#include <cmath>

FiniteWindows::FiniteWindows(const arma::fmat &source)
    : m_values(source.n_rows, source.n_cols), m_finite(source.n_rows, source.n_cols)
{
    const float *in = source.memptr();
    float *values = m_values.memptr();
    float *finite = m_finite.memptr();
    parallelblocks::forRanges(source.n_elem, 1 << 16, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const bool usable = std::isfinite(in[i]);
            // A stored 0 is ambiguous alone; the weight tells a real 0 from a replaced value.
            values[i] = usable ? in[i] : 0.0f;
            finite[i] = usable ? 1.0f : 0.0f;
        }
    });
}
