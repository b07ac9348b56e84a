#pragma once

#include "splines/interpolator.h"

// Akima's piecewise cubic through the points (Akima 1970), with a continuous first derivative.
// Beyond the last point the curve continues on its tangent there; a refused object gives NaN.
class MIRELO_CORE_EXPORT AkimaSplineInterpolator : public Interpolator
{
    Q_OBJECT

public:
    // Fewer than three points or a decreasing x refuse the object with a debug message;
    // y of another length than x throws std::logic_error.
    AkimaSplineInterpolator(const MireloArray &x, const MireloArray &y);

    Q_INVOKABLE double eval(double x) const override;
    Q_INVOKABLE MireloArray eval(const MireloArray &x) const override;
    Q_INVOKABLE QString typeAsString() const override;

    const MireloArray &slopes() const { return m_b; }

private:
    double piece(arma::uword i, double x) const;

    MireloArray m_x;
    MireloArray m_y;
    MireloArray m_b;
    MireloArray m_c;
    MireloArray m_d;
};
