// A wave of a packed experiment: numbers or texts along up to four dimensions.
#pragma once

#include "mirelocore.h"

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class MIRELO_CORE_EXPORT IgorWave
{
public:
    IgorWave() = default;
    IgorWave(const IgorWave &) = default;
    IgorWave(IgorWave &&) = default;
    IgorWave &operator=(const IgorWave &) = default;
    IgorWave &operator=(IgorWave &&) = default;
    virtual ~IgorWave();

    // Takes the values from a block holding the wave data of a record, given the number of points.
    virtual void setDataFromMemory(void *block, long long points) = 0;
    virtual void print(std::ostream &stream) const = 0;

    int64_t numPoints = 0;
    std::array<int32_t, 4> dimensions{{0, 0, 0, 0}};
    std::array<std::vector<std::string>, 4> labels;

protected:
    // Storage position of (i, j, k), the first index running fastest; -1 when it lies outside size.
    long long linearIndex(long long i, long long j, long long k, long long size) const;
};

MIRELO_CORE_EXPORT std::ostream &operator<<(std::ostream &stream, const IgorWave &wave);
