/*
 * Parses formula text with a PEGTL grammar whose actions build postfix order as the rules match.
 * Operands go straight to the output, while operators, parentheses and calls wait in
 * Builder::pending until an operator that binds no tighter, a separator, a closing parenthesis or
 * the end releases them. PEGTL does not undo an action when it backtracks, so the grammar looks
 * ahead with at<>, which runs no actions, before steps that may fail. Each parse call has its own
 * Builder.
 */
#include "browser/expression/expressionparser.h"

#include <tao/pegtl.hpp>

#include <stdexcept>

namespace {

namespace pegtl = tao::pegtl;

// What the parse builds: the postfix output and the operators waiting for their right operand.
struct Builder
{
    struct Pending
    {
        enum Kind { Operator, PrefixOperator, Parenthesis, Function } kind;
        std::string text;
        // A smaller number binds tighter. Parentheses and calls carry 0, which unwind never
        // compares.
        int precedence = 0;
        // Counted for Function entries only; it ends up in the Call token.
        int arguments = 0;
    };

    const std::set<std::string> *functions;
    const std::set<std::string> *variables;
    ParsedFormula formula;
    std::vector<Pending> pending;

    // The prefix signs sit at 3, between "^" and "*"; their action sets that number itself.
    static int precedenceOf(const std::string &symbol)
    {
        if (symbol == "^")
            return 2;
        if (symbol == "*" || symbol == "/")
            return 5;
        if (symbol == "+" || symbol == "-")
            return 6;
        if (symbol == "==" || symbol == "!=")
            return 10;
        return 9; // < > <= >=
    }

    void output(const Pending &p)
    {
        formula.postfix.push_back(
            {p.kind == Pending::PrefixOperator ? ExpressionToken::Prefix : ExpressionToken::Binary, p.text, 0});
    }

    // Applies waiting operators down to the innermost parenthesis or call; with a bound, only those
    // that bind at least as tightly.
    void unwind(int upTo)
    {
        // Equal precedence is released too, which makes operators group from the left: in a-b-c
        // the second "-" outputs the first, giving a b - c -.
        while (!pending.empty()) {
            const Pending &top = pending.back();
            // The kind is tested before the precedence; otherwise the 0 of a parenthesis would
            // count as binding tightest and be output as an operator.
            if (top.kind == Pending::Parenthesis || top.kind == Pending::Function || top.precedence > upTo)
                return;
            output(top);
            pending.pop_back();
        }
    }
};

// Longest entry of names that the remaining input begins with; 0 when none.
template <typename Input> std::size_t longestName(const Input &in, const std::set<std::string> &names)
{
    std::size_t best = 0;
    const std::size_t available = in.size();
    // With the names "a" and "ab" the input "ab+1" yields 2. The length is compared before the
    // characters, so nothing past the end of the input is read.
    for (const std::string &name : names)
        if (name.size() > best && name.size() <= available && std::equal(name.begin(), name.end(), in.current()))
            best = name.size();
    return best;
}

struct blank : pegtl::one<' ', '\t', '\n', '\r', '\v', '\f'>
{
};
struct blanks : pegtl::star<blank>
{
};

// Digits with an optional fraction, unsigned: "1.5" matches whole, but of "1e3" only the "1" does.
// A sign is left to prefix_operator.
struct number : pegtl::seq<pegtl::plus<pegtl::digit>, pegtl::opt<pegtl::one<'.'>, pegtl::plus<pegtl::digit>>>
{
};

// A hand-written rule, because the names are known only at run time and come from the Builder.
struct variable
{
    using rule_t = variable;
    using subs_t = pegtl::type_list<>;
    template <pegtl::apply_mode, pegtl::rewind_mode, template <typename...> class, template <typename...> class,
              typename Input>
    static bool match(Input &in, Builder &b)
    {
        const std::size_t n = longestName(in, *b.variables);
        if (n == 0)
            return false;
        in.bump(n);
        return true;
    }
};

// A function's name directly followed by "(".
struct function_name
{
    using rule_t = function_name;
    using subs_t = pegtl::type_list<>;
    template <pegtl::apply_mode, pegtl::rewind_mode, template <typename...> class, template <typename...> class,
              typename Input>
    static bool match(Input &in, Builder &b)
    {
        const std::size_t n = longestName(in, *b.functions);
        // Makes sure a character exists after the name before peeking at it. A blank before "("
        // means this is no call.
        if (n == 0 || in.size(n + 1) <= n || in.peek_char(n) != '(')
            return false;
        in.bump(n);
        return true;
    }
};

struct prefix_operator : pegtl::one<'+', '-'>
{
};
// The two-character symbols come first because sor takes the first match; otherwise "<=" would be
// read as "<" with "=" left over.
struct binary_operator : pegtl::sor<pegtl::string<'<', '='>, pegtl::string<'>', '='>, pegtl::string<'=', '='>,
                                    pegtl::string<'!', '='>, pegtl::one<'^', '*', '/', '+', '-', '<', '>'>>
{
};

struct expression;
// After "(" blanks may follow, but not blanks and then a prefix operator.
struct open_blanks : pegtl::opt<pegtl::plus<blank>, pegtl::not_at<prefix_operator>>
{
};
struct open_parenthesis : pegtl::one<'('>
{
};
struct close_parenthesis : pegtl::one<')'>
{
};
struct parenthesised : pegtl::seq<open_parenthesis, open_blanks, expression, close_parenthesis>
{
};
struct call_open : pegtl::seq<function_name, pegtl::one<'('>>
{
};
struct argument_separator : pegtl::seq<blanks, pegtl::one<','>, blanks>
{
};
struct call_close : pegtl::one<')'>
{
};
// Wraps expression so that an action can be tied to the first argument alone. For an empty
// argument list it never matches and the count stays 0.
struct first_argument : pegtl::seq<expression>
{
};
struct call : pegtl::seq<call_open, open_blanks,
                         pegtl::opt<first_argument, pegtl::star<argument_separator, expression>>, call_close>
{
};
// A call is tried before a variable, so a name that is both is a call when "(" follows.
struct operand_core : pegtl::sor<parenthesised, call, variable, number>
{
};
// Allows one sign at most: "a--b" is a minus negative b, but "--a" does not parse.
struct operand : pegtl::seq<pegtl::opt<prefix_operator>, blanks, operand_core>
{
};
struct binary_step : pegtl::seq<blanks, binary_operator, blanks, operand>
{
};
// A binary operator without an operand after it ends the expression before it.
struct expression : pegtl::seq<operand, pegtl::star<pegtl::at<binary_step>, binary_step>>
{
};

struct identifier : pegtl::seq<pegtl::alpha, pegtl::star<pegtl::alnum>>
{
};
struct assignment_target : identifier
{
};
// The lookahead demands the "=" before assignment_target matches, so a formula such as "a+b" does
// not leave "a" behind as its target.
struct assignment
    : pegtl::seq<pegtl::at<identifier, blanks, pegtl::one<'='>>, assignment_target, blanks, pegtl::one<'='>, blanks>
{
};
// This rule and end_of_formula exist under their own names so that must<> can report which of them
// failed.
struct formula_expression : expression
{
};
struct end_of_formula : pegtl::eof
{
};
struct formula
    : pegtl::seq<blanks, pegtl::opt<assignment>, pegtl::must<formula_expression>, blanks, pegtl::must<end_of_formula>>
{
};

template <typename Rule> struct action : pegtl::nothing<Rule>
{
};

template <> struct action<number>
{
    template <typename Input> static void apply(const Input &in, Builder &b)
    {
        b.formula.postfix.push_back({ExpressionToken::Number, in.string(), 0});
    }
};

template <> struct action<variable>
{
    template <typename Input> static void apply(const Input &in, Builder &b)
    {
        b.formula.postfix.push_back({ExpressionToken::Variable, in.string(), 0});
    }
};

template <> struct action<prefix_operator>
{
    template <typename Input> static void apply(const Input &in, Builder &b)
    {
        // Nothing is unwound, as the sign's operand is still to come. With 3, -a*b becomes (-a)*b
        // and -a^b becomes -(a^b).
        b.pending.push_back({Builder::Pending::PrefixOperator, in.string(), 3, 0});
    }
};

template <> struct action<binary_operator>
{
    template <typename Input> static void apply(const Input &in, Builder &b)
    {
        const std::string symbol = in.string();
        const int precedence = Builder::precedenceOf(symbol);
        // "^" releases nothing, so it groups from the right: a^b^c gives a b c ^ ^.
        if (symbol != "^")
            b.unwind(precedence);
        b.pending.push_back({Builder::Pending::Operator, symbol, precedence, 0});
    }
};

template <> struct action<open_parenthesis>
{
    template <typename Input> static void apply(const Input &, Builder &b)
    {
        b.pending.push_back({Builder::Pending::Parenthesis, std::string(), 0, 0});
    }
};

template <> struct action<close_parenthesis>
{
    template <typename Input> static void apply(const Input &, Builder &b)
    {
        // The bound lies above every precedence, so all operators down to the matching "(" are
        // output; that entry is then on top and is dropped.
        b.unwind(1 << 20);
        b.pending.pop_back();
    }
};

template <> struct action<function_name>
{
    template <typename Input> static void apply(const Input &in, Builder &b)
    {
        b.pending.push_back({Builder::Pending::Function, in.string(), 0, 0});
    }
};

template <> struct action<first_argument>
{
    template <typename Input> static void apply(const Input &, Builder &b)
    {
        // Finishes the first argument's operators, which leaves the call's own entry on top to be
        // counted.
        b.unwind(1 << 20);
        b.pending.back().arguments = 1;
    }
};

template <> struct action<argument_separator>
{
    template <typename Input> static void apply(const Input &, Builder &b)
    {
        // Completes the argument before the comma. In pow(a+1,2) the first argument has already
        // set the count to 1, this makes it 2, and the output becomes a 1 + 2 pow.
        b.unwind(1 << 20);
        ++b.pending.back().arguments;
    }
};

template <> struct action<call_close>
{
    template <typename Input> static void apply(const Input &, Builder &b)
    {
        b.unwind(1 << 20);
        // Copied, since the entry is removed before its name and count are used.
        Builder::Pending call = b.pending.back();
        b.pending.pop_back();
        b.formula.postfix.push_back({ExpressionToken::Call, call.text, call.arguments});
    }
};

template <> struct action<assignment_target>
{
    template <typename Input> static void apply(const Input &in, Builder &b) { b.formula.target = in.string(); }
};

template <> struct action<formula_expression>
{
    // The end of the expression releases the operators still waiting.
    template <typename Input> static void apply(const Input &, Builder &b) { b.unwind(1 << 20); }
};

template <typename Rule> const char *ruleName()
{
    return "formula";
}
template <> const char *ruleName<formula_expression>()
{
    return "expression";
}
template <> const char *ruleName<end_of_formula>()
{
    return "end of formula";
}

// Replaces PEGTL's own exception with a std::runtime_error that carries the position and the name
// of the failed rule.
template <typename Rule> struct control : pegtl::normal<Rule>
{
    template <typename Input, typename... States> [[noreturn]] static void raise(const Input &in, States &&...)
    {
        const pegtl::position p = in.position();
        throw std::runtime_error("line " + std::to_string(p.line) + ", column " + std::to_string(p.column) +
                                 ", offset " + std::to_string(p.byte) + ": parse error matching " + ruleName<Rule>());
    }
};

} // namespace

ExpressionParser::ExpressionParser(std::set<std::string> functions, std::set<std::string> variables)
    : m_functions(std::move(functions)), m_variables(std::move(variables))
{
}

ParsedFormula ExpressionParser::parse(const std::string &text) const
{
    Builder builder{&m_functions, &m_variables, {}, {}};
    pegtl::memory_input<> in(text, "formula");
    // The result needs no test: both required parts are under must<>, so a syntax error throws
    // instead of returning false.
    pegtl::parse<formula, action, control>(in, builder);
    return builder.formula;
}
