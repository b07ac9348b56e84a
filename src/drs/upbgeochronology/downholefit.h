#pragma once

#include "mireloarray.h"

#include <QString>

#include <vector>

// Least-squares fits of the analytic down-hole models (FitFunction 0 to 3) by variable projection:
// for given decay rates the model is linear in its other parameters, so only the rates are searched,
// inside bounds set by the profile's span and spacing.
namespace upb {

struct ModelFit
{
    int model = 0;
    std::vector<double> params; // in the model's parameter order
    double rss = 0.0;           // sum of squared residuals
    bool rateAtBound = false;   // a decay rate ended on the edge of its search range
    bool ok = false;
};

ModelFit fitModel(int model, const MireloArray &x, const MireloArray &y);

// Why a fit is degenerate (a rate at a bound, equal rates, no better than a line by an F test at 95 %),
// or an empty text for a fit that holds.
QString degeneracy(const ModelFit &fit, const MireloArray &x, const MireloArray &y);

// The models an automatic fit tries, the chosen one first, then exponential with linear, exponential,
// double exponential and linear; the linear fit is never rejected.
std::vector<int> fallbackOrder(int chosen);

// The model's values at x.
MireloArray evaluateModel(int model, const std::vector<double> &params, const MireloArray &x);

} // namespace upb
