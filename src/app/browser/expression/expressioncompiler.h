#pragma once

#include "browser/expression/expressiontoken.h"
#include "browser/expression/expressionvalue.h"

#include <map>
#include <memory>
#include <set>
#include <string>

// Binds scalars and columns to names, compiles a formula over them into a typed expression and
// evaluates it once into a column. Throws std::exception with the reason on every failure.
class ExpressionCompiler
{
public:
    ExpressionCompiler();
    ~ExpressionCompiler();

    // The name must be non-empty, ASCII letters and digits, and not begin with a digit.
    void bindScalar(const std::string &name, double value);
    // The column is read, never copied; it must outlive the compiler.
    void bindVector(const std::string &name, const arma::vec *column);

    arma::vec evaluate(const std::string &formula) const;

private:
    struct Node;
    std::unique_ptr<Node> build(const ParsedFormula &formula) const;
    static ExpressionValue run(const Node &node);

    std::map<std::string, double> m_scalars;
    std::map<std::string, const arma::vec *> m_vectors;
    std::set<std::string> m_functions;
};
