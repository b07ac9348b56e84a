#pragma once

#include "browser/expression/expressiontoken.h"

#include <set>
#include <string>

// Reads a formula into postfix order by the operators' precedence. Names are recognised only among
// the given functions and variables, the longest that the text begins with. Throws
// std::runtime_error "line L, column C, offset O: parse error matching <rule>" on a syntax error.
class ExpressionParser
{
public:
    ExpressionParser(std::set<std::string> functions, std::set<std::string> variables);

    ParsedFormula parse(const std::string &text) const;

private:
    std::set<std::string> m_functions;
    std::set<std::string> m_variables;
};
