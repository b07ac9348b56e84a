#pragma once

#include "splines/interpolator.h"

// Linear interpolation through the running medians of y over a window of w points on each side.
// A single value outside the points is NaN; a column continues the ends on straight lines.
class MIRELO_CORE_EXPORT RunningMedianInterpolator : public Interpolator
{
public:
    // Throws std::invalid_argument for a negative window.
    RunningMedianInterpolator(const MireloArray &x, const MireloArray &y, int window);

    double eval(double x) const override;
    MireloArray eval(const MireloArray &x) const override;
    int paramCount() const override;
    std::vector<double> paramVector() const override;
    QString typeAsString() const override;

private:
    MireloArray m_x;
    MireloArray m_smoothed;
    MireloArray m_y;
    int m_window;
};
