#include "calendar.h"
#include "ascii.h"
#include "decimal.h"
#include "results.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <variant>

using namespace tarnwell;

// EvaluateExpression: one pass that parses and evaluates at once.
//
//   expr       := or
//   or         := and ( 'or' and )*
//   and        := not ( 'and' not )*
//   not        := 'not' not | comparison
//   comparison := sum ( ( '=' | '<>' | '!=' | '<' | '<=' | '>' | '>=' ) sum )?
//   sum        := product ( ( '+' | '-' ) product )*
//   product    := unary ( ( '*' | '/' ) unary )*
//   unary      := '-' unary | primary
//   primary    := number | text | date | 'true' | 'false' | name | '(' expr ')'
//
//   number := digits [ '.' digits ] | '.' digits      (no exponent)
//   text   := '"' ... '"' | "'" ... "'"               (the quote doubled inside)
//   date   := '{' m '/' d '/' ( yy | yyyy ) '}'       (yy: 00-49 20yy, 50-99 19yy)
//   name   := ( letter | '_' ) ( letter | digit | '_' )*
//
// Kinds: + adds numbers, joins texts, moves a date by whole days (either
// side); - subtracts numbers, moves a date back, gives the days between two
// dates; * and / take numbers; comparisons take two values of one kind (truth
// values only = and <>); and, or, not take truth values.
// Keywords in any letter case; names are case-sensitive. Every operand is
// evaluated (no short cut), so an error anywhere is reported.
//
// Errors read "ERROR: <reason> at position <n>", n counting characters of the
// expression from 0; an error in the variable list reads
// "ERROR: <reason> in variables at position <n>", n counting in that list.

namespace {

// Nesting through parentheses, 'not' or unary minus, bounded so that a deep
// text fails cleanly instead of running out of stack on a small thread.
constexpr int MaxNesting = 100;

// The years a date may have, written or computed.
constexpr int64_t FirstYear = 1;
constexpr int64_t LastYear = 9999;

struct Date {
    int64_t day; // ISC day number
};

using Value = std::variant<double, std::string, Date, bool>;

const char* kindName(const Value& v)
{
    static constexpr const char* names[] = {"number", "text", "date", "truth value"};
    return names[v.index()];
}

// Raised inside the evaluator only; EvaluateExpression turns it into its text.
struct Error {
    std::string reason;
    size_t position;
};

enum class Tok { End, Literal, Name, Or, And, Not, Eq, Ne, Lt, Le, Gt, Ge, Plus, Minus, Times, Divide, Open, Close };

struct Token {
    Tok kind = Tok::End;
    size_t position = 0;
    std::string_view text; // as written
};

bool isNameStart(char c) { return isAsciiLetter(c) || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || isAsciiDigit(c); }


// A character shown in a one-line message.
std::string shown(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f)
        return std::string("'") + c + "'";
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", byte);
    return hex;
}

// A piece of the source in quotes for a message, line breaks and other
// control bytes written as \xNN so that the message stays on one line.
std::string quoted(std::string_view text)
{
    std::string out = "'";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "'";
}

int64_t lastDay() { return dayNumber(LastYear, 12, 31); }
int64_t firstDay() { return dayNumber(FirstYear, 1, 1); }

class Lexer {
public:
    explicit Lexer(std::string_view source) : source_(source) {}

    // The value of the Literal that next() gave last.
    Value takeLiteral() { return std::move(literal_); }

    Token next()
    {
        while (at_ < source_.size() && isAsciiSpace(source_[at_]))
            ++at_;
        const size_t start = at_;
        if (at_ == source_.size())
            return made(Tok::End, start, 0);
        const char c = source_[at_];
        if (isAsciiDigit(c) || (c == '.' && at_ + 1 < source_.size() && isAsciiDigit(source_[at_ + 1])))
            return number(start);
        if (c == '"' || c == '\'')
            return text(start);
        if (c == '{')
            return date(start);
        if (isNameStart(c))
            return word(start);
        return symbol(start);
    }

private:
    Token made(Tok kind, size_t start, size_t length, Value value = {})
    {
        at_ = start + length;
        literal_ = std::move(value);
        return {kind, start, source_.substr(start, length)};
    }

    Token number(size_t start)
    {
        size_t end = start;
        while (end < source_.size() && isAsciiDigit(source_[end]))
            ++end;
        if (end < source_.size() && source_[end] == '.') {
            ++end;
            while (end < source_.size() && isAsciiDigit(source_[end]))
                ++end;
        }
        double value = 0;
        const auto [ptr, ec] = std::from_chars(source_.data() + start, source_.data() + end, value);
        if (ec != std::errc() || ptr != source_.data() + end || !std::isfinite(value))
            throw Error{"number out of range", start};
        return made(Tok::Literal, start, end - start, value);
    }

    // A quote inside a text is written twice: 'it''s'.
    Token text(size_t start)
    {
        const char quote = source_[start];
        std::string value;
        size_t i = start + 1;
        for (;;) {
            const size_t close = source_.find(quote, i);
            if (close == std::string_view::npos)
                throw Error{"unterminated text", start};
            value.append(source_.substr(i, close - i));
            if (close + 1 < source_.size() && source_[close + 1] == quote) {
                value += quote;
                i = close + 2;
                continue;
            }
            return made(Tok::Literal, start, close + 1 - start, std::move(value));
        }
    }

    // {m/d/yy} or {m/d/yyyy}: one or two digits for month and day.
    Token date(size_t start)
    {
        const size_t close = source_.find('}', start);
        if (close == std::string_view::npos)
            throw Error{"unterminated date", start};
        std::string_view inside = source_.substr(start + 1, close - start - 1);
        int parts[3] = {};
        size_t widths[3] = {};
        for (int k = 0; k < 3; ++k) {
            const auto [ptr, ec] = std::from_chars(inside.data(), inside.data() + inside.size(), parts[k]);
            widths[k] = static_cast<size_t>(ptr - inside.data());
            const bool digitsOnly = widths[k] > 0 && isAsciiDigit(inside[0]);
            if (ec != std::errc() || !digitsOnly)
                throw Error{"invalid date", start};
            inside.remove_prefix(widths[k]);
            if (k < 2) {
                if (inside.empty() || inside[0] != '/')
                    throw Error{"invalid date", start};
                inside.remove_prefix(1);
            }
        }
        const bool widthsFit = widths[0] <= 2 && widths[1] <= 2 && (widths[2] == 2 || widths[2] == 4);
        int64_t year = parts[2];
        if (widths[2] == 2)
            year += year < 50 ? 2000 : 1900;
        const int month = parts[0];
        const int day = parts[1];
        if (!inside.empty() || !widthsFit || year < FirstYear || month < 1 || month > 12 || day < 1 ||
            day > daysInMonth(year, month))
            throw Error{"invalid date", start};
        return made(Tok::Literal, start, close + 1 - start, Date{dayNumber(year, month, day)});
    }

    Token word(size_t start)
    {
        size_t end = start;
        while (end < source_.size() && isNameChar(source_[end]))
            ++end;
        const std::string_view w = source_.substr(start, end - start);
        const size_t length = end - start;
        if (equalsIgnoringCase(w, "or"))
            return made(Tok::Or, start, length);
        if (equalsIgnoringCase(w, "and"))
            return made(Tok::And, start, length);
        if (equalsIgnoringCase(w, "not"))
            return made(Tok::Not, start, length);
        if (equalsIgnoringCase(w, "true"))
            return made(Tok::Literal, start, length, true);
        if (equalsIgnoringCase(w, "false"))
            return made(Tok::Literal, start, length, false);
        return made(Tok::Name, start, length);
    }

    Token symbol(size_t start)
    {
        const char c = source_[start];
        const char after = start + 1 < source_.size() ? source_[start + 1] : '\0';
        switch (c) {
        case '=': return made(Tok::Eq, start, 1);
        case '<':
            if (after == '>')
                return made(Tok::Ne, start, 2);
            return after == '=' ? made(Tok::Le, start, 2) : made(Tok::Lt, start, 1);
        case '>': return after == '=' ? made(Tok::Ge, start, 2) : made(Tok::Gt, start, 1);
        case '!':
            if (after == '=')
                return made(Tok::Ne, start, 2);
            break;
        case '+': return made(Tok::Plus, start, 1);
        case '-': return made(Tok::Minus, start, 1);
        case '*': return made(Tok::Times, start, 1);
        case '/': return made(Tok::Divide, start, 1);
        case '(': return made(Tok::Open, start, 1);
        case ')': return made(Tok::Close, start, 1);
        default: break;
        }
        throw Error{"unexpected character " + shown(c), start};
    }

    std::string_view source_;
    size_t at_ = 0;
    Value literal_;
};

using Variables = std::map<std::string_view, Value, std::less<>>;

// `name value` pairs; a number may carry a leading minus.
Variables parseVariables(std::string_view list)
{
    Variables variables;
    Lexer lexer(list);
    for (Token name = lexer.next(); name.kind != Tok::End; name = lexer.next()) {
        if (name.kind != Tok::Name)
            throw Error{"variable name expected", name.position};
        Token value = lexer.next();
        const bool negative = value.kind == Tok::Minus;
        if (negative)
            value = lexer.next();
        Value v = lexer.takeLiteral();
        if (value.kind != Tok::Literal || (negative && !std::holds_alternative<double>(v)))
            throw Error{"value expected for '" + std::string(name.text) + "'", value.position};
        if (negative)
            v = -std::get<double>(v);
        if (!variables.emplace(name.text, std::move(v)).second)
            throw Error{"duplicate variable '" + std::string(name.text) + "'", name.position};
    }
    return variables;
}

// The operator as the messages show it: keywords in small letters.
std::string operatorName(const Token& op)
{
    switch (op.kind) {
    case Tok::Or: return "or";
    case Tok::And: return "and";
    case Tok::Not: return "not";
    default: return std::string(op.text);
    }
}

[[noreturn, gnu::cold]] void mismatch(const Token& op, const Value& a, const Value& b)
{
    throw Error{"cannot apply '" + operatorName(op) + "' to " + kindName(a) + " and " + kindName(b), op.position};
}

double checkedNumber(double v, const Token& op)
{
    if (!std::isfinite(v))
        throw Error{"number out of range", op.position};
    return v;
}

Date movedDate(Date d, double days, const Token& op)
{
    if (std::trunc(days) != days)
        throw Error{"days must be a whole number", op.position};
    const double moved = static_cast<double>(d.day) + days;
    if (moved < static_cast<double>(firstDay()) || moved > static_cast<double>(lastDay()))
        throw Error{"date out of range", op.position};
    return Date{static_cast<int64_t>(moved)};
}

Value add(const Token& op, Value a, Value b)
{
    if (auto* x = std::get_if<double>(&a)) {
        if (auto* y = std::get_if<double>(&b))
            return checkedNumber(*x + *y, op);
        if (auto* d = std::get_if<Date>(&b))
            return movedDate(*d, *x, op);
    } else if (auto* s = std::get_if<std::string>(&a)) {
        if (auto* t = std::get_if<std::string>(&b))
            return std::move(*s += *t);
    } else if (auto* d = std::get_if<Date>(&a)) {
        if (auto* y = std::get_if<double>(&b))
            return movedDate(*d, *y, op);
    }
    mismatch(op, a, b);
}

Value subtract(const Token& op, const Value& a, const Value& b)
{
    if (auto* x = std::get_if<double>(&a)) {
        if (auto* y = std::get_if<double>(&b))
            return checkedNumber(*x - *y, op);
    } else if (auto* d = std::get_if<Date>(&a)) {
        if (auto* y = std::get_if<double>(&b))
            return movedDate(*d, -*y, op);
        if (auto* e = std::get_if<Date>(&b))
            return static_cast<double>(d->day - e->day);
    }
    mismatch(op, a, b);
}

Value multiplyOrDivide(const Token& op, const Value& a, const Value& b)
{
    const auto* x = std::get_if<double>(&a);
    const auto* y = std::get_if<double>(&b);
    if (!x || !y)
        mismatch(op, a, b);
    if (op.kind == Tok::Times)
        return checkedNumber(*x * *y, op);
    if (*y == 0)
        throw Error{"division by zero", op.position};
    return checkedNumber(*x / *y, op);
}

// -1, 0 or 1 for two values of one kind; truth values only compare equal or not.
int order(const Token& op, const Value& a, const Value& b)
{
    const bool equality = op.kind == Tok::Eq || op.kind == Tok::Ne;
    if (a.index() != b.index() || (std::holds_alternative<bool>(a) && !equality))
        mismatch(op, a, b);
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (auto* x = std::get_if<double>(&a))
        return sign(*x, std::get<double>(b));
    if (auto* s = std::get_if<std::string>(&a))
        return sign(s->compare(std::get<std::string>(b)), 0);
    if (auto* d = std::get_if<Date>(&a))
        return sign(d->day, std::get<Date>(b).day);
    return std::get<bool>(a) == std::get<bool>(b) ? 0 : 1;
}

bool compare(const Token& op, const Value& a, const Value& b)
{
    const int c = order(op, a, b);
    switch (op.kind) {
    case Tok::Eq: return c == 0;
    case Tok::Ne: return c != 0;
    case Tok::Lt: return c < 0;
    case Tok::Le: return c <= 0;
    case Tok::Gt: return c > 0;
    default: return c >= 0;
    }
}

bool isComparison(Tok kind)
{
    return kind == Tok::Eq || kind == Tok::Ne || kind == Tok::Lt || kind == Tok::Le || kind == Tok::Gt ||
           kind == Tok::Ge;
}

bool logical(const Token& op, const Value& a, const Value& b)
{
    const auto* x = std::get_if<bool>(&a);
    const auto* y = std::get_if<bool>(&b);
    if (!x || !y)
        mismatch(op, a, b);
    return op.kind == Tok::Or ? (*x || *y) : (*x && *y);
}

// An operand of the wrong kind for 'not' or unary minus. Error paths stay out
// of line, so the parser's recursive frames stay small.
[[noreturn, gnu::cold]] void wrongOperand(const Token& op, const Value& v)
{
    throw Error{"cannot apply '" + operatorName(op) + "' to " + kindName(v), op.position};
}

Value negation(const Token& op, const Value& v)
{
    if (op.kind == Tok::Not) {
        if (!std::holds_alternative<bool>(v))
            wrongOperand(op, v);
        return !std::get<bool>(v);
    }
    if (!std::holds_alternative<double>(v))
        wrongOperand(op, v);
    return checkedNumber(-std::get<double>(v), op);
}

[[noreturn, gnu::cold]] void unknownVariable(const Token& name)
{
    throw Error{"unknown variable '" + std::string(name.text) + "'", name.position};
}

// Binding strength of a binary operator; 0 for any other token.
constexpr int OrStrength = 1;
constexpr int AndStrength = 2;
constexpr int NotStrength = 3; // 'not' takes a comparison or anything tighter
constexpr int ComparisonStrength = 4;

int strength(Tok kind)
{
    if (isComparison(kind))
        return ComparisonStrength;
    switch (kind) {
    case Tok::Or: return OrStrength;
    case Tok::And: return AndStrength;
    case Tok::Plus:
    case Tok::Minus: return 5;
    case Tok::Times:
    case Tok::Divide: return 6;
    default: return 0;
    }
}

Value apply(const Token& op, Value a, Value b)
{
    switch (op.kind) {
    case Tok::Or:
    case Tok::And: return logical(op, a, b);
    case Tok::Plus: return add(op, std::move(a), std::move(b));
    case Tok::Minus: return subtract(op, a, b);
    case Tok::Times:
    case Tok::Divide: return multiplyOrDivide(op, a, b);
    default: return compare(op, a, b);
    }
}

class Evaluator {
public:
    Evaluator(std::string_view expression, const Variables& variables) : lexer_(expression), variables_(variables)
    {
        advance();
    }

    Value run()
    {
        Value v = parseBinary(OrStrength);
        if (current_.kind != Tok::End)
            unexpected();
        return v;
    }

private:
    // Holds one level of nesting for the life of a recursive call.
    class Nesting {
    public:
        Nesting(int& depth, size_t position) : depth_(depth)
        {
            if (depth_ >= MaxNesting)
                throw Error{"nesting too deep", position};
            ++depth_;
        }
        ~Nesting() { --depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        int& depth_;
    };

    Token advance() { return std::exchange(current_, lexer_.next()); }

    [[noreturn]] void unexpected() const
    {
        if (current_.kind == Tok::End)
            throw Error{"unexpected end of expression", current_.position};
        throw Error{"unexpected " + quoted(current_.text), current_.position};
    }

    // Operators of at least `least` strength, by precedence climbing: left to
    // right within one strength, so only parentheses, 'not' and minus recurse
    // without bound. Comparisons do not chain.
    Value parseBinary(int least)
    {
        Value left = least <= NotStrength && current_.kind == Tok::Not ? parseNot() : parseUnary();
        for (;;) {
            const int s = strength(current_.kind);
            if (s < least || s == 0)
                return left;
            const Token op = advance();
            left = apply(op, std::move(left), parseBinary(s + 1));
            if (s == ComparisonStrength && isComparison(current_.kind))
                unexpected();
        }
    }

    Value parseNot()
    {
        const Nesting nesting(depth_, current_.position);
        const Token op = advance();
        return negation(op, parseBinary(NotStrength));
    }

    Value parseUnary()
    {
        if (current_.kind != Tok::Minus)
            return parsePrimary();
        const Nesting nesting(depth_, current_.position);
        const Token op = advance();
        return negation(op, parseUnary());
    }

    Value parsePrimary()
    {
        switch (current_.kind) {
        case Tok::Literal: {
            Value v = lexer_.takeLiteral();
            advance();
            return v;
        }
        case Tok::Name: return variable(advance());
        case Tok::Open: {
            const Nesting nesting(depth_, current_.position);
            advance();
            Value v = parseBinary(OrStrength);
            if (current_.kind != Tok::Close)
                throw Error{"')' expected", current_.position};
            advance();
            return v;
        }
        default: unexpected();
        }
    }

    Value variable(const Token& name) const
    {
        const auto found = variables_.find(name.text);
        if (found == variables_.end())
            unknownVariable(name);
        return found->second;
    }

    Lexer lexer_;
    const Variables& variables_;
    Token current_;
    int depth_ = 0;
};

std::string formatNumber(double v) { return shortestDecimal(v == 0 ? 0.0 : v); } // "0", never "-0"

std::string formatDate(Date d)
{
    const CivilDate c = civilDate(d.day);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d/%d/%04lld", c.month, c.day, static_cast<long long>(c.year));
    return buffer;
}

std::string formatValue(const Value& v)
{
    if (auto* x = std::get_if<double>(&v))
        return formatNumber(*x);
    if (auto* s = std::get_if<std::string>(&v))
        return *s;
    if (auto* d = std::get_if<Date>(&v))
        return formatDate(*d);
    return std::get<bool>(v) ? "TRUE" : "FALSE";
}

std::string failure(const Error& e, const char* where)
{
    return "ERROR: " + e.reason + where + " at position " + std::to_string(e.position);
}

std::string evaluate(std::string_view expression, std::string_view variableList)
{
    Variables variables;
    try {
        variables = parseVariables(variableList);
    } catch (const Error& e) {
        return failure(e, " in variables");
    }
    try {
        return formatValue(Evaluator(expression, variables).run());
    } catch (const Error& e) {
        return failure(e, "");
    }
}

} // namespace

TARNWELL_API const char* EvaluateExpression(const char* expression, const char* variables)
{
    static thread_local std::string slot;
    return guarded([&] { return keep(slot, evaluate(textArg(expression), textArg(variables))); },
                   "ERROR: out of memory");
}
