#include "channels/columnbounds.h"
#include "helpers/notanumber.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MIRELO_BOUNDS_AVX2 1
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Smallest and largest value other than NaN in one pass, copying the values to out when Copy is set.
// The comparisons keep the running bound when a value is NaN or equal to it, as std::min and std::max do.
template <bool Copy> void minMaxSkippingNaN(const double *x, quint64 n, double &lo, double &hi, double *out)
{
    quint64 i = 0;
    double l = kInf, h = -kInf;
#ifdef __SSE2__
    const __m128d infV = _mm_set1_pd(kInf), negInfV = _mm_set1_pd(-kInf);
    __m128d lov[4] = {infV, infV, infV, infV}, hiv[4] = {negInfV, negInfV, negInfV, negInfV};
    for (; i + 8 <= n; i += 8) {
        for (int k = 0; k < 4; ++k) {
            const __m128d v = _mm_loadu_pd(x + i + 2 * quint64(k));
            if (Copy)
                _mm_storeu_pd(out + i + 2 * quint64(k), v);
            lov[k] = _mm_min_pd(v, lov[k]);
            hiv[k] = _mm_max_pd(v, hiv[k]);
        }
    }
    double lanes[2];
    _mm_storeu_pd(lanes, _mm_min_pd(_mm_min_pd(lov[0], lov[1]), _mm_min_pd(lov[2], lov[3])));
    l = std::min(lanes[0], lanes[1]);
    _mm_storeu_pd(lanes, _mm_max_pd(_mm_max_pd(hiv[0], hiv[1]), _mm_max_pd(hiv[2], hiv[3])));
    h = std::max(lanes[0], lanes[1]);
#endif
    for (; i < n; ++i) {
        const double v = x[i];
        if (Copy)
            out[i] = v;
        if (v < l)
            l = v;
        if (v > h)
            h = v;
    }
    lo = l;
    hi = h;
}

#ifdef MIRELO_BOUNDS_AVX2
// minMaxSkippingNaN on four lanes, for processors that have them.
template <bool Copy>
__attribute__((target("avx2"))) void minMaxSkippingNaNWide(const double *x, quint64 n, double &lo, double &hi,
                                                           double *out)
{
    quint64 i = 0;
    const __m256d infV = _mm256_set1_pd(kInf), negInfV = _mm256_set1_pd(-kInf);
    __m256d lov[4] = {infV, infV, infV, infV}, hiv[4] = {negInfV, negInfV, negInfV, negInfV};
    for (; i + 16 <= n; i += 16) {
        for (int k = 0; k < 4; ++k) {
            const __m256d v = _mm256_loadu_pd(x + i + 4 * quint64(k));
            if (Copy)
                _mm256_storeu_pd(out + i + 4 * quint64(k), v);
            lov[k] = _mm256_min_pd(v, lov[k]);
            hiv[k] = _mm256_max_pd(v, hiv[k]);
        }
    }
    double lanes[4];
    _mm256_storeu_pd(lanes, _mm256_min_pd(_mm256_min_pd(lov[0], lov[1]), _mm256_min_pd(lov[2], lov[3])));
    double l = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
    _mm256_storeu_pd(lanes, _mm256_max_pd(_mm256_max_pd(hiv[0], hiv[1]), _mm256_max_pd(hiv[2], hiv[3])));
    double h = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    for (; i < n; ++i) {
        const double v = x[i];
        if (Copy)
            out[i] = v;
        if (v < l)
            l = v;
        if (v > h)
            h = v;
    }
    lo = l;
    hi = h;
}

bool haveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

template <bool Copy> void minMaxSkippingNaNBest(const double *x, quint64 n, double &lo, double &hi, double *out)
{
#ifdef MIRELO_BOUNDS_AVX2
    if (haveAvx2())
        return minMaxSkippingNaNWide<Copy>(x, n, lo, hi, out);
#endif
    minMaxSkippingNaN<Copy>(x, n, lo, hi, out);
}

// The same passing over both infinities as well.
void minMaxOfFinite(const double *x, quint64 n, double &lo, double &hi)
{
    constexpr double largest = std::numeric_limits<double>::max();
    double l = kInf, h = -kInf;
    for (quint64 i = 0; i < n; ++i) {
        const double v = x[i];
        if (std::abs(v) <= largest) {
            if (v < l)
                l = v;
            if (v > h)
                h = v;
        }
    }
    lo = l;
    hi = h;
}

} // namespace

ColumnBounds::ColumnBounds(Kind kind) : m_kind(kind), m_low(kInf), m_high(-kInf) {}

ColumnBounds ColumnBounds::taken(Kind kind, quint64 count, double min, double max)
{
    ColumnBounds bounds(kind);
    bounds.m_count = count;
    // NaN bounds of values taken: data values none of which was finite, as the empty start has it.
    if (count > 0 && !std::isnan(min) && !std::isnan(max)) {
        bounds.m_low = min;
        bounds.m_high = max;
    }
    return bounds;
}

void ColumnBounds::add(const double *values, quint64 count, double *copyTo)
{
    if (count == 0)
        return;
    double low = kInf, high = -kInf;
    if (copyTo)
        minMaxSkippingNaNBest<true>(values, count, low, high, copyTo);
    else
        minMaxSkippingNaNBest<false>(values, count, low, high, nullptr);
    // Only an infinity can be an infinite bound: rare, so such a block is scanned again.
    if (finite() && (low == -kInf || high == kInf))
        minMaxOfFinite(values, count, low, high);
    // The first block keeps its result as it is, so one block gives exactly the one-pass bounds.
    m_low = m_count == 0 ? low : std::min(m_low, low);
    m_high = m_count == 0 ? high : std::max(m_high, high);
    m_count += count;
}

void ColumnBounds::add(const ColumnBounds &other)
{
    if (other.m_kind != m_kind)
        throw std::invalid_argument("ColumnBounds: bounds of another kind");
    if (other.m_count == 0)
        return;
    m_low = m_count == 0 ? other.m_low : std::min(m_low, other.m_low);
    m_high = m_count == 0 ? other.m_high : std::max(m_high, other.m_high);
    m_count += other.m_count;
}

bool ColumnBounds::finite() const
{
    return m_kind == DataValues;
}

double ColumnBounds::min() const
{
    if (m_count == 0 || (finite() && !(m_low <= m_high)))
        return kNaN;
    return m_low;
}

double ColumnBounds::max() const
{
    if (m_count == 0 || (finite() && !(m_low <= m_high)))
        return kNaN;
    return m_high;
}
