#pragma once

#include "mireloarray.h"

#include <vector>

namespace upb {

// The residual sum of squares of a down-hole model's linear least-squares fit at given decay rates,
// for the many rates a search tries on one profile. The model's columns (a constant, x for model 2,
// then one or two exponentials) are orthogonalised in order with y carried along (modified
// Gram-Schmidt, as stable for least squares as a dense QR solve); the fixed columns are done once. A
// system whose triangular factor has a 1-norm reciprocal condition below machine epsilon is refused
// (infinity), as the dense solve refuses it.
class RateSearch
{
public:
    // model 1: constant and e^(-k1 x); 2: constant, x and e^(-k1 x); 3: constant, e^(-k1 x), e^(-k2 x).
    RateSearch(int model, const MireloArray &x, const MireloArray &y);

    // k2 is read by model 3 only.
    double rss(double k1, double k2 = 0.0);

    // Prepares the exponential columns of these rates once, for a grid that uses each many times.
    void keep(const std::vector<double> &rates);

private:
    // An exponential column orthogonalised against the fixed columns: unit vector q, its factor
    // entries r (against the fixed columns, then its own norm), and y with q taken out where asked.
    struct Prepared
    {
        double rate = 0.0;
        std::vector<double> q;
        std::vector<double> r;
        std::vector<double> y;
        bool ok = false;
    };

    // withY: also y with the column taken out (a column used first).
    void prepare(double rate, Prepared &out, bool withY) const;
    const Prepared &prepared(double rate, Prepared &scratch, bool withY) const;

    int m_model;
    std::size_t m_n;
    const double *m_x;
    std::vector<double> m_fixedR; // the factor's fixed block, column-major, m_fixed × m_fixed
    std::size_t m_fixed;          // fixed columns: 1, or 2 with x
    std::vector<double> m_xq;     // x orthogonalised and normed (model 2)
    std::vector<double> m_y;      // y with the fixed columns taken out
    std::vector<Prepared> m_kept;
    Prepared m_first, m_second;
    std::vector<double> m_column;
};

} // namespace upb
