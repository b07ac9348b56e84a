// Base of the waves holding floating-point values.
#pragma once

#include "igorwave.h"
#include "mireloarray.h"

class MIRELO_CORE_EXPORT IgorNumericWave : public IgorWave
{
public:
    enum WaveType { Float = 0, Double = 1 };

    explicit IgorNumericWave(WaveType type);

    WaveType type() const { return waveType; }

    // Values by one, two or three indices (column-major); std::out_of_range outside the values held.
    virtual double at(int i, int j, int k) const = 0;
    virtual double at(int i, int j) const = 0;
    virtual double at(int i) const = 0;
    virtual void *data() = 0;
    virtual const void *data() const = 0;
    // Number of values held (numPoints of the last setDataFromMemory).
    virtual long long valueCount() const = 0;

    void print(std::ostream &stream) const override;

protected:
    WaveType waveType;
};

// The wave's numPoints values as doubles; throws std::runtime_error when they are not all held.
MIRELO_CORE_EXPORT MireloArray numericWaveToArray(const IgorNumericWave &wave);
