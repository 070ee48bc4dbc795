#include "ascii.h"
#include "results.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

using namespace tarnwell;

// Cycle expressions, in prefix notation with blank-separated words:
//
//   expr := 'and' expr expr | 'or' expr expr | 'not' expr | term
//   term := N            N >= 1: the age is a positive multiple of N
//         | op M         op one of = <> < <= > >=, M a whole number that may
//                        be negative: the age compared with M
//         | '$' X        X a decimal number, minus allowed: amount >= X
//
// written as one word each ("=12", "$19.99"); keywords in any letter case.
// The age is the number of whole units from start to end, as the library's
// AgeInDays, AgeInWeeks and AgeInMonths count them (completed years are
// completed months div 12); negative when end is earlier. Time of day plays
// no part. A cycle of 0 or fewer units is invalid; so is anything after a
// complete expression. Parsing and evaluation use no recursion, so nesting
// depth is bounded by memory alone.

namespace {

enum class Unit { Months = 0, Days = 1, Weeks = 2, Years = 3 };

std::optional<Unit> unitOf(int32_t code)
{
    if (code < 0 || code > 3)
        return std::nullopt;
    return static_cast<Unit>(code);
}

enum class Op { And, Or, Not, Cycle, Eq, Ne, Lt, Le, Gt, Ge, Amount };

struct Node {
    Op op;
    int64_t count = 0; // of Cycle and the comparisons
    double amount = 0; // of Amount
};



// [-]digits, all of the word.
std::optional<int64_t> wholeNumber(std::string_view s)
{
    const size_t digitsFrom = !s.empty() && s[0] == '-' ? 1 : 0;
    if (s.size() == digitsFrom || !isAsciiDigit(s[digitsFrom]))
        return std::nullopt;
    int64_t v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

// [-]digits[.digits], all of the word.
std::optional<double> decimalNumber(std::string_view s)
{
    size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
    const size_t intFrom = i;
    while (i < s.size() && isAsciiDigit(s[i]))
        ++i;
    if (i == intFrom)
        return std::nullopt;
    if (i < s.size() && s[i] == '.') {
        const size_t fractionFrom = ++i;
        while (i < s.size() && isAsciiDigit(s[i]))
            ++i;
        if (i == fractionFrom)
            return std::nullopt;
    }
    double v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (i != s.size() || ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::optional<Node> term(std::string_view word)
{
    if (word[0] == '$') {
        const auto x = decimalNumber(word.substr(1));
        return x ? std::optional<Node>(Node{Op::Amount, 0, *x}) : std::nullopt;
    }
    static constexpr struct {
        std::string_view text;
        Op op;
    } comparisons[] = {{"<>", Op::Ne}, {"<=", Op::Le}, {">=", Op::Ge}, {"=", Op::Eq}, {"<", Op::Lt}, {">", Op::Gt}};
    for (const auto& c : comparisons) {
        if (word.starts_with(c.text)) {
            const auto m = wholeNumber(word.substr(c.text.size()));
            return m ? std::optional<Node>(Node{c.op, *m, 0}) : std::nullopt;
        }
    }
    const auto n = wholeNumber(word);
    if (!n || *n < 1)
        return std::nullopt;
    return Node{Op::Cycle, *n, 0};
}

std::optional<Node> node(std::string_view word)
{
    if (equalsIgnoringCase(word, "and"))
        return Node{Op::And};
    if (equalsIgnoringCase(word, "or"))
        return Node{Op::Or};
    if (equalsIgnoringCase(word, "not"))
        return Node{Op::Not};
    return term(word);
}

int operandsOf(Op op) { return op == Op::And || op == Op::Or ? 2 : (op == Op::Not ? 1 : 0); }

// The expression's nodes in written order, or nothing when it is invalid.
std::optional<std::vector<Node>> parseCycle(std::string_view expr)
{
    std::vector<Node> nodes;
    int64_t open = 1; // expressions still to be read
    size_t i = 0;
    for (;;) {
        while (i < expr.size() && isAsciiSpace(expr[i]))
            ++i;
        if (i == expr.size())
            break;
        size_t end = i;
        while (end < expr.size() && !isAsciiSpace(expr[end]))
            ++end;
        if (open == 0)
            return std::nullopt; // words after a complete expression
        const auto n = node(expr.substr(i, end - i));
        if (!n)
            return std::nullopt;
        open += operandsOf(n->op) - 1;
        nodes.push_back(*n);
        i = end;
    }
    if (open != 0)
        return std::nullopt;
    return nodes;
}

int64_t age(Unit unit, const ISC_QUAD* start, const ISC_QUAD* end)
{
    switch (unit) {
    case Unit::Days: return AgeInDays(start, end);
    case Unit::Weeks: return AgeInWeeks(start, end);
    case Unit::Months: return AgeInMonths(start, end);
    case Unit::Years: return AgeInMonths(start, end) / 12;
    }
    return 0;
}

bool holds(const Node& n, int64_t units, double amount)
{
    switch (n.op) {
    case Op::Cycle: return units > 0 && units % n.count == 0;
    case Op::Eq: return units == n.count;
    case Op::Ne: return units != n.count;
    case Op::Lt: return units < n.count;
    case Op::Le: return units <= n.count;
    case Op::Gt: return units > n.count;
    case Op::Ge: return units >= n.count;
    case Op::Amount: return amount >= n.amount;
    default: return false;
    }
}

// Prefix notation read from the right: each operator takes its operands from
// the top of the stack, the leftmost operand on top.
bool evaluate(const std::vector<Node>& nodes, int64_t units, double amount)
{
    std::vector<char> stack;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (operandsOf(it->op) == 0) {
            stack.push_back(holds(*it, units, amount));
            continue;
        }
        const bool a = stack.back();
        stack.pop_back();
        if (it->op == Op::Not) {
            stack.push_back(!a);
            continue;
        }
        const bool b = stack.back();
        stack.pop_back();
        stack.push_back(it->op == Op::And ? (a && b) : (a || b));
    }
    return stack.back();
}

} // namespace

TARNWELL_API int32_t ValidateCycleExpression(const char* expr, const int32_t* unit)
{
    return guarded([&] { return unitOf(intArg(unit)) && parseCycle(textArg(expr)) ? 1 : 0; }, 0);
}

TARNWELL_API int32_t EvaluateCycleExpression(const char* expr, const int32_t* unit, const ISC_QUAD* start,
                                             const ISC_QUAD* end, const double* amount)
{
    return guarded(
        [&] {
            const auto u = unitOf(intArg(unit));
            const auto nodes = parseCycle(textArg(expr));
            if (!u || !nodes)
                return -1;
            return evaluate(*nodes, age(*u, start, end), realArg(amount)) ? 1 : 0;
        },
        -1);
}
