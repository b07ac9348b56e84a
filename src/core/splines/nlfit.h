#pragma once

#include "mireloarray.h"
#include "mirelocore.h"

class NLFitFunction;

// Least-squares fit of a model's parameters by the Nelder-Mead simplex (no bounds, absolute parameter
// tolerance 1e-6, at most 10 s). Owns the function; registers x, y and its weight column with it, and
// keeps the weight column as long as it lives.
class MIRELO_CORE_EXPORT NLFit
{
public:
    NLFit(MireloArray &x, MireloArray &y, NLFitFunction *function);
    ~NLFit();
    NLFit(const NLFit &) = delete;
    NLFit &operator=(const NLFit &) = delete;

    // Never throws: failures are written to the debug output with "Fit:".
    void fit();
    NLFitFunction *function() const;

private:
    static double objective(unsigned n, const double *p, double *gradient, void *self);

    MireloArray &m_x;
    MireloArray &m_y;
    NLFitFunction *m_function;
    MireloArray m_w;
};
