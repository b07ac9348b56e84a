#pragma once

#include "splines/nlfitfunction.h"

// Two exponential decays towards a constant: c0 + c1·exp(−c2·x) + c3·exp(−c4·x). Down-hole model of the U-Pb scheme.
class DoubleExponentialFitFunction : public NLFitFunction
{
public:
    DoubleExponentialFitFunction(double c0, double c1, double c2, double c3, double c4);
    ~DoubleExponentialFitFunction() override;
    // The parameter table points into the object itself.
    DoubleExponentialFitFunction(const DoubleExponentialFitFunction &) = delete;
    DoubleExponentialFitFunction &operator=(const DoubleExponentialFitFunction &) = delete;

    MireloArray evaluate(const MireloArray &x) override;
    double evaluateAt(const double &x) override;
    QString typeAsString() override;
    QString toString() override;

private:
    // Consecutive, in parameter order: the fitter varies them through the parameter pointer.
    double m_c0;
    double m_c1;
    double m_c2;
    double m_c3;
    double m_c4;
};
