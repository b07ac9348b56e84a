#pragma once

#include "splines/interpolator.h"

// The least-squares straight line y = slope * x + intercept through all points.
class MIRELO_CORE_EXPORT LinearFitInterpolator : public Interpolator
{
public:
    LinearFitInterpolator();
    // Throws std::logic_error for an empty y or x and y of different lengths.
    LinearFitInterpolator(const MireloArray &x, const MireloArray &y);

    double slope() const { return m_slope; }
    double intercept() const { return m_intercept; }

    double eval(double x) const override;
    MireloArray eval(const MireloArray &x) const override;
    int paramCount() const override;
    std::vector<double> paramVector() const override;
    QString typeAsString() const override;

protected:
    double m_slope = 0.0;
    double m_intercept = 0.0;
};
