#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Whether all n values are finite. One pass without an early exit, on the bits: an exponent of all
// ones (infinity or NaN) carries into the sign bit when one is added to it.
inline bool allFinite(const double *x, std::size_t n)
{
    constexpr std::uint64_t exponent = 0x7ff0000000000000ull;
    constexpr std::uint64_t lowestExponentBit = std::uint64_t(1) << 52;
    std::uint64_t carried = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, x + i, sizeof bits);
        carried |= (bits & exponent) + lowestExponentBit;
    }
    return (carried >> 63) == 0;
}
