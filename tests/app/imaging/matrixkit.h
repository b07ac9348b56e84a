// Small float maps for the imaging tests: a NaN and a matrix written row by row.
#pragma once

#include "mireloarray.h"

#include <initializer_list>
#include <limits>

inline const float qnan = std::numeric_limits<float>::quiet_NaN();

inline arma::fmat mat(std::initializer_list<std::initializer_list<float>> rows)
{
    return arma::fmat(rows);
}
