#pragma once

#include <cstddef>
#include <vector>

// std::upper_bound over an ascending table, asked many times: each query searches only the stretch of
// the table between two precomputed bounds of its bucket. Gives what std::upper_bound gives for every
// query; a table that is not finite and ascending is searched whole.
class AscendingSearch
{
public:
    // The table must outlive the object.
    AscendingSearch(const double *table, std::size_t count);

    // The index of the first entry greater than x (count when none is).
    std::size_t upperBound(double x) const;

private:
    const double *m_table;
    std::size_t m_count;
    double m_first = 0.0;
    double m_last = 0.0;
    double m_width = 0.0;
    // Bucket b holds the queries from m_edges[b] up to, not including, m_edges[b + 1]; m_starts[b] is
    // the upper bound of m_edges[b].
    std::vector<double> m_edges;
    std::vector<std::size_t> m_starts;
};
