/*
 * Maps up to three indices to a storage position and streams a wave through its virtual print.
 */
#include "igorwave.h"

IgorWave::~IgorWave() = default;

long long IgorWave::linearIndex(long long i, long long j, long long k, long long size) const
{
    // With dimensions 3 and 4, (2, 1, 0) gives 2 + 1 * 3 = 5. The resulting position is what gets
    // checked, so a single index can run through a whole matrix.
    const long long index = i + (j + k * dimensions[1]) * dimensions[0];
    return (index >= 0 && index < size) ? index : -1;
}

std::ostream &operator<<(std::ostream &stream, const IgorWave &wave)
{
    wave.print(stream);
    return stream;
}
