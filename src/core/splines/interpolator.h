#pragma once

#include "mirelocore.h"

#include <QObject>

// Base of the interpolators fitted through a group's selections.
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
};
