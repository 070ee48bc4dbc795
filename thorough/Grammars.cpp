/*
 * Builds random test texts by walking small grammars, and offers fixed lists of edge cases beside
 * them. The expression, cycle and regular expression generators recurse with a depth that cuts the
 * choice down to leaves, so they end whatever is drawn. Texts are mostly well formed, and a
 * separate small chance damages them or puts in a broken piece. Randomness comes from the Random
 * passed in, so adding, removing or reordering a draw changes the texts that follow it. Lists
 * repeat an entry to raise its share.
 */
#include "thorough/Grammars.h"

#include <cctype>

namespace thorough::grammars {
namespace {

// The style is drawn once per word: 0 is upper case, 1 is lower case, and 2 draws for each letter,
// so "and" may become "aNd".
std::string anyCase(Random& random, std::string word)
{
    const uint64_t style = random.below(3);
    for (char& c : word) {
        const bool upper = style == 0 || (style == 2 && random.chance(0.5));
        // The cast to unsigned char matters because toupper and tolower are undefined for negative
        // values other than EOF.
        c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                    : std::tolower(static_cast<unsigned char>(c)));
    }
    return word;
}

// `letters` must not be empty. A letter listed twice comes up more often, as `a` and `b` do in
// matchedText.
std::string word(Random& random, std::string_view letters, int shortest, int longest)
{
    std::string text;
    const auto length = random.between(shortest, longest);
    for (int64_t i = 0; i < length; ++i)
        text += letters[random.below(letters.size())];
    return text;
}

// One space mostly; sometimes none, several, or a tab.
std::string gap(Random& random)
{
    static const std::vector<std::string> gaps = {" ", " ", " ", " ", "", "  ", "\t", "   "};
    return random.pick(gaps);
}

const std::string Lower = "abcdefghijklmnopqrstuvwxyz";

} // namespace

// ---- name formats ----------------------------------------------------------

std::string nameFormat(Random& random)
{
    static const std::vector<std::string> fields = {"\\P", "\\F", "\\M", "\\L", "\\S"};
    static const std::vector<std::string> after = {"\\\\ ", "\\\\. ", "\\\\, ", "\\\\-", "\\\\"};
    static const std::vector<std::string> before = {"\\ \\", "\\, \\", "\\(\\", "\\- \\", "\\.\\"};
    static const std::vector<std::string> broken = {"\\X", "\\q", "\\, ", "\\", "\\\\", "\\7"};
    std::string format;
    const auto pieces = random.between(0, 8);
    for (int64_t i = 0; i < pieces; ++i) {
        // Two of the six values give a bare field. A broken piece needs the last value and then
        // the 0.3 chance, about one piece in twenty, so most formats stay readable even at full
        // length.
        switch (random.below(6)) {
        case 0: case 1: format += random.pick(fields); break;
        case 2: format += random.pick(after) + random.pick(fields); break;
        case 3: format += random.pick(before) + random.pick(fields); break;
        case 4: format += word(random, " ,.-()abcXYZ", 1, 3); break;
        default:
            // An error now and then, anywhere: unknown escapes, unclosed
            // texts, a conditional text with no field after it.
            if (random.chance(0.3))
                format += random.pick(broken);
            else
                format += random.pick(fields);
            break;
        }
    }
    return format;
}

// Starts with a full format and shorter ones, then turns to broken or fieldless texts: an unknown
// escape, a lone backslash, unfinished conditional texts, plain text and nothing at all.
std::vector<std::string> nameFormatEdges()
{
    return {"\\\\ \\P\\\\ \\F\\\\. \\M\\\\\\L\\, \\\\S",
            "\\P\\F\\M\\L\\S",
            "\\F \\L",
            "\\L\\, \\\\F",
            "\\,\\ \\F",
            "\\,\\\\F",
            "\\X",
            "\\",
            "\\\\",
            "\\, ",
            "plain text",
            ""};
}

std::string namePart(Random& random)
{
    // The entry \F is data that looks like a format field; it shows up a routine that reads an
    // inserted part as format again.
    static const std::vector<std::string> parts = {"", "", "", "Mr.", "Dr.", "John", "Mary", "J", "Q",
                                                    "Smith", "O'Neil", "Esq.", "Jr.", "III", " ", "\\F"};
    if (random.chance(0.8))
        return random.pick(parts);
    return word(random, "abcdefghijklmnopqrstuvwxyzABCXYZ .,'\\-", 1, 12);
}

// ---- expressions -----------------------------------------------------------

namespace {

std::string number(Random& random)
{
    // No sign is written here, as operand() adds the minus. Fractions are not padded, so 5 and 7
    // give 5.7. The last form puts twenty zeros after a digit: 7 becomes 7e20, beyond a 64-bit
    // integer.
    switch (random.below(5)) {
    case 0: return std::to_string(random.between(0, 20));
    case 1: return std::to_string(random.between(0, 100000));
    case 2: return std::to_string(random.between(0, 99)) + "." + std::to_string(random.between(0, 999));
    case 3: return "0." + std::to_string(random.between(0, 99));
    default: return std::to_string(random.between(0, 9)) + "00000000000000000000";
    }
}

std::string dateLiteral(Random& random)
{
    // The chance widens the range instead of forcing a bad value, so month 0 or 13 is rarer than
    // one in twenty. Day 28 is the usual limit because every month has it; the wider range can
    // give dates such as 2/30.
    const auto month = random.between(random.chance(0.05) ? 0 : 1, random.chance(0.05) ? 13 : 12);
    const auto day = random.between(random.chance(0.05) ? 0 : 1, random.chance(0.1) ? 32 : 28);
    const auto year = random.chance(0.5) ? random.between(0, 99) : random.between(1000, 2999);
    std::string yy = std::to_string(year);
    // Years below 10 get a leading zero, so 7 is written as 07; four-digit years pass unchanged.
    if (year < 10)
        yy = "0" + yy;
    return "{" + std::to_string(month) + "/" + std::to_string(day) + "/" + yy + "}";
}

std::string textLiteral(Random& random)
{
    // The alphabet holds no quote characters, so the literal always closes where it should.
    // Unclosed texts come from the damage done in expression().
    const std::string body = word(random, "abc XYZ123.,", 0, 8);
    return random.chance(0.5) ? "'" + body + "'" : "\"" + body + "\"";
}

// Declared ahead because binary() and operand() call each other.
std::string operand(Random& random, int depth);

std::string binary(Random& random, int depth)
{
    static const std::vector<std::string> operators = {"or", "and", "=", "<>", "!=", "<", "<=", ">", ">=",
                                                        "+", "-", "*", "/"};
    std::string op = random.pick(operators);
    // Only the word operators have a case to vary. With an empty gap they can run into their
    // neighbours, as in n1andn2, which then reads as one name.
    if (op == "or" || op == "and")
        op = anyCase(random, op);
    return operand(random, depth + 1) + gap(random) + op + gap(random) + operand(random, depth + 1);
}

std::string operand(Random& random, int depth)
{
    // Beyond depth 3 only the six leaf choices remain, which ends the recursion. Choices 6 and 9
    // pass the depth on unchanged, but binary() raises it for its operands.
    const uint64_t choice = depth > 3 ? random.below(6) : random.below(10);
    switch (choice) {
    case 0: return number(random);
    case 1: return textLiteral(random);
    case 2: return dateLiteral(random);
    case 3: return anyCase(random, random.chance(0.5) ? "true" : "false");
    case 4: {
        // x9 is missing from the names variables() can define, so it stands for an unknown
        // variable.
        static const std::vector<std::string> names = {"n1", "n2", "s1", "d1", "b1", "x9"};
        return random.pick(names);
    }
    case 5: return number(random);
    case 6: return "(" + binary(random, depth) + ")";
    case 7: return anyCase(random, "not") + " " + operand(random, depth + 1);
    case 8: return "-" + operand(random, depth + 1);
    // Without brackets the nested operator meets the outer one directly, so the routine's own
    // precedence decides the result.
    default: return binary(random, depth);
    }
}

} // namespace

std::string expression(Random& random)
{
    std::string text = random.chance(0.7) ? binary(random, 0) : operand(random, 0);
    // The damage does not promise an error: dropping a digit of 12 leaves a valid 1.
    if (random.chance(0.15)) {
        // A syntax error: a character dropped, doubled or a stray one put in.
        static const std::string stray = "()+*'\"{}<=!@#";
        const auto at = text.empty() ? 0 : random.below(text.size());
        switch (random.below(3)) {
        case 0: if (!text.empty()) text.erase(at, 1); break;
        case 1: if (!text.empty()) text.insert(at, 1, text[at]); break;
        default: text.insert(at, 1, stray[random.below(stray.size())]); break;
        }
    }
    return text;
}

std::vector<std::string> expressionEdges()
{
    // Covers precedence, division by zero, mixed types, unclosed texts, a thirteenth month and a
    // number too large for 64 bits. The comparison of years 50 and 49 depends on the century given
    // to each.
    return {"", "15", "2.5", "1 + 2 * 3", "(1 + 2) * 3", "-5 - -5", "10 / 4", "1 / 0", "'a' + 'b'",
            "\"x\" = 'x'", "{12/1/97} + 30", "{1/1/50} < {1/1/49}", "TRUE and FALSE", "not true Or false",
            "n1 * 2", "s1", "d1 - 1", "unknown", "1 +", "(1", "'open", "1 < 'a'", "{13/1/97}",
            "100000000000000000000000", "0.1 + 0.2", "1 <= 1 and 2 >= 3 or 1 != 1 and 2 <> 3"};
}

std::string variables(Random& random)
{
    std::string list;
    const auto count = random.between(0, 4);
    static const std::vector<std::string> names = {"n1", "n2", "s1", "d1", "b1"};
    // Names are drawn independently of value types and of each other, so n1 may hold a text or
    // appear twice. An empty gap can also join name and value: n1 and 5 become n15.
    for (int64_t i = 0; i < count; ++i) {
        if (!list.empty())
            list += gap(random);
        list += random.pick(names) + gap(random);
        switch (random.below(4)) {
        case 0: list += number(random); break;
        case 1: list += textLiteral(random); break;
        case 2: list += dateLiteral(random); break;
        default: list += anyCase(random, "true"); break;
        }
    }
    return list;
}

std::vector<std::string> variablesEdges()
{
    return {"", "d1 {12/1/97} s1 'hello world' n1 15", "n1 15 n2 2.5", "b1 TRUE", "n1", "n1 'x' n1 2",
            "s1 \"two words\""};
}

// ---- cycle expressions -----------------------------------------------------

namespace {

std::string cycleTerm(Random& random)
{
    static const std::vector<std::string> comparisons = {"=", "<>", "<", "<=", ">", ">="};
    // Signs and amounts are written without inner blanks. The cents are not padded, so 12 and 5
    // give $12.5.
    switch (random.below(4)) {
    case 0: return std::to_string(random.between(random.chance(0.1) ? -3 : 0, 30));
    case 1: return random.pick(comparisons) + std::to_string(random.between(-2, 30));
    case 2: return "$" + std::to_string(random.between(-10, 50000));
    default: return "$" + std::to_string(random.between(0, 999)) + "." + std::to_string(random.between(0, 99));
    }
}

std::string cycle(Random& random, int depth)
{
    // Operators stand before their operands, as in "and 12 $20000", so no brackets are needed.
    // Beyond depth 3 the choice is fixed to a term. An empty gap may join two numbers, 12 and 3
    // into 123, and leave an operator one operand short.
    const uint64_t choice = depth > 3 ? 3 : random.below(5);
    switch (choice) {
    case 0: return anyCase(random, "and") + gap(random) + cycle(random, depth + 1) + gap(random) + cycle(random, depth + 1);
    case 1: return anyCase(random, "or") + gap(random) + cycle(random, depth + 1) + gap(random) + cycle(random, depth + 1);
    case 2: return anyCase(random, "not") + gap(random) + cycle(random, depth + 1);
    default: return cycleTerm(random);
    }
}

} // namespace

std::string cycleExpression(Random& random)
{
    std::string text = cycle(random, 0);
    if (random.chance(0.15)) {
        static const std::vector<std::string> broken = {"and 1", "or", "not", ">= 5", "0", "12 12", "x", "$",
                                                         "=", "and 1 2 3", "$abc"};
        // Half of the time the broken piece replaces the text, otherwise it follows a complete
        // expression and tests how trailing words are handled.
        text = random.chance(0.5) ? random.pick(broken) : text + " " + random.pick(broken);
    }
    return text;
}

std::vector<std::string> cycleExpressionEdges()
{
    return {"and 12 $20000", "12", "1", "0", "=0", "=-1", "$-5", ">= 5", ">=5", "<>3", "not 2",
            "OR 3 <=4", "  and\t1   $0  ", "", "and 1", "x"};
}

// ---- regular expressions ---------------------------------------------------

namespace {

std::string pattern(Random& random, int depth)
{
    std::string text;
    const auto pieces = random.between(1, 4);
    for (int64_t i = 0; i < pieces; ++i) {
        std::string atom;
        // Groups are opened at depths 0 to 2 only; at depth 3 just the first four atoms remain.
        // Quantifiers may follow a group, giving nested repeats such as (a+)+.
        switch (depth > 2 ? random.below(4) : random.below(6)) {
        case 0: atom = word(random, "abc", 1, 2); break;
        case 1: atom = random.chance(0.5) ? "." : "[a-b]"; break;
        case 2: {
            static const std::vector<std::string> classes = {"\\d", "\\w", "\\s", "[^a]", "[abc]", "\\."};
            atom = random.pick(classes);
            break;
        }
        case 3: atom = "a"; break;
        case 4: atom = "(" + pattern(random, depth + 1) + ")"; break;
        default: atom = "(" + pattern(random, depth + 1) + "|" + pattern(random, depth + 1) + ")"; break;
        }
        static const std::vector<std::string> quantifiers = {"", "", "", "*", "+", "?", "{1,3}", "{2}", "*?"};
        text += atom + random.pick(quantifiers);
    }
    return text;
}

} // namespace

std::string regularExpression(Random& random)
{
    std::string text = pattern(random, 0);
    // Alternation appears only inside brackets, so an anchor added here applies to the whole
    // pattern.
    if (random.chance(0.1))
        text = "^" + text;
    if (random.chance(0.1))
        text += "$";
    if (random.chance(0.15)) {
        static const std::vector<std::string> broken = {"(", ")", "[", "*", "\\", "{2,1}", "(?<", "[z-a]"};
        // The position may be either end or inside a class, where a piece such as ( is an ordinary
        // character and the pattern stays valid.
        text.insert(random.below(text.size() + 1), random.pick(broken));
    }
    return text;
}

std::vector<std::string> regularExpressionEdges()
{
    // (a+)+$ and (a|aa)*b are slow for a backtracking matcher on long runs of `a` that fail at the
    // end, which matchedText and its edges supply.
    return {"", "a", ".*", "a|b", "(a+)+$", "(a|aa)*b", "^abc$", "[a-c]+", "\\d{3}", "(", "[", "*a", "a{2,1}",
            "\\", "(?i)ABC", "a{1000}"};
}

std::string matchedText(Random& random)
{
    // The final ! defeats a pattern that needs `a` up to the end; a backtracking matcher may then
    // try the many ways of splitting the run.
    if (random.chance(0.05))
        return std::string(static_cast<std::size_t>(random.between(20, 40)), 'a') + "!";
    return word(random, "aabbc1 .", 0, 8);
}

std::vector<std::string> matchedTextEdges()
{
    return {"", "a", "abc", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!", "123", "ab ab", "ABC"};
}

// ---- surnames --------------------------------------------------------------

std::string surname(Random& random)
{
    // H and W between letters of one code, runs of one code, vowels between.
    std::string name = word(random, "bcdfgklmnprstvhwaeiouyjqxz", 1, 10);
    // Indexing is valid because word() was asked for at least one letter.
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (random.chance(0.2))
        name = anyCase(random, name);
    // The separator may land at either end, so a name can start or finish with a blank or hyphen.
    if (random.chance(0.05))
        name.insert(random.below(name.size() + 1), random.chance(0.5) ? "-" : " ");
    return name;
}

std::vector<std::string> surnameEdges()
{
    // Includes names with H or W between consonants, doubled letters, a single letter, digits
    // only, nothing at all, and a name broken by an apostrophe.
    return {"Smith", "Bremner", "Washington", "Ashcraft", "Ashcroft", "Tymczak", "Pfister", "Lee", "Gutierrez",
            "Jackson", "Honeyman", "Rubin", "Schmidt", "Sczcz", "A", "", "123", "smith", "O'Hara", "Hhhhh",
            "Bwb"};
}

} // namespace thorough::grammars
