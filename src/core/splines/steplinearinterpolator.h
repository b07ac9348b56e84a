#pragma once

#include "splines/interpolator.h"

// Straight lines between the points; the end values outside the points.
class MIRELO_CORE_EXPORT StepLinearInterpolator : public Interpolator
{
public:
    StepLinearInterpolator(const MireloArray &x, const MireloArray &y);

    double eval(double x) const override;
    MireloArray eval(const MireloArray &x) const override;
    QString typeAsString() const override;

private:
    MireloArray m_x;
    MireloArray m_y;
};
