#pragma once

#include "mireloarray.h"

#include <cstdint>
#include <vector>

// Weighted means over the windows of a map that count only its finite values: for an element, the sum of w v over the
// sum of w, where v runs over the finite values of the window of the kernel's (odd) size centred on it, cut at the
// borders, and w is the kernel element lined up with v (the kernel is not flipped). Both sums in float, each adding
// its terms in the window's column-major order; NaN where both are 0. One object serves one thread and ascending
// columns: it keeps the map's last kernel-width columns split into values (non-finite ones as 0) and finite masks.
class FiniteWeightedMeans
{
public:
    FiniteWeightedMeans(const arma::fmat &map, const arma::fmat &kernel);

    // out[first] .. out[last] = the weighted means of rows first .. last of column col. out holds the whole column:
    // other rows may be written too.
    void column(long col, long first, long last, float *out);

private:
    // The slot that holds map column input, split into it if it is not there yet.
    std::size_t split(long input);
    float single(long row, long b0, long b1) const;

    const arma::fmat &m_map;
    const arma::fmat &m_kernel;
    long m_slots;
    std::vector<float> m_values;
    std::vector<std::uint32_t> m_masks;
    // The map column each slot holds, -1 for none.
    std::vector<long> m_held;
    // Per kernel column, the split input column it lines up with for the column being computed.
    std::vector<const float *> m_columnValues;
    std::vector<const std::uint32_t *> m_columnMasks;
    // The same from kernel column b0 on, at the first row of a block.
    std::vector<const float *> m_blockValues;
    std::vector<const std::uint32_t *> m_blockMasks;
};
