// ValidateCycleExpression and EvaluateCycleExpression on one expression, a
// unit, two dates and an amount.
#include "Expect.h"
#include "FuzzInput.h"
#include "tarnwell.h"

#include <string>

namespace {

// The arguments that stay the same while the expression varies, so that results of different
// expressions can be compared.
struct Cycle {
    int32_t unit;
    ISC_QUAD start, end;
    double amount;

    int32_t evaluate(const std::string& expr) const
    {
        return EvaluateCycleExpression(expr.c_str(), &unit, &start, &end, &amount);
    }
};

// The terms against each other, and the amount test against the amount
// itself: exact whatever the age is.
void checkTerms(const Cycle& c, int32_t n)
{
    const std::string m = std::to_string(n);
    // Each result must be 0 or 1 for the relations below to hold. An error would break them: with
    // -1 for both eq and ne, -1 is not 1 - (-1). The caller therefore comes here only with a unit
    // that passes validation.
    const int32_t eq = c.evaluate("=" + m), ne = c.evaluate("<>" + m);
    const int32_t lt = c.evaluate("<" + m), le = c.evaluate("<=" + m);
    const int32_t gt = c.evaluate(">" + m), ge = c.evaluate(">=" + m);
    const char* routine = "EvaluateCycleExpression";
    expect(eq == 1 - ne, routine, "'=N' is not the opposite of '<>N'");
    expect(lt == 1 - ge, routine, "'<N' is not the opposite of '>=N'");
    expect(gt == 1 - le, routine, "'>N' is not the opposite of '<=N'");
    expect(eq == (le && ge), routine, "'=N' is not '<=N' and '>=N'");
    expect(lt + eq + gt == 1, routine, "the age is not exactly one of below, equal to or above N");
    // A bare N is a cycle. Only its lower limit is checked, not whether the age is a multiple of
    // N; zero and negative N are left out.
    if (n > 0 && c.evaluate(m) == 1)
        expect(gt + eq == 1 && c.evaluate(">0") == 1, routine, "a cycle of N units held for an age below N");
    // Every int32 converts to double exactly, so the comparison does not round. A NaN amount
    // compares false and must give 0.
    expect(c.evaluate("$" + m) == (c.amount >= n ? 1 : 0), routine, "'$X' is not amount >= X");
}

} // namespace

// The order of the reads is the layout of the seed files: expression, unit, two numbers for each
// date, amount, N. A changed order would give existing seeds another meaning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const std::string expr = in.text();
    Cycle c;
    c.unit = in.integer();
    // Braces evaluate from left to right, so the two reads have a fixed order. The cast wraps
    // negative fields: -1 becomes 4294967295, and values above 2147483647 are reached only this
    // way.
    c.start = {in.integer(), static_cast<uint32_t>(in.integer())};
    c.end = {in.integer(), static_cast<uint32_t>(in.integer())};
    c.amount = in.real();
    const int32_t n = in.integer();

    // The simple expression "1" tests the unit alone, whatever the fuzzed expression is.
    if (ValidateCycleExpression("1", &c.unit))
        checkTerms(c, n);

    const int32_t valid = ValidateCycleExpression(expr.c_str(), &c.unit);
    expect(valid == 0 || valid == 1, "ValidateCycleExpression", "neither 0 nor 1");
    const int32_t result = c.evaluate(expr);
    expect(result >= -1 && result <= 1, "EvaluateCycleExpression", "neither -1, 0 nor 1");
    // The two routines must agree on what is an error. Past the return below, result is 0 or 1, so
    // 1 - result is its opposite.
    expect((result == -1) == (valid == 0), "EvaluateCycleExpression", "disagrees with ValidateCycleExpression");
    if (!valid)
        return 0;

    // Prefix operators over a valid expression: each result follows from the first.
    expect(c.evaluate("not " + expr) == 1 - result, "EvaluateCycleExpression", "'not E' is not the opposite of E");
    // The operator stands before both operands. With E given twice, "and" and "or" must both
    // return E's own result.
    expect(c.evaluate("and " + expr + " " + expr) == result, "EvaluateCycleExpression", "'and E E' differs from E");
    expect(c.evaluate("or " + expr + " " + expr) == result, "EvaluateCycleExpression", "'or E E' differs from E");
    return 0;
}
