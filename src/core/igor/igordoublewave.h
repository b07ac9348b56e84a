// A wave of 64-bit floating-point values.
#pragma once

#include "igornumericwave.h"

#include <vector>

class MIRELO_CORE_EXPORT IgorDoubleWave : public IgorNumericWave
{
public:
    IgorDoubleWave();

    // Copies points values of 64-bit from block.
    void setDataFromMemory(void *block, long long points) override;

    double at(int i, int j, int k) const override;
    double at(int i, int j) const override;
    double at(int i) const override;
    void *data() override { return m_values.data(); }
    const void *data() const override { return m_values.data(); }
    long long valueCount() const override { return static_cast<long long>(m_values.size()); }

private:
    std::vector<double> m_values;
};
