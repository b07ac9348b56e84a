/*
 * Fits a model by letting NLopt vary its parameters until the weighted squared residuals stop
 * shrinking. Each trial is written into the model's own storage and evaluated there, so the model
 * changes during the search and holds the result afterwards.
 */
#include "splines/nlfit.h"

#include "splines/nlfitfunction.h"

#include <QDebug>

#include <nlopt.hpp>

#include <algorithm>
#include <stdexcept>

// x and y are kept as references and must outlive this object; function is deleted with it.
NLFit::NLFit(MireloArray &x, MireloArray &y, NLFitFunction *function) : m_x(x), m_y(y), m_function(function) {}

NLFit::~NLFit()
{
    delete m_function;
}

NLFitFunction *NLFit::function() const
{
    return m_function;
}

// Static because NLopt takes a plain function pointer; self carries the object. The gradient is
// ignored, as Nelder-Mead uses none.
double NLFit::objective(unsigned n, const double *p, double *, void *self)
{
    NLFit *fit = static_cast<NLFit *>(self);
    NLFitFunction *f = fit->m_function;
    std::copy(p, p + n, f->paramPointer());
    const MireloArray values = f->evaluate(f->data(QStringLiteral("x")));
    const MireloArray &y = f->data(QStringLiteral("y"));
    const MireloArray &w = f->data(QStringLiteral("w"));
    return arma::accu(arma::square(y - values) % w);
}

void NLFit::fit()
{
    m_w.ones(m_x.n_elem);
    m_function->setData(QStringLiteral("x"), &m_x);
    m_function->setData(QStringLiteral("y"), &m_y);
    m_function->setData(QStringLiteral("w"), &m_w);
    try {
        // The model's current values are the starting point, and optimize overwrites them with the
        // best point found.
        std::vector<double> start = m_function->paramVector();
        nlopt::opt optimiser(nlopt::LN_NELDERMEAD, unsigned(m_function->paramCount()));
        optimiser.set_xtol_abs(1e-6);
        optimiser.set_maxtime(10.0);
        optimiser.set_min_objective(&NLFit::objective, this);
        double best = 0.0;
        const nlopt::result code = optimiser.optimize(start, best);
        // The last trial need not be the best one, so the best is copied back. This precedes the
        // code checks, so a search stopped by time still keeps its best point.
        std::copy(start.begin(), start.end(), m_function->paramPointer());
        if (code < 1)
            throw std::runtime_error(QStringLiteral("error %1").arg(int(code)).toStdString());
        if (code == nlopt::MAXEVAL_REACHED)
            throw std::runtime_error("warning: max evaluations reached");
        if (code == nlopt::MAXTIME_REACHED)
            throw std::runtime_error("warning: max time reached");
    } catch (const std::exception &e) {
        qDebug() << "Fit:" << e.what();
    }
}
