/*
 * Turns declaration scripts into Declaration records and writes such records back as SQL. Reading
 * starts by splitting the script into a code view and a comments view of the same length, so that
 * one offset means the same place in the script and in both views. The code view is cut into
 * statements, and each declaration found goes through tokenize and a StatementReader of its own.
 * Whatever cannot be read is thrown as Unreadable and caught per declaration, where it becomes a
 * Problem with its line. Writing needs no such state: declarationSql assembles one statement, and
 * declarationScript calls it for each signature of a table.
 */
#include "declarations/Declarations.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <stdexcept>

namespace declarations {
namespace {

using bindings::Parameter;
using bindings::Passing;
using bindings::Type;

// The longest name the server keeps, and the longest texts it passes.
constexpr std::size_t MaxNameLength = 31;
constexpr int MaxCharLength = 32767;
constexpr int MaxVarCharLength = 32765;

// The cast to unsigned char matters: std::toupper is undefined for a negative char, which a byte
// above 127 may be. The same holds for the other character tests here.
std::string upper(std::string_view word)
{
    std::string result(word);
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

bool isWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
// Digits, "_" and "$" may continue a word but not begin one, so "9A" is read as a number followed
// by a word.
bool isWordPart(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

// Two copies of the script, each as long as it and with its line breaks:
// the code with every comment blanked, and the comments' text with the code
// and the comment marks blanked (including a leading "*" on a line inside a
// block comment). Offsets, and so lines, are the script's own.
struct Views {
    std::string code;
    std::string comments;
    std::vector<Problem> problems;
};

// Both views start as spaces, and each character outside a comment mark is copied into the view it
// belongs to. What is never copied stays blank, which is how marks vanish without moving any
// offset.
Views split(std::string_view script)
{
    Views views{std::string(script.size(), ' '), std::string(script.size(), ' '), {}};
    // A line break goes into both views, whichever of them owns the text around it; otherwise
    // their lines would no longer match the script's.
    auto keepBreaks = [&](std::size_t i) {
        if (script[i] == '\n')
            views.code[i] = views.comments[i] = '\n';
    };
    auto lineOf = [&](std::size_t offset) {
        return 1 + static_cast<int>(std::count(script.begin(), script.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
    };
    std::size_t i = 0;
    while (i < script.size()) {
        const char c = script[i];
        const char next = i + 1 < script.size() ? script[i + 1] : '\0';
        if (c == '-' && next == '-') {
            i += 2;
            // The loop stops in front of the line break and leaves it to the next round, where the
            // last branch puts it into both views.
            while (i < script.size() && script[i] != '\n')
                views.comments[i] = script[i], ++i;
        } else if (c == '/' && next == '*') {
            const std::size_t start = i;
            i += 2;
            // Starts false, so a "*" on the opening line of the comment is kept as text. After a
            // line break, blanks leave it true and the first "*" is dropped; any other character
            // ends the line's start. From "\n * DECLARE" only the break and " DECLARE" remain.
            bool lineStart = false;
            while (i < script.size() && !(script[i] == '*' && i + 1 < script.size() && script[i + 1] == '/')) {
                if (script[i] == '\n')
                    lineStart = true, keepBreaks(i);
                else if (lineStart && script[i] == '*')
                    lineStart = false;
                else if (lineStart && (script[i] == ' ' || script[i] == '\t'))
                    ;
                else
                    lineStart = false, views.comments[i] = script[i];
                ++i;
            }
            // An unclosed comment runs to the end of the script. Its text is still in the comments
            // view, the problem points at the opening mark, and the step below moves past the end,
            // which ends the outer loop.
            if (i >= script.size())
                views.problems.push_back({lineOf(start), "a comment that begins here is never closed"});
            i += 2;
        } else if (c == '\'' || c == '"') {
            // A quoted text or name: a comment mark inside it is not one.
            views.code[i++] = c;
            // A doubled quote belongs to the text: in 'it''s' the second of the two is copied at
            // once and the loop goes on. A quote that is never closed takes the rest of the script
            // into the code view.
            while (i < script.size()) {
                views.code[i] = script[i];
                keepBreaks(i);
                if (script[i++] == c) {
                    if (i < script.size() && script[i] == c)
                        views.code[i] = c, ++i;
                    else
                        break;
                }
            }
        } else {
            views.code[i] = c;
            keepBreaks(i);
            ++i;
        }
    }
    return views;
}

// The end of the statement that begins at `from`: the offset of its
// terminator outside quotes, or npos.
std::size_t statementEnd(std::string_view text, std::size_t from, std::string_view terminator)
{
    // Comment marks need no care here, because the callers pass a view and not the script itself.
    // A quote left open runs to the end of the text and so gives npos.
    std::size_t i = from;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i++] == c) {
                    if (i < text.size() && text[i] == c)
                        ++i;
                    else
                        break;
                }
            }
        } else if (text.compare(i, terminator.size(), terminator) == 0) {
            // Compared at every offset outside quotes, since SET TERM can set a terminator of
            // several characters.
            return i;
        } else {
            ++i;
        }
    }
    return std::string_view::npos;
}

// Word and Quoted are kept apart because only a Word can act as a keyword: a function named
// "RETURNS" in quotes does not end the arguments.
enum class TokenKind { Word, Quoted, String, Number, Symbol, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text; // a word upper-cased; a quoted name or string without its quotes
};

// A failure to read one declaration; the message says what was expected.
struct Unreadable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Cuts one statement into tokens and closes the list with an End token, which
// StatementReader::peek relies on. Quotes that stay open are the only failure; the message has no
// function name yet, as the name has not been read.
std::vector<Token> tokenize(std::string_view text)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (isWordStart(c)) {
            const std::size_t start = i;
            while (i < text.size() && isWordPart(text[i]))
                ++i;
            tokens.push_back({TokenKind::Word, upper(text.substr(start, i - start))});
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // Only digits are taken, so a sign or a point becomes a symbol of its own: "1.5" gives
            // three tokens, and a signed number is refused where a number is expected.
            const std::size_t start = i;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
                ++i;
            tokens.push_back({TokenKind::Number, std::string(text.substr(start, i - start))});
        } else if (c == '\'' || c == '"') {
            std::string content;
            bool closed = false;
            ++i;
            while (i < text.size()) {
                if (text[i] == c) {
                    // A doubled quote adds one quote to the content, so "A""B" is the name A"B.
                    // This must be tested before the quote is taken as the closing one.
                    if (i + 1 < text.size() && text[i + 1] == c) {
                        content += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                content += text[i++];
            }
            if (!closed)
                throw Unreadable(c == '"' ? "a quoted name is never closed" : "a quoted text is never closed");
            tokens.push_back({c == '"' ? TokenKind::Quoted : TokenKind::String, std::move(content)});
        } else {
            // Any other character is accepted as a symbol here; if it has no place in a
            // declaration, the reader fails when it gets to it and can then name the function.
            tokens.push_back({TokenKind::Symbol, std::string(1, c)});
            ++i;
        }
    }
    tokens.push_back({TokenKind::End, {}});
    return tokens;
}

// Shows a token in an error message. A word appears upper-cased, not as the script wrote it.
std::string describe(const Token& token)
{
    switch (token.kind) {
    case TokenKind::End: return "the end of the statement";
    case TokenKind::Quoted: return "\"" + token.text + "\"";
    case TokenKind::String: return "'" + token.text + "'";
    default: return "'" + token.text + "'";
    }
}

// The types that passing accepts with BY VALUE. Type::Date is not among them, so TIMESTAMP BY
// VALUE is refused, and so is DATE BY VALUE in dialect 1, while in dialect 3 DATE is Type::SqlDate
// and passes.
bool scalar(Type type)
{
    switch (type) {
    case Type::SmallInt: case Type::Integer: case Type::BigInt: case Type::Float: case Type::Double:
    case Type::SqlDate: case Type::SqlTime: return true;
    default: return false;
    }
}

// What one argument or the result yields while it is read. A reason in `unsupported` is no
// failure: the declaration is well formed and is kept, with the reason copied to it.
struct Value {
    Parameter parameter;
    Declared declared;
    std::string unsupported;
};

// A parser that goes once from left to right over the tokens of one declaration. next_ is its only
// moving part: the methods look at the token there, step over it when it fits, or throw through
// fail. An instance serves one call of read.
class StatementReader {
public:
    StatementReader(std::vector<Token> tokens, int dialect) : tokens_(std::move(tokens)), dialect_(dialect) {}

    Declaration read()
    {
        Declaration d;
        expect("DECLARE");
        expect("EXTERNAL");
        expect("FUNCTION");
        d.signature.name = name();
        // From here on each failure names the function; earlier ones have no name to give.
        context_ = d.signature.name + ": ";
        // RETURNS right after the name means a function without arguments. It is only looked at
        // here and consumed below, where both paths meet.
        if (!isWord("RETURNS")) {
            do {
                const std::size_t number = d.arguments.size() + 1;
                Value argument = value("argument " + std::to_string(number));
                // The type must be read before its passing, because BY VALUE is checked against
                // it.
                argument.parameter.passing = passing(argument, "argument " + std::to_string(number), true);
                if (accept("NULL")) {
                    // A null arrives as a null address, which an argument passed by value has no
                    // room for.
                    if (argument.parameter.passing == Passing::Value)
                        fail("argument " + std::to_string(number) + ": NULL needs an argument passed by reference");
                    argument.declared.nullAllowed = true;
                }
                // The server passes a null as a descriptor with its null flag set.
                if (argument.parameter.passing == Passing::Descriptor)
                    argument.declared.nullAllowed = true;
                // Only the first reason is kept, so the message names the leftmost argument that
                // prevents a call.
                if (d.unsupported.empty() && !argument.unsupported.empty())
                    d.unsupported = "argument " + std::to_string(number) + ": " + argument.unsupported;
                d.signature.parameters.push_back(argument.parameter);
                d.arguments.push_back(argument.declared);
            } while (accept(","));
        }
        if (!accept("RETURNS"))
            fail("expected ',' or RETURNS after the arguments, found " + describe(peek()));
        if (accept("PARAMETER")) {
            d.returnsParameter = number("RETURNS PARAMETER");
            const int count = static_cast<int>(d.arguments.size());
            // The position counts from 1: with two arguments 1 and 2 are accepted, 0 and 3 fail.
            // The check has to come before the index below is formed.
            if (d.returnsParameter < 1 || d.returnsParameter > count)
                fail("RETURNS PARAMETER " + std::to_string(d.returnsParameter) + ", but the function has "
                     + std::to_string(count) + (count == 1 ? " argument" : " arguments"));
            const Parameter& named = d.signature.parameters[static_cast<std::size_t>(d.returnsParameter - 1)];
            // The answer comes back through the argument's address, so an argument passed by value
            // cannot carry it.
            if (named.passing == Passing::Value)
                fail("RETURNS PARAMETER " + std::to_string(d.returnsParameter) + " names an argument passed by value");
            // A Void result says that nothing is returned directly. FREE_IT is read only in the
            // other branch, so after RETURNS PARAMETER n it fails as an unexpected word.
            d.signature.result = Parameter{Type::Void, Passing::Value, 0};
        } else {
            Value result = value("the result");
            result.parameter.passing = passing(result, "the result", false);
            d.freeIt = accept("FREE_IT");
            if (d.freeIt && result.parameter.passing == Passing::Value)
                fail("FREE_IT frees a result returned by address, but this one is returned by value");
            if (d.unsupported.empty() && !result.unsupported.empty())
                d.unsupported = "the result: " + result.unsupported;
            d.signature.result = result.parameter;
            d.result = result.declared;
        }
        // The two clauses may come in either order. An empty optional means not seen yet, which
        // lets clause detect a repeated one and the checks below a missing one.
        std::optional<std::string> entry, module;
        while (peek().kind != TokenKind::End) {
            if (accept("ENTRY_POINT"))
                clause(entry, "ENTRY_POINT");
            else if (accept("MODULE_NAME"))
                clause(module, "MODULE_NAME");
            else
                fail("expected ENTRY_POINT or MODULE_NAME, found " + describe(peek()));
        }
        if (!entry)
            fail("ENTRY_POINT is missing");
        if (!module)
            fail("MODULE_NAME is missing");
        d.entryPoint = *entry;
        d.moduleName = *module;
        return d;
    }

private:
    // Being [[noreturn]], it may stand as the last statement of a method that has to return a
    // value, as in passing.
    [[noreturn]] void fail(const std::string& reason) const { throw Unreadable(context_ + reason); }

    // Clamped to the last token, so looking ahead near the end yields End instead of reading out
    // of range. This needs a list that is never empty, which tokenize ensures.
    const Token& peek(std::size_t ahead = 0) const { return tokens_[std::min(next_ + ahead, tokens_.size() - 1)]; }
    bool isWord(const char* word, std::size_t ahead = 0) const
    {
        return peek(ahead).kind == TokenKind::Word && peek(ahead).text == word;
    }
    // Steps over the token only when it matches, so a failed attempt leaves the position for the
    // next alternative. Quoted names and strings never match, even with the same text.
    bool accept(const char* word)
    {
        const Token& token = peek();
        if ((token.kind == TokenKind::Word || token.kind == TokenKind::Symbol) && token.text == word) {
            ++next_;
            return true;
        }
        return false;
    }
    void expect(const char* word)
    {
        if (!accept(word))
            fail(std::string("expected ") + word + ", found " + describe(peek()));
    }

    // An unquoted name arrives upper-cased and a quoted one keeps its case, so foo and "FOO" are
    // the same function but "foo" is another. The length is counted in bytes: 31 pass, 32 fail.
    std::string name()
    {
        const Token& token = peek();
        if (token.kind != TokenKind::Word && token.kind != TokenKind::Quoted)
            fail("expected the function's name, found " + describe(token));
        if (token.text.empty())
            fail("the function's name is empty");
        if (token.text.size() > MaxNameLength)
            fail("the name " + describe(token) + " is longer than " + std::to_string(MaxNameLength) + " characters");
        ++next_;
        return token.text;
    }

    // from_chars reports a value too large for an int as an error, so an endless row of digits
    // fails like a missing number. The result is never negative, because a Number token holds
    // digits only.
    int number(const std::string& what)
    {
        const Token& token = peek();
        int value = 0;
        if (token.kind != TokenKind::Number
            || std::from_chars(token.text.data(), token.text.data() + token.text.size(), value).ec != std::errc{})
            fail(what + " needs a whole number, found " + describe(token));
        ++next_;
        return value;
    }

    // Takes the text after a keyword that accept has already consumed.
    void clause(std::optional<std::string>& into, const char* keyword)
    {
        if (into)
            fail(std::string(keyword) + " is given twice");
        if (peek().kind != TokenKind::String)
            fail(std::string(keyword) + " needs a quoted text, found " + describe(peek()));
        into = peek().text;
        ++next_;
        if (into->empty())
            fail(std::string(keyword) + " is empty");
    }

    // "(n)" after a text type; `required` when the type has no default.
    int length(const std::string& what, const char* type, bool required, int most)
    {
        // Without parentheses the length is 1 where the type allows that, as in a bare CHAR;
        // CSTRING and VARCHAR fail instead.
        if (!accept("(")) {
            if (required)
                fail(what + ": " + type + " needs a length: " + type + "(n)");
            return 1;
        }
        const int n = number(what + ": the length of " + type);
        if (n < 1 || n > most)
            fail(what + ": the length of " + type + " must be 1 to " + std::to_string(most) + ", not "
                 + std::to_string(n));
        if (!accept(")"))
            fail(what + ": expected ')' after the length, found " + describe(peek()));
        return n;
    }

    void characterSet(const std::string& what)
    {
        // Both words are checked before either is consumed. The character set's name is stepped
        // over and not recorded, and the length stays as written.
        if (isWord("CHARACTER") && isWord("SET", 1)) {
            next_ += 2;
            if (peek().kind != TokenKind::Word && peek().kind != TokenKind::Quoted)
                fail(what + ": expected the name of a character set, found " + describe(peek()));
            ++next_;
        }
    }

    // Reads a type with its length or digits and stops there. Passing, NULL and FREE_IT are left
    // to read, since they differ between an argument and the result.
    Value value(const std::string& what)
    {
        const Token& token = peek();
        if (token.kind != TokenKind::Word)
            fail(what + ": expected a type, found " + describe(token));
        const std::string word = token.text;
        ++next_;
        Value v;
        Parameter& p = v.parameter;
        // The types that are one word with nothing after it. TIMESTAMP maps to Type::Date, the
        // same type a DATE gets in dialect 1.
        static const std::map<std::string, Type, std::less<>> Plain = {
            {"SMALLINT", Type::SmallInt}, {"INTEGER", Type::Integer}, {"INT", Type::Integer},
            {"BIGINT", Type::BigInt},     {"FLOAT", Type::Float},     {"TIME", Type::SqlTime},
            {"TIMESTAMP", Type::Date},
        };
        if (auto plain = Plain.find(word); plain != Plain.end()) {
            p.type = plain->second;
        } else if (word == "DOUBLE") {
            if (!accept("PRECISION"))
                fail(what + ": expected PRECISION after DOUBLE, found " + describe(peek()));
            p.type = Type::Double;
        } else if (word == "DATE") {
            // In dialect 1 a DATE is a whole timestamp.
            p.type = dialect_ == 1 ? Type::Date : Type::SqlDate;
        } else if (word == "CSTRING") {
            p.type = Type::Text;
            p.length = length(what, "CSTRING", true, MaxCharLength);
            characterSet(what);
        } else if (word == "VARCHAR" || ((word == "CHAR" || word == "CHARACTER") && isWord("VARYING"))) {
            // CHAR VARYING and CHARACTER VARYING have a second word still to consume. This branch
            // must stay ahead of the plain CHAR one, which would leave VARYING unread.
            if (word != "VARCHAR")
                ++next_;
            p.type = Type::VarChar;
            p.length = length(what, "VARCHAR", true, MaxVarCharLength);
            characterSet(what);
        } else if (word == "CHAR" || word == "CHARACTER") {
            p.type = Type::Char;
            p.length = length(what, "CHAR", false, MaxCharLength);
            characterSet(what);
        } else if (word == "NUMERIC" || word == "DECIMAL") {
            numeric(v, what, word == "DECIMAL");
        } else if (word == "BLOB") {
            p.type = Type::Blob;
            // The tail is read although the function cannot be called, so that the clauses after
            // it can still be reached.
            blobTail(what);
            v.unsupported = "a BLOB is passed as a blob handle with callbacks that only the engine provides";
        } else {
            fail(what + ": unknown type " + describe(token));
        }
        return v;
    }

    void numeric(Value& v, const std::string& what, bool decimal)
    {
        Declared& d = v.declared;
        d.decimal = decimal;
        // The precision when no digits are given: a bare NUMERIC is treated as NUMERIC(9,0) and
        // stored as an Integer.
        d.precision = 9;
        if (accept("(")) {
            d.precision = number(what + ": the precision");
            if (accept(","))
                d.scale = number(what + ": the scale");
            if (!accept(")"))
                fail(what + ": expected ')' after the precision, found " + describe(peek()));
        }
        if (d.precision < 1 || d.precision > 18)
            fail(what + ": the precision must be 1 to 18, not " + std::to_string(d.precision));
        // number gives no negative value, so the upper bound is enough: NUMERIC(4,4) passes,
        // NUMERIC(4,5) fails.
        if (d.scale > d.precision)
            fail(what + ": the scale " + std::to_string(d.scale) + " is greater than the precision "
                 + std::to_string(d.precision));
        // How the server stores it: NUMERIC(1-4) in two bytes, DECIMAL(1-4)
        // and (5-9) in four, the rest in eight (a double in dialect 1).
        if (d.precision <= 4 && !decimal)
            v.parameter.type = Type::SmallInt;
        else if (d.precision <= 9)
            v.parameter.type = Type::Integer;
        else
            v.parameter.type = dialect_ == 1 ? Type::Double : Type::BigInt;
        // A double has no fixed digits, so NUMERIC(15,2) in dialect 1 is from here on a plain
        // double, and typeText shows it as one. Clearing is harmless to nullAllowed, which read
        // sets later.
        if (v.parameter.type == Type::Double)
            d = Declared{};
    }

    void blobTail(const std::string& what)
    {
        // The two clauses are accepted in any order, and their values are checked for form only,
        // then dropped. The first token that begins neither ends the tail and stays unread.
        while (true) {
            if (accept("SUB_TYPE")) {
                if (peek().kind != TokenKind::Number && peek().kind != TokenKind::Word)
                    fail(what + ": expected a blob sub-type, found " + describe(peek()));
                ++next_;
            } else if (isWord("SEGMENT") && isWord("SIZE", 1)) {
                next_ += 2;
                number(what + ": SEGMENT SIZE");
            } else {
                return;
            }
        }
    }

    // Without BY a value goes by reference. `argument` is false for the result, which makes
    // SCALAR_ARRAY an error there.
    Passing passing(Value& v, const std::string& what, bool argument)
    {
        if (!accept("BY"))
            return Passing::Reference;
        if (accept("VALUE")) {
            if (!scalar(v.parameter.type))
                fail(what + ": " + typeText(v.parameter, v.declared) + " cannot be passed by value");
            return Passing::Value;
        }
        if (accept("DESCRIPTOR"))
            return Passing::Descriptor;
        if (argument && accept("SCALAR_ARRAY")) {
            // Reference is only a placeholder in this case; the reason stored here is what marks
            // the function as one that cannot be called.
            v.unsupported = "BY SCALAR_ARRAY passes an array that only the engine provides";
            return Passing::Reference;
        }
        fail(what + ": expected VALUE or DESCRIPTOR after BY, found " + describe(peek()));
    }

    std::vector<Token> tokens_;
    std::size_t next_ = 0;
    int dialect_;
    std::string context_;
};

int lineAt(std::string_view text, std::size_t offset)
{
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// The first `count` words of `text`, upper-cased, and where they end.
std::vector<std::string> leadingWords(std::string_view text, std::size_t count, std::size_t* end = nullptr)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    // Stops at the first character that is neither blank nor part of a word, so fewer than `count`
    // words may come back and callers must check the size. With "SET TERM ^" and a count of 2,
    // `end` lies just behind TERM.
    while (words.size() < count && i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        } else if (isWordStart(text[i])) {
            const std::size_t start = i;
            while (i < text.size() && isWordPart(text[i]))
                ++i;
            words.push_back(upper(text.substr(start, i - start)));
        } else {
            break;
        }
    }
    if (end != nullptr)
        *end = i;
    return words;
}

// Case, spacing and line breaks between the three words make no difference. The size is tested
// first because a short statement yields fewer words.
bool declares(std::string_view statement)
{
    const auto words = leadingWords(statement, 3);
    return words.size() == 3 && words[0] == "DECLARE" && words[1] == "EXTERNAL" && words[2] == "FUNCTION";
}

// Each run of white space becomes one space, and none is left at the ends: "  a \n b " gives "a
// b". A blank is only noted when met and written once another character follows.
std::string oneLine(std::string_view text)
{
    std::string line;
    bool blank = false;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            blank = !line.empty();
        } else {
            if (blank)
                line += ' ';
            blank = false;
            line += c;
        }
    }
    return line;
}

// A declaration found at `offset` of `view`, ending at `end` (npos: at the
// end of the view, so unfinished).
struct Found {
    std::size_t offset;
    std::size_t end;
    int dialect;
    // Tells which view to cut the text from; the offsets alone do not show it.
    bool inComment;
};

// The declarations inside comments: every DECLARE EXTERNAL FUNCTION that
// stands in the comments' view, up to the next ";".
std::vector<Found> commentedDeclarations(std::string_view view, int dialect)
{
    std::vector<Found> found;
    std::size_t i = 0;
    while (i < view.size()) {
        // Tries only where a word begins, so the DECLARE at the end of a longer word does not
        // count.
        if (isWordStart(view[i]) && (i == 0 || !isWordPart(view[i - 1]))) {
            if (declares(view.substr(i))) {
                const std::size_t end = statementEnd(view, i, ";");
                found.push_back({i, end, dialect, true});
                // The unfinished declaration has been recorded already, and readDeclarations
                // reports it. Nothing can follow, as no further ";" exists outside quotes.
                if (end == std::string_view::npos)
                    break;
                i = end + 1;
                continue;
            }
            // Steps over the whole word, since no declaration can begin in its middle.
            while (i < view.size() && isWordPart(view[i]))
                ++i;
        } else {
            ++i;
        }
    }
    return found;
}

} // namespace

// Finds the declarations first, in the code and if asked in the comments, and reads them
// afterwards in script order. A failure costs only the declaration it occurs in.
Script readDeclarations(std::string_view script, bool commented)
{
    Views views = split(script);
    Script result;
    result.problems = std::move(views.problems);

    // Statements of the code, with the terminator SET TERM gives and the
    // dialect SET SQL DIALECT gives.
    std::vector<Found> found;
    std::string terminator = ";";
    // Holds until a SET SQL DIALECT changes it. Each declaration found stores the value of that
    // moment, so a later change does not reach back.
    int dialect = 3;
    std::size_t start = 0;
    while (start < views.code.size()) {
        std::size_t end = statementEnd(views.code, start, terminator);
        const std::string_view statement =
            std::string_view(views.code).substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::size_t afterTwo = 0;
        const auto words = leadingWords(statement, 2, &afterTwo);
        if (declares(statement)) {
            // `start` lies just behind the previous terminator, with blank lines and blanked
            // comments in between. Moving on to DECLARE makes the reported line the one where the
            // word stands.
            const std::size_t begins = views.code.find_first_not_of(" \t\r\n\f\v", start);
            // The last statement may go without its terminator.
            found.push_back({begins, end == std::string::npos ? views.code.size() : end, dialect, false});
        } else if (words.size() >= 2 && words[0] == "SET" && words[1] == "TERM") {
            // From "SET TERM ^ ;" the statement ends at the old terminator and the rest is "^".
            // Until it is set back, a ";" inside a procedure body then ends no statement. A rest
            // that is empty or holds a space changes nothing.
            const std::string rest = oneLine(statement.substr(afterTwo));
            if (!rest.empty() && rest.find(' ') == std::string::npos)
                terminator = rest;
        } else if (words.size() == 2 && words[0] == "SET" && words[1] == "SQL") {
            // Only dialects 1 and 3 are taken over; any other value leaves the current one in
            // force. The last character minus '0' is the number itself.
            const std::string rest = upper(oneLine(statement.substr(afterTwo)));
            if (rest == "DIALECT 1" || rest == "DIALECT 3")
                dialect = rest.back() - '0';
        }
        if (end == std::string::npos)
            break;
        start = end + terminator.size();
    }
    if (commented) {
        // A comment's dialect is the one in force where the script begins.
        auto inComments = commentedDeclarations(views.comments, 3);
        found.insert(found.end(), inComments.begin(), inComments.end());
        // Offsets of both views count in the same script and can be compared. The order decides
        // which of two declarations with the same name is the earlier one.
        std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.offset < b.offset; });
    }

    // Holds only names that were read successfully, so a broken declaration does not make a later
    // correct one a duplicate.
    std::map<std::string, int, std::less<>> declaredOn;
    for (const Found& f : found) {
        const std::string& view = f.inComment ? views.comments : views.code;
        const std::string_view text = std::string_view(view).substr(
            f.offset, f.end == std::string::npos ? std::string::npos : f.end - f.offset);
        const int line = lineAt(script, f.offset);
        try {
            // Only a declaration from a comment can get here without an end, as those of the code
            // received the end of the view instead.
            if (f.end == std::string::npos)
                throw Unreadable("the declaration has no ';' at its end");
            Declaration d = StatementReader(tokenize(text), f.dialect).read();
            d.line = line;
            d.sql = oneLine(text);
            if (auto earlier = declaredOn.find(d.signature.name); earlier != declaredOn.end())
                throw Unreadable(d.signature.name + ": already declared on line " + std::to_string(earlier->second));
            declaredOn.emplace(d.signature.name, line);
            result.declarations.push_back(std::move(d));
        } catch (const Unreadable& unreadable) {
            // Only Unreadable is turned into a problem; any other exception leaves the function.
            result.problems.push_back({line, unreadable.what()});
        }
    }
    // The problems of split were added before those of the declarations, so they need sorting by
    // line. The sort is stable to keep the order of several on one line.
    std::stable_sort(result.problems.begin(), result.problems.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    return result;
}

// The digits are tested first because the stored type no longer shows them: a NUMERIC(9,2) is an
// Integer with precision 9 and scale 2, and would otherwise be printed as an integer type.
std::string typeText(const Parameter& parameter, const Declared& declared)
{
    if (declared.precision > 0)
        return std::string(declared.decimal ? "DECIMAL(" : "NUMERIC(") + std::to_string(declared.precision) + ","
               + std::to_string(declared.scale) + ")";
    std::string name(bindings::sqlName(parameter.type));
    if (parameter.type == Type::Text || parameter.type == Type::Char || parameter.type == Type::VarChar)
        name += "(" + std::to_string(parameter.length) + ")";
    return name;
}

namespace {

std::string quotedName(const std::string& name)
{
    // A name may go without quotes only if reading it back gives the same name: it must be a word
    // and equal its upper-cased form. So foo is written as "foo" in quotes, and A"B as "A""B".
    const bool plain = !name.empty() && isWordStart(name[0]) && upper(name) == name
                       && std::all_of(name.begin(), name.end(), isWordPart);
    if (plain)
        return name;
    std::string quoted = "\"";
    for (char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string quotedText(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// Reference yields nothing, as it is what the reader assumes without BY. The leading space belongs
// to the text, so the caller can simply append it.
std::string passingText(Passing passing)
{
    switch (passing) {
    case Passing::Value: return " BY VALUE";
    case Passing::Descriptor: return " BY DESCRIPTOR";
    case Passing::Reference: break;
    }
    return "";
}

} // namespace

std::string declarationSql(const Declaration& d)
{
    std::string sql = "DECLARE EXTERNAL FUNCTION " + quotedName(d.signature.name);
    for (std::size_t i = 0; i < d.arguments.size(); ++i) {
        // The loop counts the arguments but also indexes the parameters, so both lists must be of
        // the same length.
        const Parameter& p = d.signature.parameters[i];
        sql += (i == 0 ? " " : ", ") + typeText(p, d.arguments[i]) + passingText(p.passing);
        // The reader sets nullAllowed for every descriptor by itself, so NULL is written only for
        // an argument by reference.
        if (d.arguments[i].nullAllowed && p.passing == Passing::Reference)
            sql += " NULL";
    }
    if (d.returnsParameter > 0)
        sql += " RETURNS PARAMETER " + std::to_string(d.returnsParameter);
    else
        sql += " RETURNS " + typeText(d.signature.result, d.result) + passingText(d.signature.result.passing)
               + (d.freeIt ? " FREE_IT" : "");
    return sql + " ENTRY_POINT " + quotedText(d.entryPoint) + " MODULE_NAME " + quotedText(d.moduleName);
}

std::string declarationScript(const std::vector<bindings::Signature>& table, const std::string& moduleName, int textLength)
{
    std::string script;
    for (const bindings::Signature& signature : table) {
        Declaration d;
        d.signature = signature;
        // Fills in only a length of 0; a length the signature gives is kept.
        for (Parameter& p : d.signature.parameters)
            if (p.type == Type::Text && p.length == 0)
                p.length = textLength;
        if (d.signature.result.type == Type::Text && d.signature.result.length == 0)
            d.signature.result.length = MaxCharLength;
        // Needed for the arguments to appear at all, since declarationSql loops over this list.
        // The default entries have precision 0 and no NULL.
        d.arguments.resize(d.signature.parameters.size());
        d.entryPoint = signature.name;
        d.moduleName = moduleName;
        script += declarationSql(d) + ";\n";
    }
    return script;
}

} // namespace declarations
