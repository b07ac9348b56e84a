#pragma once

#include "mireloarray.h"

#include <optional>
#include <utility>
#include <vector>

// The finite values of a map (neither NaN nor infinite), in storage order, as the display limits
// read them: their count and extremes, their mean and standard deviation in single precision, and
// the values at chosen ranks of their ascending order, found by partial selection instead of a sort.
// Reads the matrix in place; only the ranks need a copy. The matrix must outlive the sample.
class FiniteSample
{
public:
    explicit FiniteSample(const arma::fmat &matrix);

    arma::uword size() const { return m_size; }
    float min() const { return m_min; }
    float max() const { return m_max; }
    // The plain single-precision sum over the size; a running mean when that sum overflows.
    float mean() const;
    // The sample standard deviation about the mean (divisor size - 1); 0 below two values.
    float sd() const;

    // Makes value() answer for these ranks (0 is the smallest; each below size()).
    void selectRanks(std::vector<arma::uword> ranks);
    // The value a full ascending sort puts at rank, which selectRanks must have named.
    float value(arma::uword rank) const;

private:
    const arma::fmat &m_matrix;
    arma::uword m_size = 0;
    float m_min = 0.0f;
    float m_max = 0.0f;
    mutable std::optional<float> m_mean;
    mutable std::optional<float> m_sd;
    // (rank, value), ascending by rank.
    std::vector<std::pair<arma::uword, float>> m_ranked;
};
