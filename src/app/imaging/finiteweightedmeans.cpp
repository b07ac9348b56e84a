#include "finiteweightedmeans.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

using Lanes = float __attribute__((vector_size(32)));
using Bits = std::uint32_t __attribute__((vector_size(32)));
// The same read from any float or mask address.
using LanesAt = float __attribute__((vector_size(32), aligned(4), may_alias));
using BitsAt = std::uint32_t __attribute__((vector_size(32), aligned(4), may_alias));
constexpr long kBlock = 32;

std::uint32_t bitsOf(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float floatOf(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

constexpr std::uint32_t kExponent = 0x7f800000u;

// out[0] .. out[31]: the weighted means of 32 consecutive rows whose windows lie in the map. values[b] and masks[b]
// point at the split input column of kernel column b, at the row lined up with the kernel's first row for out[0];
// kernel holds `columns` columns of kRows. Each sum adds its terms column by column, each column's by ascending row.
inline __attribute__((always_inline)) void meansOfBlockBody(const float *const *values,
                                                            const std::uint32_t *const *masks, const float *kernel,
                                                            long columns, long kRows, float *out)
{
    const Lanes zero = {};
    Lanes s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    Lanes t0 = zero, t1 = zero, t2 = zero, t3 = zero;
    for (long b = 0; b < columns; ++b) {
        const float *k = kernel + b * kRows;
        for (long a = 0; a < kRows; ++a) {
            const float w = k[a];
            const std::uint32_t wb = bitsOf(w);
            const float *v = values[b] + a;
            const std::uint32_t *m = masks[b] + a;
            s0 += w * *(const LanesAt *)(v);
            s1 += w * *(const LanesAt *)(v + 8);
            s2 += w * *(const LanesAt *)(v + 16);
            s3 += w * *(const LanesAt *)(v + 24);
            t0 += (Lanes)(wb & *(const BitsAt *)(m));
            t1 += (Lanes)(wb & *(const BitsAt *)(m + 8));
            t2 += (Lanes)(wb & *(const BitsAt *)(m + 16));
            t3 += (Lanes)(wb & *(const BitsAt *)(m + 24));
        }
    }
    // NaN where both sums are 0, else their quotient.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Lanes nans = {nan, nan, nan, nan, nan, nan, nan, nan};
    auto mean = [&](Lanes s, Lanes t, float *to) {
        const Bits empty = (Bits)((s == zero) & (t == zero));
        const Lanes q = (Lanes)(((Bits)(s / t) & ~empty) | ((Bits)nans & empty));
        std::memcpy(to, &q, sizeof q);
    };
    mean(s0, t0, out);
    mean(s1, t1, out + 8);
    mean(s2, t2, out + 16);
    mean(s3, t3, out + 24);
}

// The same sums compiled for eight-lane AVX2 and for the baseline instruction set. The choice is made
// on the first call, not by a resolver at load time, which sanitizer runtimes cannot run.
__attribute__((target("avx2"))) void meansOfBlockAvx2(const float *const *values, const std::uint32_t *const *masks,
                                                      const float *kernel, long columns, long kRows, float *out)
{
    meansOfBlockBody(values, masks, kernel, columns, kRows, out);
}

void meansOfBlockBaseline(const float *const *values, const std::uint32_t *const *masks, const float *kernel,
                          long columns, long kRows, float *out)
{
    meansOfBlockBody(values, masks, kernel, columns, kRows, out);
}

void meansOfBlock(const float *const *values, const std::uint32_t *const *masks, const float *kernel, long columns,
                  long kRows, float *out)
{
    using Sums = void (*)(const float *const *, const std::uint32_t *const *, const float *, long, long, float *);
    static const Sums chosen = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? &meansOfBlockAvx2 : &meansOfBlockBaseline;
    }();
    chosen(values, masks, kernel, columns, kRows, out);
}

} // namespace

FiniteWeightedMeans::FiniteWeightedMeans(const arma::fmat &map, const arma::fmat &kernel)
    : m_map(map), m_kernel(kernel), m_slots(std::min(long(kernel.n_cols), long(map.n_cols))),
      m_values(std::size_t(m_slots) * map.n_rows), m_masks(m_values.size()), m_held(std::size_t(m_slots), -1),
      m_columnValues(kernel.n_cols), m_columnMasks(kernel.n_cols), m_blockValues(kernel.n_cols),
      m_blockMasks(kernel.n_cols)
{
}

std::size_t FiniteWeightedMeans::split(long input)
{
    const std::size_t slot = std::size_t(input % m_slots);
    if (m_held[slot] == input)
        return slot;
    const std::size_t n = m_map.n_rows;
    const float *in = m_map.colptr(arma::uword(input));
    float *values = m_values.data() + slot * n;
    std::uint32_t *masks = m_masks.data() + slot * n;
    for (std::size_t r = 0; r < n; ++r) {
        const std::uint32_t bits = bitsOf(in[r]);
        const std::uint32_t finite = (bits & kExponent) != kExponent ? ~0u : 0u;
        values[r] = floatOf(bits & finite);
        masks[r] = finite;
    }
    m_held[slot] = input;
    return slot;
}

float FiniteWeightedMeans::single(long row, long b0, long b1) const
{
    const long nr = long(m_map.n_rows), kR = long(m_kernel.n_rows);
    const long hr = kR / 2;
    const long a0 = std::max(0L, hr - row), a1 = std::min(kR - 1, nr - 1 - row + hr);
    float sum = 0.0f, weight = 0.0f;
    for (long b = b0; b <= b1; ++b) {
        const float *values = m_columnValues[std::size_t(b)] + (row - hr);
        const std::uint32_t *masks = m_columnMasks[std::size_t(b)] + (row - hr);
        const float *k = m_kernel.colptr(arma::uword(b));
        for (long a = a0; a <= a1; ++a) {
            sum += k[a] * values[a];
            weight += floatOf(bitsOf(k[a]) & masks[a]);
        }
    }
    return weight != 0.0f || sum != 0.0f ? sum / weight : std::numeric_limits<float>::quiet_NaN();
}

void FiniteWeightedMeans::column(long col, long first, long last, float *out)
{
    const long nr = long(m_map.n_rows), nc = long(m_map.n_cols);
    const long kR = long(m_kernel.n_rows), kC = long(m_kernel.n_cols);
    const long hr = kR / 2, hc = kC / 2;
    // Kernel columns b whose input column col + b - hc lies in the map.
    const long b0 = std::max(0L, hc - col), b1 = std::min(kC - 1, nc - 1 - col + hc);
    for (long b = b0; b <= b1; ++b) {
        const std::size_t slot = split(col + b - hc);
        m_columnValues[std::size_t(b)] = m_values.data() + slot * std::size_t(nr);
        m_columnMasks[std::size_t(b)] = m_masks.data() + slot * std::size_t(nr);
    }

    // Rows whose whole window lies in the map take 32 outputs at a time in vector registers; a last block that
    // does not fit is moved up to end with them, recomputing some rows (each output is summed on its own, so they
    // come out the same).
    const long inner0 = std::max(first, hr), inner1 = std::min(last + 1, nr - hr);
    long i = first;
    for (; i < std::min(inner0, last + 1); ++i)
        out[i] = single(i, b0, b1);
    if (inner0 < inner1 && nr - 2 * hr >= kBlock) {
        for (; i < inner1; i += kBlock) {
            const long at = std::min(i, nr - hr - kBlock);
            for (long b = b0; b <= b1; ++b) {
                m_blockValues[std::size_t(b - b0)] = m_columnValues[std::size_t(b)] + (at - hr);
                m_blockMasks[std::size_t(b - b0)] = m_columnMasks[std::size_t(b)] + (at - hr);
            }
            meansOfBlock(m_blockValues.data(), m_blockMasks.data(), m_kernel.colptr(arma::uword(b0)), b1 - b0 + 1, kR,
                         out + at);
        }
        i = inner1;
    }
    for (; i <= last; ++i)
        out[i] = single(i, b0, b1);
}
