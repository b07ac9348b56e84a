#pragma once

#include "splines/interpolator.h"

struct SmoothingSplineState;

// Weighted cubic smoothing spline through (x, y) with standard deviations w. The factor p in [0, 1]
// runs from the natural interpolating spline (0) to the weighted least-squares line (1); p < 0 or NaN
// chooses it by minimising the estimated true mean square error. Outside the knots the curve is
// straight. A fit that fails is logged and evaluates to NaN everywhere.
class MIRELO_CORE_EXPORT NewSplineInterpolator : public Interpolator
{
    Q_OBJECT

public:
    NewSplineInterpolator(const MireloArray &x, const MireloArray &y, const MireloArray &w, double p);
    ~NewSplineInterpolator() override;

    Q_INVOKABLE double eval(double x) const override;
    Q_INVOKABLE MireloArray eval(const MireloArray &x) const override;
    Q_INVOKABLE double smoothingFactor() const;
    Q_INVOKABLE int paramCount() const override;
    Q_INVOKABLE std::vector<double> paramVector() const override;
    Q_INVOKABLE QString typeAsString() const override;

private:
    double interior(int i, double x) const;
    // The m queries at q into o, given the outer slopes.
    void evalRange(const double *q, double *o, arma::uword m, double lower, double upper) const;
    double lowerSlope() const;
    double upperSlope() const;

    SmoothingSplineState *m_state;
};
