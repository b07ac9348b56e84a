#pragma once

#include "mireloarray.h"
#include "mirelocore.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <vector>

// A model function with named parameters, fitted by NLFit. A concrete model points the parameter
// storage at values of its own (in fitting order), registers each name with its slot, and implements
// the formula. Data columns are registered by name and not owned.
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

    NLFitFunction();
    NLFitFunction(const NLFitFunction &other);
    NLFitFunction &operator=(const NLFitFunction &other);
    virtual ~NLFitFunction();

    virtual MireloArray evaluate(const MireloArray &x) = 0;
    virtual double evaluateAt(const double &x) = 0;
    Q_INVOKABLE virtual QString typeAsString() = 0;
    virtual QString toString();

    // The name-based accessors throw std::invalid_argument for a name that was never registered.
    void setParam(const QString &name, double value);
    double param(const QString &name) const;
    int paramCount() const;
    double *paramPointer() const;
    std::vector<double> paramVector() const;
    void setData(const QString &name, MireloArray *column);
    MireloArray &data(const QString &name) const;
    // Elements of the column registered as "x" minus the number of parameters.
    int dof() const;

protected:
    QHash<QString, double *> m_parameters;
    QHash<QString, MireloArray *> m_data;
    double *m_parameterStorage = nullptr;
};
