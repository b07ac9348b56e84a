#pragma once

#include "splines/interpolator.h"
#include "splines/nlfit.h"

class NLFitFunction;

// The curve of a fitted model: the function is fitted in the constructor (on the interpolator's own
// copies of x and y) and then evaluated. Takes ownership of the function.
class MIRELO_CORE_EXPORT NLFitInterpolator : public Interpolator
{
    Q_OBJECT

public:
    NLFitInterpolator(const MireloArray &x, const MireloArray &y, NLFitFunction *function);

    Q_INVOKABLE double eval(double x) const override;
    Q_INVOKABLE MireloArray eval(const MireloArray &x) const override;
    Q_INVOKABLE int paramCount() const override;
    Q_INVOKABLE std::vector<double> paramVector() const override;
    Q_INVOKABLE QString typeAsString() const override;

    NLFitFunction *function() const { return m_function; }

private:
    MireloArray m_x;
    MireloArray m_y;
    NLFitFunction *m_function;
    NLFit m_fit;
};
