#pragma once

#include "splines/interpolator.h"

// Between two points the mean of their values.
class MIRELO_CORE_EXPORT StepAverageInterpolator : public Interpolator
{
public:
    StepAverageInterpolator(const MireloArray &x, const MireloArray &y);

    double eval(double x) const override;
    MireloArray eval(const MireloArray &x) const override;
    QString typeAsString() const override;

private:
    MireloArray m_x;
    MireloArray m_y;
};
