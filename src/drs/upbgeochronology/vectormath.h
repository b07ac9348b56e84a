// Logarithms and exponentials of whole stretches, four at a time through the C library's vector forms
// where the processor has AVX2, else one at a time. Each value is within one unit in the last place of
// std::log and std::exp; NaN stays NaN.
#pragma once

#include <cstddef>

namespace upb {
namespace vectormath {

// out[i] = log(x[i] + add), i < n; out may be x.
void logOf(const double *x, double add, double *out, std::size_t n);

// out[i] = exp(x[i] * rate), i < n; out may be x.
void expOf(const double *x, double rate, double *out, std::size_t n);

} // namespace vectormath
} // namespace upb
