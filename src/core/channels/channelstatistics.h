#pragma once

#include "mireloarray.h"
#include "mirelocore.h"

#include <cstddef>

// Numerical kernels of the channel statistics, over plain runs of finite values.
namespace ChannelStatistics {

// The finite values of a column, in order.
MIRELO_CORE_EXPORT arma::vec finite(const arma::vec &values);

// Centre, uncertainty, rejected count and sum of n finite values with a method from 0 to 8 (the band
// of the rejecting methods applies once the spread reaches ten double epsilons). n is at least 1.
struct MIRELO_CORE_EXPORT Summary
{
    double value;
    double uncertainty;
    int outliers;
    double sum;
};
MIRELO_CORE_EXPORT Summary summarise(const double *x, size_t n, int method);

// The centre of n finite values as a selection mean: mean and median methods apply their band only
// when the spread is a normal number, the median band being inclusive; the geometric methods give
// what summarise gives. noneKept tells a band that rejected everything (the result is then NaN).
// Armadillo's errors for an empty run propagate.
MIRELO_CORE_EXPORT double selectionCentre(const double *x, size_t n, int method, bool &noneKept, double &centre,
                                          double &spread);

} // namespace ChannelStatistics
