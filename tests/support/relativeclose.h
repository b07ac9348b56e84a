// Whether a value lies within a relative tolerance of the expected one.
#pragma once

#include <cmath>

inline bool close(double actual, double expected, double rel = 1e-6)
{
    return std::fabs(actual - expected) <= rel * std::fabs(expected);
}
