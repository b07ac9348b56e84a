#include "finitesample.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Places at each of the ascending ranks [first, last) of the block [begin, end) the value a full
// sort of the block would put there. The block holds exactly its ranks' values, so every part
// split off by one selection does too.
void select(float *begin, float *end, float *base, const arma::uword *first, const arma::uword *last)
{
    if (first == last)
        return;
    const arma::uword *middle = first + (last - first) / 2;
    float *nth = base + *middle;
    std::nth_element(begin, nth, end);
    select(begin, nth, base, first, middle);
    select(nth + 1, end, base, middle + 1, last);
}

} // namespace

FiniteSample::FiniteSample(const arma::fmat &matrix) : m_matrix(matrix)
{
    for (const float v : matrix) {
        if (!std::isfinite(v))
            continue;
        if (m_size == 0 || v < m_min)
            m_min = v;
        if (m_size == 0 || v > m_max)
            m_max = v;
        ++m_size;
    }
}

float FiniteSample::mean() const
{
    if (m_mean)
        return *m_mean;
    float sum = 0.0f;
    for (const float v : m_matrix)
        if (std::isfinite(v))
            sum += v;
    if (std::isfinite(sum)) {
        m_mean = sum / float(m_size);
        return *m_mean;
    }
    float mean = 0.0f;
    arma::uword i = 0;
    for (const float v : m_matrix)
        if (std::isfinite(v))
            mean += (v - mean) / float(++i);
    m_mean = mean;
    return mean;
}

float FiniteSample::sd() const
{
    if (m_sd)
        return *m_sd;
    m_sd = 0.0f;
    if (m_size < 2)
        return 0.0f;
    const float mean = this->mean();
    float sum = 0.0f;
    for (const float v : m_matrix)
        if (std::isfinite(v))
            sum += (v - mean) * (v - mean);
    m_sd = std::sqrt(sum / float(m_size - 1));
    return *m_sd;
}

void FiniteSample::selectRanks(std::vector<arma::uword> ranks)
{
    std::sort(ranks.begin(), ranks.end());
    ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
    m_ranked.clear();
    if (ranks.empty())
        return;
    if (ranks.back() >= m_size)
        throw std::out_of_range("FiniteSample: rank beyond the sample");
    std::vector<float> values;
    values.reserve(m_size);
    for (const float v : m_matrix)
        if (std::isfinite(v))
            values.push_back(v);
    select(values.data(), values.data() + values.size(), values.data(), ranks.data(), ranks.data() + ranks.size());
    m_ranked.reserve(ranks.size());
    for (const arma::uword rank : ranks)
        m_ranked.emplace_back(rank, values[rank]);
}

float FiniteSample::value(arma::uword rank) const
{
    const auto it =
        std::lower_bound(m_ranked.cbegin(), m_ranked.cend(), rank,
                         [](const std::pair<arma::uword, float> &entry, arma::uword r) { return entry.first < r; });
    if (it == m_ranked.cend() || it->first != rank)
        throw std::logic_error("FiniteSample: rank not selected");
    return it->second;
}
