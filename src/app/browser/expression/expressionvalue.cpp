/*
 * Builds the scalar, borrowed and owned forms of a formula value and hands columns out.
 */
#include "browser/expression/expressionvalue.h"

ExpressionValue ExpressionValue::scalar(double value)
{
    ExpressionValue v;
    v.m_scalar = value;
    return v;
}

ExpressionValue ExpressionValue::borrowed(const arma::vec *column)
{
    ExpressionValue v;
    v.m_vector = true;
    v.m_borrowed = column;
    return v;
}

ExpressionValue ExpressionValue::owned(arma::vec column)
{
    ExpressionValue v;
    v.m_vector = true;
    v.m_owned = std::move(column);
    return v;
}

arma::vec ExpressionValue::takeColumn()
{
    // Borrowed data must stay intact, so it is copied; an owned column is moved out, leaving the
    // value spent.
    if (m_borrowed)
        return *m_borrowed;
    return std::move(m_owned);
}
