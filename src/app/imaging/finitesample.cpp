#include "finitesample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

// The count and extremes of finite values, four lanes at a time in vector registers (the compiler's
// vector extension): a map's NaN cells fall in no pattern a branch could predict. A value that is
// not finite stands in each lane as the infinity that moves neither extreme.
class Extremes
{
public:
    static constexpr arma::uword width = 4;

    void add(const float *four)
    {
        Floats v;
        std::memcpy(&v, four, sizeof v);
        const Ints finite = Floats(Ints(v) & magnitude) <= largest;
        m_count -= finite; // a true lane is -1
        const Floats low = finite ? v : infinite, high = finite ? v : -infinite;
        m_lo = low < m_lo ? low : m_lo;
        m_hi = high > m_hi ? high : m_hi;
    }
    arma::uword takeCount()
    {
        arma::uword n = 0;
        for (arma::uword l = 0; l < width; ++l)
            n += arma::uword(m_count[l]);
        m_count = Ints{};
        return n;
    }
    float lowest() const
    {
        float lo = m_lo[0];
        for (arma::uword l = 1; l < width; ++l)
            lo = m_lo[l] < lo ? m_lo[l] : lo;
        return lo;
    }
    float highest() const
    {
        float hi = m_hi[0];
        for (arma::uword l = 1; l < width; ++l)
            hi = m_hi[l] > hi ? m_hi[l] : hi;
        return hi;
    }

private:
    typedef float Floats __attribute__((vector_size(16)));
    typedef std::int32_t Ints __attribute__((vector_size(16)));
    static constexpr float inf = std::numeric_limits<float>::infinity();
    static constexpr float max = std::numeric_limits<float>::max();
    static constexpr Floats infinite = {inf, inf, inf, inf};
    static constexpr Floats largest = {max, max, max, max};
    static constexpr Ints magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};

    Floats m_lo = infinite;
    Floats m_hi = -infinite;
    Ints m_count = {};
};

} // namespace

FiniteSample::FiniteSample(const arma::fmat &matrix) : m_matrix(matrix)
{
    const float *values = matrix.memptr();
    const arma::uword total = matrix.n_elem;
    Extremes lanes;
    arma::uword k = 0;
    // Blocks short enough for the lanes' 32-bit counts.
    for (const arma::uword block = arma::uword(1) << 30; total - k >= Extremes::width;) {
        const arma::uword end = k + std::min(block, (total - k) / Extremes::width * Extremes::width);
        for (; k < end; k += Extremes::width)
            lanes.add(values + k);
        m_size += lanes.takeCount();
    }
    float lo = lanes.lowest(), hi = lanes.highest();
    for (; k < total; ++k)
        if (std::isfinite(values[k])) {
            ++m_size;
            lo = values[k] < lo ? values[k] : lo;
            hi = values[k] > hi ? values[k] : hi;
        }
    if (m_size == 0)
        return;
    // Lanes cannot tell -0 from 0 by order; a pass in order keeps the first of the two.
    m_min = lo == 0.0f ? *std::find(values, values + total, 0.0f) : lo;
    m_max = hi == 0.0f ? *std::find(values, values + total, 0.0f) : hi;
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
