/*
 * Evaluates a formula over bound scalars and columns. evaluate hands the bound names to the
 * parser, build turns the resulting postfix tokens into a tree whose nodes know whether they are
 * scalar or column, and run walks that tree recursively. Type mismatches are thrown while
 * building, before any arithmetic is done. Intermediate columns are owned and get overwritten in
 * place, while bound columns are only read.
 */
#include "browser/expression/expressioncompiler.h"

#include "browser/expression/expressionparser.h"

#include <stdexcept>
#include <vector>

namespace {

// The empty test comes first because front() needs at least one character. The ranges are spelled
// out, so the result does not depend on the locale.
void checkName(const std::string &name)
{
    if (name.empty())
        throw std::invalid_argument("token must not be empty!");
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            throw std::invalid_argument("token must be alphanumeric!");
    if (name.front() >= '0' && name.front() <= '9')
        throw std::invalid_argument("token must not start with a number!");
}

[[noreturn]] void noMatch(const char *kind, const std::string &symbol)
{
    throw std::runtime_error(std::string("could not find a match for ") + kind + " " + symbol);
}

// The parser also accepts "^" and the comparisons; build uses this test to refuse them, so "a<b"
// parses and then fails with "could not find a match for Binary Operator <".
bool isArithmetic(const std::string &symbol)
{
    return symbol == "+" || symbol == "-" || symbol == "*" || symbol == "/";
}

double scalarOp(char op, double a, double b)
{
    switch (op) {
    case '+':
        return a + b;
    case '-':
        return a - b;
    case '*':
        return a * b;
    // Only the four symbols of isArithmetic get here, so the default is division; the same holds
    // for the two column helpers.
    default:
        return a / b;
    }
}

// Column op column, in place on the left when it is owned.
ExpressionValue vectorVector(char op, ExpressionValue &left, const ExpressionValue &right)
{
    // Both columns must have the same length. Only the left one is ever reused for the result; an
    // owned right column is just read.
    const arma::vec &r = right.column();
    if (left.isOwned()) {
        arma::vec &l = left.ownColumn();
        switch (op) {
        case '+':
            l += r;
            break;
        case '-':
            l -= r;
            break;
        case '*':
            // In Armadillo % multiplies element by element, while * is the matrix product, which
            // two columns do not fit.
            l %= r;
            break;
        default:
            l /= r;
            break;
        }
        return std::move(left);
    }
    const arma::vec &l = left.column();
    switch (op) {
    case '+':
        return ExpressionValue::owned(l + r);
    case '-':
        return ExpressionValue::owned(l - r);
    case '*':
        return ExpressionValue::owned(l % r);
    default:
        return ExpressionValue::owned(l / r);
    }
}

// k op column (scalarLeft) or column op k, in place when the column is owned.
ExpressionValue vectorScalar(char op, ExpressionValue &vector, double k, bool scalarLeft)
{
    if (vector.isOwned()) {
        arma::vec &v = vector.ownColumn();
        switch (op) {
        case '+':
            v += k;
            break;
        case '-':
            // Subtraction and division depend on the side of the scalar: with v = (1, 4) and k =
            // 10, scalarLeft gives (9, 6), otherwise (-9, -6).
            if (scalarLeft)
                v = k - v;
            else
                v -= k;
            break;
        case '*':
            v *= k;
            break;
        default:
            if (scalarLeft)
                v = k / v;
            else
                v /= k;
            break;
        }
        return std::move(vector);
    }
    const arma::vec &v = vector.column();
    switch (op) {
    case '+':
        return ExpressionValue::owned(v + k);
    case '-':
        // The two differences are expression templates of different types; wrapping both in
        // arma::vec gives the conditional one common type.
        return ExpressionValue::owned(scalarLeft ? arma::vec(k - v) : arma::vec(v - k));
    case '*':
        return ExpressionValue::owned(v * k);
    default:
        return ExpressionValue::owned(scalarLeft ? arma::vec(k / v) : arma::vec(v / k));
    }
}

} // namespace

// One operation of the compiled formula. Negate and Keep have one child, Arithmetic has two, and
// Function has one or, for pow, two.
struct ExpressionCompiler::Node
{
    enum Kind { Constant, Variable, Negate, Keep, Arithmetic, Function } kind;
    // The node's static type, settled in build: true for a column, false for a scalar.
    bool vector = false;
    // Holds a literal's value and also that of a scalar variable, copied when the tree is built.
    double constant = 0;
    const arma::vec *column = nullptr;
    char op = 0;
    std::string function;
    std::vector<std::unique_ptr<Node>> children;
};

// A name added here also needs a case in build and run: build takes any name but pow as a function
// of one column, and run treats an unknown one as the natural logarithm.
ExpressionCompiler::ExpressionCompiler() : m_functions{"pow", "exp", "log", "ln"} {}

ExpressionCompiler::~ExpressionCompiler() = default;

void ExpressionCompiler::bindScalar(const std::string &name, double value)
{
    checkName(name);
    // A name lives in one of the two maps at a time, so the latest binding decides its type.
    m_vectors.erase(name);
    m_scalars[name] = value;
}

void ExpressionCompiler::bindVector(const std::string &name, const arma::vec *column)
{
    checkName(name);
    m_scalars.erase(name);
    m_vectors[name] = column;
}

// Consumes the postfix order with a stack. For a 2 * b + it pushes a and 2, replaces them by a
// product node, pushes b, and + joins both into the single root left at the end.
std::unique_ptr<ExpressionCompiler::Node> ExpressionCompiler::build(const ParsedFormula &formula) const
{
    std::vector<std::unique_ptr<Node>> stack;
    const auto pop = [&stack] {
        std::unique_ptr<Node> n = std::move(stack.back());
        stack.pop_back();
        return n;
    };
    for (const ExpressionToken &token : formula.postfix) {
        auto node = std::make_unique<Node>();
        switch (token.kind) {
        case ExpressionToken::Number:
            node->kind = Node::Constant;
            node->constant = std::stod(token.text);
            break;
        case ExpressionToken::Variable: {
            const auto vector = m_vectors.find(token.text);
            node->kind = Node::Variable;
            if (vector != m_vectors.end()) {
                node->vector = true;
                node->column = vector->second;
            } else {
                // The parser recognises only names from the two maps, so one that is not a column
                // must be a scalar.
                node->constant = m_scalars.at(token.text);
            }
            break;
        }
        case ExpressionToken::Prefix: {
            std::unique_ptr<Node> operand = pop();
            // Signs apply to scalars only: with a column a, "-a" is refused, while "0-a" works.
            if (operand->vector)
                noMatch("Unary Operator", token.text);
            node->kind = token.text == "-" ? Node::Negate : Node::Keep;
            node->children.push_back(std::move(operand));
            break;
        }
        case ExpressionToken::Binary: {
            // The right operand was pushed last, so it comes off first; swapping these two lines
            // would turn a-b into b-a.
            std::unique_ptr<Node> right = pop();
            std::unique_ptr<Node> left = pop();
            if (!isArithmetic(token.text))
                noMatch("Binary Operator", token.text);
            node->kind = Node::Arithmetic;
            node->op = token.text.front();
            node->vector = left->vector || right->vector;
            node->children.push_back(std::move(left));
            node->children.push_back(std::move(right));
            break;
        }
        case ExpressionToken::Call: {
            std::vector<std::unique_ptr<Node>> arguments(std::size_t(token.arguments));
            // Arguments come off the stack last to first, so the slots are filled from the end:
            // for pow(a,2) slot 1 gets 2, then slot 0 gets a.
            for (int i = token.arguments - 1; i >= 0; --i)
                arguments[std::size_t(i)] = pop();
            // pow takes a column and a scalar exponent, the others exactly one column; exp(2) and
            // a call without arguments are refused.
            const bool unary = token.text != "pow";
            const bool fits = unary ? arguments.size() == 1 && arguments[0]->vector
                                    : arguments.size() == 2 && arguments[0]->vector && !arguments[1]->vector;
            if (!fits)
                noMatch("Function", token.text);
            node->kind = Node::Function;
            node->function = token.text;
            node->vector = true;
            node->children = std::move(arguments);
            break;
        }
        }
        stack.push_back(std::move(node));
    }
    return pop();
}

ExpressionValue ExpressionCompiler::run(const Node &node)
{
    switch (node.kind) {
    case Node::Constant:
        return ExpressionValue::scalar(node.constant);
    case Node::Variable:
        return node.vector ? ExpressionValue::borrowed(node.column) : ExpressionValue::scalar(node.constant);
    case Node::Negate:
        return ExpressionValue::scalar(-run(*node.children[0]).scalarValue());
    case Node::Keep:
        return run(*node.children[0]);
    case Node::Arithmetic: {
        ExpressionValue left = run(*node.children[0]);
        ExpressionValue right = run(*node.children[1]);
        if (!left.isVector() && !right.isVector())
            return ExpressionValue::scalar(scalarOp(node.op, left.scalarValue(), right.scalarValue()));
        if (left.isVector() && right.isVector())
            return vectorVector(node.op, left, right);
        if (left.isVector())
            return vectorScalar(node.op, left, right.scalarValue(), false);
        // The column goes first in the call, and true records that the scalar stood on the left.
        return vectorScalar(node.op, right, left.scalarValue(), true);
    }
    case Node::Function: {
        ExpressionValue argument = run(*node.children[0]);
        // A borrowed column is copied here, so overwriting result leaves the bound data unchanged.
        arma::vec result = argument.takeColumn();
        // "log" is the logarithm to base 10; "ln" reaches the last branch, the natural one.
        if (node.function == "pow")
            result = arma::pow(result, run(*node.children[1]).scalarValue());
        else if (node.function == "exp")
            result = arma::exp(result);
        else if (node.function == "log")
            result = arma::log10(result);
        else
            result = arma::log(result);
        return ExpressionValue::owned(std::move(result));
    }
    }
    return ExpressionValue::scalar(0);
}

arma::vec ExpressionCompiler::evaluate(const std::string &formula) const
{
    std::set<std::string> variables;
    for (const auto &entry : m_scalars)
        variables.insert(entry.first);
    for (const auto &entry : m_vectors)
        variables.insert(entry.first);
    const ParsedFormula parsed = ExpressionParser(m_functions, variables).parse(formula);
    std::unique_ptr<Node> root = build(parsed);
    // The target is only checked, never assigned. A bound name must match the expression's type;
    // an unbound one is accepted with either.
    if (!parsed.target.empty()) {
        const bool boundScalar = m_scalars.count(parsed.target) > 0;
        const bool boundVector = m_vectors.count(parsed.target) > 0;
        if ((boundScalar && root->vector) || (boundVector && !root->vector))
            throw std::runtime_error("cannot assign different types without available cast");
    }
    // The result has to be a column, so a purely scalar formula such as "1+2" is refused.
    if (!root->vector)
        throw std::runtime_error("this is not the correct type");
    ExpressionValue value = run(*root);
    return value.takeColumn();
}
