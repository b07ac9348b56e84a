/*
 * Gives the same index as std::upper_bound over a whole ascending table, but first narrows the
 * range with equal-width buckets whose upper bounds the constructor precomputes. The table is
 * borrowed, so it must outlive the object and stay unchanged. If a constructor check fails, the
 * buckets stay empty and upperBound() searches the whole table.
 */
#include "ascendingsearch.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr std::size_t kMostBuckets = 8192;
}

AscendingSearch::AscendingSearch(const double *table, std::size_t count) : m_table(table), m_count(count)
{
    if (count < 2 || !std::isfinite(table[0]))
        return;
    for (std::size_t i = 1; i < count; ++i)
        if (!std::isfinite(table[i]) || table[i] < table[i - 1])
            return;
    m_first = table[0];
    m_last = table[count - 1];
    // Equal ends would give a zero width to divide by.
    if (!(m_last > m_first))
        return;
    const std::size_t buckets = std::min(kMostBuckets, count);
    m_width = (m_last - m_first) / double(buckets);
    m_edges.resize(buckets);
    m_starts.resize(buckets);
    for (std::size_t b = 0; b < buckets; ++b) {
        m_edges[b] = b == 0 ? m_first : m_first + double(b) * m_width;
        m_starts[b] = std::size_t(std::upper_bound(table, table + count, m_edges[b]) - table);
    }
}

std::size_t AscendingSearch::upperBound(double x) const
{
    // The negated test also sends NaN to the full search.
    if (m_edges.empty() || !(x >= m_first && x <= m_last))
        return std::size_t(std::upper_bound(m_table, m_table + m_count, x) - m_table);
    const std::size_t buckets = m_edges.size();
    // With table 0, 1, 2, 4 the width is 1, so x = 4 gives 4, clamped to bucket 3.
    std::size_t b = std::min(buckets - 1, std::size_t((x - m_first) / m_width));
    // The rounded edges decide, not the division.
    while (b > 0 && x < m_edges[b])
        --b;
    while (b + 1 < buckets && x >= m_edges[b + 1])
        ++b;
    // m_edges[b] <= x < m_edges[b + 1]: the answer lies between their upper bounds.
    const std::size_t from = m_starts[b];
    const std::size_t to = b + 1 < buckets ? m_starts[b + 1] : m_count;
    return std::size_t(std::upper_bound(m_table + from, m_table + to, x) - m_table);
}
