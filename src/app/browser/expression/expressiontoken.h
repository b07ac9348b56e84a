#pragma once

#include <string>
#include <vector>

// One step of a formula in postfix order, as the parser leaves it for the compiler.
struct ExpressionToken
{
    enum Kind { Number, Variable, Prefix, Binary, Call };

    Kind kind;
    std::string text;  // the number's digits, the name, or the operator's symbol
    int arguments = 0; // of a call
};

// A parsed formula: the optional assignment target and the expression in postfix order.
struct ParsedFormula
{
    std::string target;
    std::vector<ExpressionToken> postfix;
};
