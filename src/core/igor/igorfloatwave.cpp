/*
 * Holds 32-bit values in a vector and widens them to double when they are read by index; access
 * outside the values held throws.
 */
#include "igorfloatwave.h"

#include <cstring>
#include <stdexcept>

IgorFloatWave::IgorFloatWave() : IgorNumericWave(Float) {}

void IgorFloatWave::setDataFromMemory(void *block, long long points)
{
    // Negative counts leave the wave empty. The copy below reads points * 4 bytes from block, so
    // the caller must have checked that many.
    m_values.assign(static_cast<size_t>(std::max(points, 0LL)), float(0));
    if (!m_values.empty())
        std::memcpy(m_values.data(), block, m_values.size() * sizeof(float));
}

double IgorFloatWave::at(int i, int j, int k) const
{
    const long long index = linearIndex(i, j, k, valueCount());
    if (index < 0)
        throw std::out_of_range("IgorFloatWave::at: index outside the wave");
    return double(m_values[size_t(index)]);
}

double IgorFloatWave::at(int i, int j) const
{
    return at(i, j, 0);
}

double IgorFloatWave::at(int i) const
{
    return at(i, 0, 0);
}
