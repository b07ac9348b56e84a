#pragma once

#include "splines/linearfitinterpolator.h"

// The straight line fitted with weights 1 / w^2, w being the standard deviation of each y.
// A fit that cannot be made gives a NaN line and a debug message; the constructor never throws.
class MIRELO_CORE_EXPORT WeightedLinearFitInterpolator : public LinearFitInterpolator
{
public:
    WeightedLinearFitInterpolator(const MireloArray &x, const MireloArray &y, const MireloArray &w);
};
