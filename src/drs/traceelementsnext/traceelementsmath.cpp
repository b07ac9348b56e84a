/*
 * Works out the element-wise formulas of the trace-elements reduction. Ratios and zeroed masks of
 * long columns go through blocks, which spreads them over threads; the other formulas run in one
 * piece. window gives those formulas a part of a column without copying it.
 */
#include "traceelementsmath.h"

#include "splines/parallelblocks.h"

#include <stdexcept>

namespace traceelements {

arma::vec semiQuantitative(const arma::vec &counts, double c, const arma::vec &sensitivity, const arma::vec &mask)
{
    arma::vec out = (counts * c) / sensitivity;
    out %= mask;
    return out;
}

namespace {

// Long columns are worked out in blocks on the thread pool; each point is computed as it would be in
// one piece.
constexpr arma::uword kBlock = arma::uword(1) << 16;
// From 262144 points on, a column is split into blocks of 65536; a shorter one is done in a single
// call.
constexpr arma::uword kParallel = arma::uword(1) << 18;

template <typename Body> void blocks(arma::uword n, Body body)
{
    if (n < kParallel) {
        // With n at 0, the unsigned n - 1 would wrap round.
        if (n > 0)
            body(0, n - 1);
        return;
    }
    // The end of a range is exclusive, while subvec includes its last index.
    parallelblocks::forRanges(n, kBlock, [&](std::size_t from, std::size_t to) { body(from, to - 1); });
}

} // namespace

arma::vec pointRatio(const arma::vec &numerator, const arma::vec &denominator)
{
    if (numerator.n_elem != denominator.n_elem)
        return numerator / denominator; // Armadillo's size error
    arma::vec out(numerator.n_elem, arma::fill::none);
    blocks(out.n_elem,
           [&](arma::uword a, arma::uword b) { out.subvec(a, b) = numerator.subvec(a, b) / denominator.subvec(a, b); });
    return out;
}

arma::vec zeroMasked(const arma::vec &mask)
{
    arma::vec out(mask.n_elem, arma::fill::none);
    blocks(out.n_elem, [&](arma::uword a, arma::uword b) { out.subvec(a, b) = 0.0 * mask.subvec(a, b); });
    return out;
}

arma::vec normalised(const arma::vec &sq, double value, const arma::vec &sum)
{
    return (sq * value) / sum;
}

arma::vec normalisedFromRatios(const arma::vec &counts, double f, double value, double cX, const arma::vec &sum)
{
    return (counts * (f * value) * cX) / sum;
}

const arma::vec window(const arma::vec &values, arma::uword first, arma::uword n)
{
    if (n == 0)
        return arma::vec();
    // Subtracting avoids an overflow of first + n. Of 10 values, first 8 with n 3 throws, since 3
    // > 2.
    if (first >= values.n_elem || n > values.n_elem - first)
        throw std::out_of_range("Selection points lie outside the index time.");
    return arma::vec(const_cast<double *>(values.memptr()) + first, n, false, true);
}

} // namespace traceelements
