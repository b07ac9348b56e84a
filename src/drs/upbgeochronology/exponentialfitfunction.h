#pragma once

#include "splines/nlfitfunction.h"

// An exponential decay towards a constant: c0 + c1·exp(−c2·x). Down-hole model of the U-Pb scheme.
class ExponentialFitFunction : public NLFitFunction
{
public:
    ExponentialFitFunction(double c0, double c1, double c2);
    ~ExponentialFitFunction() override;
    // The parameter table points into the object itself.
    ExponentialFitFunction(const ExponentialFitFunction &) = delete;
    ExponentialFitFunction &operator=(const ExponentialFitFunction &) = delete;

    MireloArray evaluate(const MireloArray &x) override;
    double evaluateAt(const double &x) override;
    QString typeAsString() override;
    QString toString() override;

private:
    // Consecutive, in parameter order: the fitter varies them through the parameter pointer.
    double m_c0;
    double m_c1;
    double m_c2;
};
