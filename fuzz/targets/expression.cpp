// EvaluateExpression on one expression and one variable list.
#include "Expect.h"
#include "FuzzInput.h"
#include "tarnwell.h"

#include <string>
#include <string_view>

namespace {

constexpr std::string_view ErrorMark = "ERROR: ";

bool isError(std::string_view r) { return r.starts_with(ErrorMark); }

// A text value can repeat the longest variable once per name in the
// expression; a number is written in at most a few hundred digits; an error
// quotes a piece of the input, each control byte as four characters.
size_t resultBound(const std::string& expression, const std::string& variables)
{
    return 512 + 4 * (expression.size() + variables.size()) + (expression.size() + 1) * (variables.size() + 1);
}

std::string evaluate(const std::string& expression, const std::string& variables)
{
    return std::string(resultText(EvaluateExpression(expression.c_str(), variables.c_str()),
                                  resultBound(expression, variables), "EvaluateExpression"));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Consumes a run of digits of length `min` to `max`.
bool digits(std::string_view& s, size_t min, size_t max)
{
    size_t n = 0;
    while (n < s.size() && isDigit(s[n]))
        ++n;
    if (n < min || n > max)
        return false;
    s.remove_prefix(n);
    return true;
}

bool consume(std::string_view& s, char c)
{
    if (s.empty() || s[0] != c)
        return false;
    s.remove_prefix(1);
    return true;
}

bool isNumber(std::string_view s)
{
    consume(s, '-');
    if (!digits(s, 1, std::string_view::npos))
        return false;
    return s.empty() || (consume(s, '.') && digits(s, 1, std::string_view::npos) && s.empty());
}

bool isDate(std::string_view s)
{
    return digits(s, 1, 2) && consume(s, '/') && digits(s, 1, 2) && consume(s, '/') && digits(s, 4, 4) && s.empty();
}

// Without a quote no text value can arise, so every result is a truth
// value, a number, a date or an error.
bool mayMakeText(const std::string& expression, const std::string& variables)
{
    return (expression + variables).find_first_of("'\"") != std::string::npos;
}

// Whether a result that reads like an error is really a text value: a value
// equals itself, an error stays an error. (Near the nesting bound the extra
// parentheses fail too, and the text is then taken for an error.)
bool isTextValue(const std::string& expression, const std::string& variables)
{
    return mayMakeText(expression, variables) &&
           evaluate("(" + expression + ") = (" + expression + ")", variables) == "TRUE";
}

// What a value gives with itself, by its kind; the extra parentheses may
// only reach the nesting bound.
void checkAlgebra(const std::string& expression, const std::string& variables, const std::string& result)
{
    const std::string e = "(" + expression + ")";
    auto holds = [&](const std::string& probe, const std::string& expected) {
        const std::string r = evaluate(probe, variables);
        return r == expected || isError(r);
    };
    const char* routine = "EvaluateExpression";
    expect(holds(e + " = " + e, "TRUE"), routine, "a value does not equal itself");
    if (result == "TRUE" || result == "FALSE")
        expect(holds("not " + e, result == "TRUE" ? "FALSE" : "TRUE"), routine, "'not' kept the truth value");
    else if (!mayMakeText(expression, variables))
        expect(holds(e + " - " + e, "0"), routine, "a number or date minus itself is not 0");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const std::string expression = in.text();
    const std::string variables = in.text();

    const std::string result = evaluate(expression, variables);
    if (!mayMakeText(expression, variables))
        expect(isError(result) || result == "TRUE" || result == "FALSE" || isNumber(result) || isDate(result),
               "EvaluateExpression", "neither a value nor an error");
    if (isError(result)) {
        if (!isTextValue(expression, variables))
            expect(result.find_first_of("\r\n") == std::string::npos, "EvaluateExpression",
                   "an error reason of more than one line");
        return 0;
    }

    // Blanks around a value and parentheses around it change nothing; the
    // parentheses may only reach the nesting bound.
    expect(evaluate(" " + expression + " ", variables) == result, "EvaluateExpression",
           "blanks around the expression changed its value");
    const std::string nested = evaluate("(" + expression + ")", variables);
    expect(nested == result || isError(nested), "EvaluateExpression", "parentheses changed the value");
    checkAlgebra(expression, variables, result);
    return 0;
}
