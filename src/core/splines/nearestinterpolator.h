#pragma once

#include "splines/interpolator.h"

// The value of the nearest point; the end values outside the points.
class MIRELO_CORE_EXPORT NearestInterpolator : public Interpolator
{
public:
    NearestInterpolator(const MireloArray &x, const MireloArray &y);

    double eval(double x) const override;
    MireloArray eval(const MireloArray &x) const override;
    QString typeAsString() const override;

private:
    MireloArray m_x;
    MireloArray m_y;
};
