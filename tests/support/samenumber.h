// Equality of doubles in which NaN equals NaN, for tests that compare columns value by value.
#pragma once

#include <cmath>

inline bool same(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}
