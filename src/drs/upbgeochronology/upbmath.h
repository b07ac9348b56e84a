#pragma once

#include "channels/columnbounds.h"
#include "mireloarray.h"

#include <QString>

#include <functional>
#include <utility>

// The arithmetic of the U-Pb scheme on plain columns: no session, no channels.
namespace upb {

using Column = arma::vec;
// The count-rate column of an isotope key ("Pb206", "U238", ...).
using CountsOf = std::function<const Column &(const QString &key)>;

// The denominator of a raw ratio over `den` for the uranium mode (compared exactly), the cutoff of the
// two mixed modes and the natural 238U/235U.
Column denominator(const QString &den, const QString &mode, double cutoff, double u238u235, const CountsOf &counts);

// numerator ÷ denominator(den, mode, ...), without building the denominator.
Column rawRatio(const Column &numerator, const QString &den, const QString &mode, double cutoff, double u238u235,
                const CountsOf &counts);

// ln(ratio + 1) × 1e-6 ÷ lambda, in Ma.
Column ageOf(const Column &ratio, double lambda);

// A column and its data bounds, taken block by block while it was written.
struct Scanned
{
    Column values;
    ColumnBounds bounds{ColumnBounds::DataValues};
};

// A ratio column and its age column (ageOf), each with its bounds, made in one pass.
struct RatioAndAge
{
    Scanned ratio;
    Scanned age;
};

// rawRatio(...) and its age with decay constant lambda.
RatioAndAge rawRatioAndAge(const Column &numerator, const QString &den, const QString &mode, double cutoff,
                           double u238u235, const CountsOf &counts, double lambda);

// raw ÷ analyticFactor(fitFunction, p, beamSeconds) and its age.
RatioAndAge correctedAndAge(const Column &raw, int fitFunction, const double p[5], const Column &beamSeconds,
                            double lambda);

// driftCorrected(accepted, spline, values) and its age.
RatioAndAge driftCorrectedAndAge(double accepted, const Column &spline, const Column &values, double lambda);

// a ÷ b (quotient) and its age read off a table as interpolateScaled(t, y, ratio, scale) reads it.
RatioAndAge quotientAndTableAge(const Column &a, const Column &b, const Column &t, const Column &y, double scale);

// driftCorrected(accepted, spline, values) and its age read off a table as quotientAndTableAge reads it.
RatioAndAge driftCorrectedAndTableAge(double accepted, const Column &spline, const Column &values, const Column &t,
                                      const Column &y, double scale);

// The regular sequence first, first + step, ... up to last; empty when last < first or step is not > 0.
Column regularSequence(double first, double last, double step);

// A mean profile padded with NaN bins from 0 and up to maxBeamSeconds in steps of its median spacing.
// Throws std::runtime_error for fewer than two bins.
std::pair<Column, Column> extendProfile(const Column &time, const Column &data, double maxBeamSeconds);

// The down-hole factor F(x) of an analytic model normalised by its constant term; p holds param1..param5.
// fitFunction is a value of UPbGeochronology::FitFunction (0 to 3); anything else gives ones.
Column analyticFactor(int fitFunction, const double p[5], const Column &beamSeconds);

// Linear interpolation of (t, y), t ascending, at any x; NaN outside [t.front(), t.back()].
Column interpolate(const Column &t, const Column &y, const Column &x);

// The fitted curve at the beam seconds: linear between its finite points and, outside them, the value
// of the nearest end. Throws std::runtime_error when the curve has no finite point.
Column curveFactor(const Column &fitTime, const Column &fitData, const Column &beamSeconds);

// (accepted ÷ spline) × values, element by element.
Column driftCorrected(double accepted, const Column &spline, const Column &values);

// Pearson's correlation over the positions where both are finite; NaN when none is left.
double errorCorrelation(const Column &x, const Column &y, arma::uword *pairs = nullptr);

// (a × k) ÷ b, element by element, in blocks side by side; k = 1 gives a ÷ b.
Column quotient(const Column &a, const Column &b, double k = 1.0);

// k ÷ a, element by element.
Column reciprocal(const Column &a, double k = 1.0);

// Linear interpolation of (t, y) at x as interpolate() gives it, with NaN read as 0, times scale.
Column interpolateScaled(const Column &t, const Column &y, const Column &x, double scale);

// The radiogenic 207Pb/206Pb ratio of an age t in years.
double ratio76(double t, double lambda235, double lambda238, double u238u235);

} // namespace upb
