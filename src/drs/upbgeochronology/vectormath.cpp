#include "vectormath.h"

#include <cmath>
#include <limits>

#if defined(MIRELO_HAVE_LIBMVEC)
#include <immintrin.h>

// The C library's four-lane AVX2 forms of log and exp (libmvec).
extern "C" __m256d _ZGVdN4v_log(__m256d);
extern "C" __m256d _ZGVdN4v_exp(__m256d);
#endif

namespace upb {
namespace vectormath {

namespace {

#if defined(MIRELO_HAVE_LIBMVEC)
bool hasAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

// The whole groups of four; returns how many values were done. A group with a value outside the
// ordinary range (NaN, infinite, not positive for log, near overflow for exp) goes one at a time: the
// vector forms are slow there, and the scalar ones give the very special values std::log and std::exp give.
__attribute__((target("avx2"))) std::size_t logOfFours(const double *x, double add, double *out, std::size_t n)
{
    const __m256d a = _mm256_set1_pd(add);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d huge = _mm256_set1_pd(std::numeric_limits<double>::max());
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d v = _mm256_add_pd(_mm256_loadu_pd(x + i), a);
        const __m256d ordinary = _mm256_and_pd(_mm256_cmp_pd(v, zero, _CMP_GT_OQ), _mm256_cmp_pd(v, huge, _CMP_LE_OQ));
        if (_mm256_movemask_pd(ordinary) == 0xF) {
            _mm256_storeu_pd(out + i, _ZGVdN4v_log(v));
        } else {
            for (std::size_t k = i; k < i + 4; ++k)
                out[k] = std::log(x[k] + add);
        }
    }
    return i;
}

__attribute__((target("avx2"))) std::size_t expOfFours(const double *x, double rate, double *out, std::size_t n)
{
    const __m256d r = _mm256_set1_pd(rate);
    const __m256d low = _mm256_set1_pd(-700.0);
    const __m256d high = _mm256_set1_pd(700.0);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d v = _mm256_mul_pd(_mm256_loadu_pd(x + i), r);
        const __m256d ordinary = _mm256_and_pd(_mm256_cmp_pd(v, low, _CMP_GE_OQ), _mm256_cmp_pd(v, high, _CMP_LE_OQ));
        if (_mm256_movemask_pd(ordinary) == 0xF) {
            _mm256_storeu_pd(out + i, _ZGVdN4v_exp(v));
        } else {
            for (std::size_t k = i; k < i + 4; ++k)
                out[k] = std::exp(x[k] * rate);
        }
    }
    return i;
}
#endif

} // namespace

void logOf(const double *x, double add, double *out, std::size_t n)
{
    std::size_t i = 0;
#if defined(MIRELO_HAVE_LIBMVEC)
    if (hasAvx2())
        i = logOfFours(x, add, out, n);
#endif
    for (; i < n; ++i)
        out[i] = std::log(x[i] + add);
}

void expOf(const double *x, double rate, double *out, std::size_t n)
{
    std::size_t i = 0;
#if defined(MIRELO_HAVE_LIBMVEC)
    if (hasAvx2())
        i = expOfFours(x, rate, out, n);
#endif
    for (; i < n; ++i)
        out[i] = std::exp(x[i] * rate);
}

} // namespace vectormath
} // namespace upb
