/*
 * Keeps a model's parameters reachable in two ways: by name through a hash of pointers, and by
 * position through the storage pointer the optimiser writes to. When both lead to the same values,
 * a change made one way shows in the other. Data columns are likewise held as pointers, so they
 * must outlive their use here.
 */
#include "splines/nlfitfunction.h"

#include <stdexcept>

NLFitFunction::NLFitFunction() = default;

// Copies the addresses, not the values, so both objects refer to the same slots until the derived
// class re-points them.
NLFitFunction::NLFitFunction(const NLFitFunction &other) = default;

NLFitFunction &NLFitFunction::operator=(const NLFitFunction &other) = default;

NLFitFunction::~NLFitFunction() = default;

QString NLFitFunction::toString()
{
    QString text = QStringLiteral("Parameters: ");
    // QHash has no fixed order, so the text need not follow the fitting order.
    for (auto it = m_parameters.constBegin(); it != m_parameters.constEnd(); ++it)
        text += QStringLiteral("%1 = %2; ").arg(it.key()).arg(*it.value(), 0, 'g');
    return text;
}

void NLFitFunction::setParam(const QString &name, double value)
{
    const auto it = m_parameters.constFind(name);
    if (it == m_parameters.constEnd())
        throw std::invalid_argument("NLFitFunction: no parameter named " + name.toStdString());
    *it.value() = value;
}

double NLFitFunction::param(const QString &name) const
{
    const auto it = m_parameters.constFind(name);
    if (it == m_parameters.constEnd())
        throw std::invalid_argument("NLFitFunction: no parameter named " + name.toStdString());
    return *it.value();
}

int NLFitFunction::paramCount() const
{
    // Counts registered names; paramVector reads this many doubles, so the storage must hold at
    // least as many.
    return m_parameters.size();
}

double *NLFitFunction::paramPointer() const
{
    return m_parameterStorage;
}

std::vector<double> NLFitFunction::paramVector() const
{
    if (!m_parameterStorage)
        return {};
    return std::vector<double>(m_parameterStorage, m_parameterStorage + paramCount());
}

void NLFitFunction::setData(const QString &name, MireloArray *column)
{
    // A second call with the same name replaces the earlier column.
    m_data.insert(name, column);
}

MireloArray &NLFitFunction::data(const QString &name) const
{
    // A column registered as null is treated like an unknown name.
    MireloArray *column = m_data.value(name, nullptr);
    if (!column)
        throw std::invalid_argument("NLFitFunction: no data column named " + name.toStdString());
    return *column;
}

int NLFitFunction::dof() const
{
    // The cast keeps the difference signed: 10 points and 2 parameters give 8, 3 points and 5 give
    // -2.
    return int(data(QStringLiteral("x")).n_elem) - paramCount();
}
