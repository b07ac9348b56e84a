#pragma once

#include "mireloarray.h"

// A formula's value: a scalar, or a column that is either borrowed from a bound variable or owned
// (an intermediate result, which later operations may overwrite in place).
class ExpressionValue
{
public:
    static ExpressionValue scalar(double value);
    static ExpressionValue borrowed(const arma::vec *column);
    static ExpressionValue owned(arma::vec column);

    bool isVector() const { return m_vector; }
    bool isOwned() const { return m_vector && !m_borrowed; }
    double scalarValue() const { return m_scalar; }
    const arma::vec &column() const { return m_borrowed ? *m_borrowed : m_owned; }
    // The owned column, to be changed in place; only for owned values.
    arma::vec &ownColumn() { return m_owned; }
    // The column as a value of its own (copied when borrowed).
    arma::vec takeColumn();

private:
    bool m_vector = false;
    double m_scalar = 0;
    const arma::vec *m_borrowed = nullptr;
    arma::vec m_owned;
};
