/*
 * Declares an interpolator that takes no points and keeps no data of its own, hence the defaulted
 * constructor.
 */
#pragma once

#include "splines/interpolator.h"

// A curve without data: NaN everywhere.
class MIRELO_CORE_EXPORT NoDataInterpolator : public Interpolator
{
public:
    NoDataInterpolator() = default;

    double eval(double x) const override;
    MireloArray eval(const MireloArray &x) const override;
    QString typeAsString() const override;
};
