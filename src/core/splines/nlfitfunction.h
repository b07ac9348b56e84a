#pragma once

#include "mirelocore.h"

#include <QObject>

// Base of the non-linear fit functions.
class MIRELO_CORE_EXPORT NLFitFunction
{
    Q_GADGET

public:
    enum FitFunctionType : int {
        Linear = 0,
        Exponential = 1,
        ExponentialWithLinear = 2,
        DoubleExponential = 3,
        Gaussian = 4,
        Poly = 5
    };
    Q_ENUM(FitFunctionType)
};
