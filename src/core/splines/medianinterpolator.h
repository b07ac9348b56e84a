#pragma once

#include "splines/interpolator.h"

// The median of y everywhere.
class MIRELO_CORE_EXPORT MedianInterpolator : public Interpolator
{
public:
    // x is not read.
    MedianInterpolator(const MireloArray &x, const MireloArray &y);

    double eval(double x) const override;
    MireloArray eval(const MireloArray &x) const override;
    QString typeAsString() const override;

private:
    double m_value;
};
