#pragma once

#include "mireloarray.h"
#include "mirelocore.h"

#include <QObject>
#include <QString>

#include <vector>

// A one-dimensional curve y(x), fitted once in the constructor and then only evaluated.
// x is ascending and y has as many elements as x; a column evaluates element by element.
class MIRELO_CORE_EXPORT Interpolator : public QObject
{
    Q_OBJECT

public:
    enum InterpolatorType : int {
        NoData = 1,
        MeanMean = 2,
        MeanMedian = 3,
        LinearFit = 4,
        WeightedLinearFit = 5,
        StepLinear = 6,
        StepForward = 7,
        StepBackward = 8,
        StepAverage = 9,
        Nearest = 10,
        Akima = 11,
        Spline_NoSmoothing = 12,
        Spline_Smooth1 = 13,
        Spline_Smooth2 = 14,
        Spline_Smooth3 = 15,
        Spline_Smooth4 = 16,
        Spline_Smooth5 = 17,
        Spline_Smooth6 = 18,
        Spline_Smooth7 = 19,
        Spline_Smooth8 = 20,
        Spline_Smooth9 = 21,
        Spline_Smooth10 = 22,
        Spline_AutoSmooth = 23
    };
    Q_ENUM(InterpolatorType)

    Interpolator();

    Q_INVOKABLE virtual double eval(double x) const = 0;
    Q_INVOKABLE virtual MireloArray eval(const MireloArray &x) const = 0;
    Q_INVOKABLE virtual int paramCount() const;
    Q_INVOKABLE virtual std::vector<double> paramVector() const;

    // A new interpolator of the kind the type selects; the caller owns it.
    // Throws std::runtime_error for a number outside the enumeration.
    Q_INVOKABLE static Interpolator *create(Interpolator::InterpolatorType type, const MireloArray &x,
                                            const MireloArray &y, const MireloArray &w = MireloArray());

    Q_INVOKABLE virtual QString typeAsString() const = 0;
};
