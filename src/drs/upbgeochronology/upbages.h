#pragma once

#include "results/result.h"

#include <QVector>

#include <functional>
#include <vector>

// Ages of ratios and results derived from other results, with uncertainties carried through.
namespace upb {

// ln(1 + ratio) / lambda, in Ma.
double ratioAge(double ratio, double lambda);

// The age in years whose radiogenic 207Pb/206Pb is r76 (between 1 year and 5 Ga; NaN outside).
double age76(double r76, double lambda235, double lambda238, double u238u235);

// d(207Pb/206Pb)/dt of the radiogenic ratio at t years.
double ratio76Slope(double t, double lambda235, double lambda238, double u238u235);

// The result g(x) of the source results' values x: its two standard errors (and propagated ones) from
// numerical partial derivatives, the sources taken as independent; points counted as the first source's.
Result derived(const QVector<Result> &sources, const std::function<double(const std::vector<double> &)> &g);

} // namespace upb
