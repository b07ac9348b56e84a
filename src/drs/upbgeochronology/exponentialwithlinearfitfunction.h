#pragma once

#include "splines/nlfitfunction.h"

// An exponential decay on a straight line: c0 + c1·x + c2·exp(−c3·x). Down-hole model of the U-Pb scheme.
class ExponentialWithLinearFitFunction : public NLFitFunction
{
public:
    ExponentialWithLinearFitFunction(double c0, double c1, double c2, double c3);
    ~ExponentialWithLinearFitFunction() override;
    // The parameter table points into the object itself.
    ExponentialWithLinearFitFunction(const ExponentialWithLinearFitFunction &) = delete;
    ExponentialWithLinearFitFunction &operator=(const ExponentialWithLinearFitFunction &) = delete;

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
};
