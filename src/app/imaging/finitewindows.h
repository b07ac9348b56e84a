#pragma once

#include "mireloarray.h"

// A matrix kept as its values, with the non-finite ones as 0, beside its finite weights (1 for a finite value, 0 for
// NaN and infinities). Read-only after construction: any number of threads may read one object at once.
class FiniteWindows
{
public:
    explicit FiniteWindows(const arma::fmat &source);

    long rows() const { return long(m_values.n_rows); }
    long cols() const { return long(m_values.n_cols); }
    bool finite(long r, long c) const { return m_finite[arma::uword(r + c * rows())] != 0.0f; }
    float value(long r, long c) const { return m_values[arma::uword(r + c * rows())]; }

private:
    arma::fmat m_values;
    arma::fmat m_finite;
};
