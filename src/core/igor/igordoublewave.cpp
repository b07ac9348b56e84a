/*
 * Holds 64-bit values in a vector and serves them through bounds-checked index access; the two
 * shorter forms of at pass zeros for the indices they lack.
 */
#include "igordoublewave.h"

#include <cstring>
#include <stdexcept>

IgorDoubleWave::IgorDoubleWave() : IgorNumericWave(Double) {}

void IgorDoubleWave::setDataFromMemory(void *block, long long points)
{
    // A negative count gives an empty wave; otherwise block must hold points * 8 readable bytes,
    // which readWave checks beforehand.
    m_values.assign(static_cast<size_t>(std::max(points, 0LL)), double(0));
    if (!m_values.empty())
        std::memcpy(m_values.data(), block, m_values.size() * sizeof(double));
}

double IgorDoubleWave::at(int i, int j, int k) const
{
    const long long index = linearIndex(i, j, k, valueCount());
    if (index < 0)
        throw std::out_of_range("IgorDoubleWave::at: index outside the wave");
    return double(m_values[size_t(index)]);
}

double IgorDoubleWave::at(int i, int j) const
{
    return at(i, j, 0);
}

double IgorDoubleWave::at(int i) const
{
    return at(i, 0, 0);
}
