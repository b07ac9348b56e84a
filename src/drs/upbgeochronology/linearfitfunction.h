#pragma once

#include "splines/nlfitfunction.h"

// A straight line m·x + b. Down-hole model of the U-Pb scheme.
class LinearFitFunction : public NLFitFunction
{
public:
    LinearFitFunction(double m, double b);
    ~LinearFitFunction() override;
    // The parameter table points into the object itself.
    LinearFitFunction(const LinearFitFunction &) = delete;
    LinearFitFunction &operator=(const LinearFitFunction &) = delete;

    MireloArray evaluate(const MireloArray &x) override;
    double evaluateAt(const double &x) override;
    QString typeAsString() override;
    QString toString() override;

private:
    // Consecutive, in parameter order: the fitter varies them through the parameter pointer.
    double m_m;
    double m_b;
};
