#include "browser/calculator.h"

#include "browser/expression/expressioncompiler.h"

#include <QDebug>

#include <deque>

arma::Col<double> Calculator::evaluate(const QString &expression, const QMap<QString, QVariant> &variables)
{
    try {
        const int vectorType = qMetaTypeId<arma::vec>();
        ExpressionCompiler compiler;
        // Columns of other types are converted once and kept here while the call runs.
        std::deque<arma::vec> converted;
        for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
            const QVariant &value = it.value();
            const std::string name = it.key().toStdString();
            if (value.userType() != vectorType && value.canConvert<double>()) {
                compiler.bindScalar(name, value.toDouble());
            } else if (value.userType() == vectorType) {
                // The map is constant for the call: its column is read in place.
                compiler.bindVector(name, static_cast<const arma::vec *>(value.constData()));
            } else if (value.canConvert(vectorType)) {
                converted.push_back(value.value<arma::vec>());
                compiler.bindVector(name, &converted.back());
            }
        }
        return compiler.evaluate(expression.toStdString());
    } catch (const std::exception &e) {
        qDebug() << "Exception in" << Q_FUNC_INFO << ":" << e.what();
    }
    return arma::Col<double>();
}
