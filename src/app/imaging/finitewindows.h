#pragma once

#include "mireloarray.h"

#include <vector>

// A matrix kept as its values, with the non-finite ones as 0, beside its finite weights (1 for a finite value, 0 for
// NaN and infinities), so that sums over windows run down contiguous columns without a test. Read-only after
// construction: any number of threads may read one object at once.
class FiniteWindows
{
public:
    explicit FiniteWindows(const arma::fmat &source);

    long rows() const { return long(m_values.n_rows); }
    long cols() const { return long(m_values.n_cols); }
    bool finite(long r, long c) const { return m_finite[arma::uword(r + c * rows())] != 0.0f; }
    float value(long r, long c) const { return m_values[arma::uword(r + c * rows())]; }

    // out[first] .. out[last] = the weighted means of rows first .. last of column col: the sum of w v over the sum of
    // w, where v runs over the finite values of the window of the kernel's (odd) size centred on the element, cut at
    // the borders, and w is the kernel element lined up with v (0 leaves its value out). Both sums in float, in the
    // window's column-major order; NaN where both are 0. scratch is the caller's, reused between calls.
    void weightedMeans(const arma::fmat &kernel, long col, long first, long last, std::vector<float> &scratch,
                       float *out) const;

private:
    arma::fmat m_values;
    arma::fmat m_finite;
};
