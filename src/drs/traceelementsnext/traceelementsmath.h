#pragma once

#include "mireloarray.h"

// Per-point arithmetic of the trace-elements reduction. Vector lengths are checked by Armadillo:
// a mismatch throws its element-wise size error.
namespace traceelements {

// counts × c / sensitivity, then × mask.
arma::vec semiQuantitative(const arma::vec &counts, double c, const arma::vec &sensitivity, const arma::vec &mask);

// numerator ÷ denominator point by point (a ratio channel).
arma::vec pointRatio(const arma::vec &numerator, const arma::vec &denominator);

// 0 × mask point by point: a concentration channel where no selection lies.
arma::vec zeroMasked(const arma::vec &mask);

// sq × value ÷ sum: a channel normalised to its internal standard.
arma::vec normalised(const arma::vec &sq, double value, const arma::vec &sum);

// counts × (f × value) × cX ÷ sum: a channel normalised through its ratio splines.
arma::vec normalisedFromRatios(const arma::vec &counts, double f, double value, double cX, const arma::vec &sum);

// The values at first, first+1, ..., first+n-1 as a view on values' memory (no copy: read it while
// values lives and never write through it); throws when the range leaves the vector.
const arma::vec window(const arma::vec &values, arma::uword first, arma::uword n);

} // namespace traceelements
