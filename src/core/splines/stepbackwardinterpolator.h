#pragma once

#include "splines/interpolator.h"

// Each point's value held back to the previous point.
class MIRELO_CORE_EXPORT StepBackwardInterpolator : public Interpolator
{
public:
    StepBackwardInterpolator(const MireloArray &x, const MireloArray &y);

    double eval(double x) const override;
    MireloArray eval(const MireloArray &x) const override;
    QString typeAsString() const override;

private:
    MireloArray m_x;
    MireloArray m_y;
};
