#include "declarations/StatementReader.h"

#include "declarations/Tokenizer.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

namespace declarations {
namespace {

using bindings::Parameter;
using bindings::Passing;
using bindings::Type;

// The longest name the server keeps, and the longest texts it passes.
constexpr std::size_t MaxNameLength = 31;
constexpr int MaxVarCharLength = 32765;

bool scalar(Type type)
{
    return bindings::passesByValue(type);
}

struct Value {
    Parameter parameter;
    Declared declared;
    std::string unsupported;
};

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
        context_ = d.signature.name + ": ";
        if (!isWord("RETURNS")) {
            do {
                const std::size_t number = d.arguments.size() + 1;
                Value argument = value("argument " + std::to_string(number));
                argument.parameter.passing = passing(argument, "argument " + std::to_string(number), true);
                if (accept("NULL")) {
                    if (argument.parameter.passing == Passing::Value)
                        fail("argument " + std::to_string(number) + ": NULL needs an argument passed by reference");
                    argument.declared.nullAllowed = true;
                }
                // The server passes a null as a descriptor with its null flag set.
                if (argument.parameter.passing == Passing::Descriptor)
                    argument.declared.nullAllowed = true;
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
            if (d.returnsParameter < 1 || d.returnsParameter > count)
                fail("RETURNS PARAMETER " + std::to_string(d.returnsParameter) + ", but the function has "
                     + std::to_string(count) + (count == 1 ? " argument" : " arguments"));
            const Parameter& named = d.signature.parameters[static_cast<std::size_t>(d.returnsParameter - 1)];
            if (named.passing == Passing::Value)
                fail("RETURNS PARAMETER " + std::to_string(d.returnsParameter) + " names an argument passed by value");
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

    // CREATE [OR ALTER] | RECREATE FUNCTION name [(argument, ...)] RETURNS
    // type [NOT NULL] [COLLATE c] [DETERMINISTIC] EXTERNAL NAME 'module!entry[!info]'
    // ENGINE name [AS 'body'], each argument `name type [NOT NULL] [COLLATE c]
    // [= | DEFAULT value]`.
    Declaration readRoutine()
    {
        routine_ = true;
        Declaration d;
        d.routine = true;
        if (!accept("RECREATE")) {
            expect("CREATE");
            if (accept("OR"))
                expect("ALTER");
        }
        expect("FUNCTION");
        d.signature.name = name();
        context_ = d.signature.name + ": ";
        if (accept("(") && !accept(")")) {
            do {
                const std::string what = "argument " + std::to_string(d.arguments.size() + 1);
                if (peek().kind != TokenKind::Word && peek().kind != TokenKind::Quoted)
                    fail(what + ": expected the argument's name, found " + describe(peek()));
                ++next_;
                Value argument = value(what);
                argument.declared.nullAllowed = !notNull();
                collate(what);
                if (accept("=") || accept("DEFAULT"))
                    defaultValue(what);
                if (d.unsupported.empty() && !argument.unsupported.empty())
                    d.unsupported = what + ": " + argument.unsupported;
                d.signature.parameters.push_back(argument.parameter);
                d.arguments.push_back(argument.declared);
            } while (accept(","));
            if (!accept(")"))
                fail("expected ',' or ')' after the arguments, found " + describe(peek()));
        }
        expect("RETURNS");
        Value result = value("the result");
        result.declared.nullAllowed = !notNull();
        collate("the result");
        if (d.unsupported.empty() && !result.unsupported.empty())
            d.unsupported = "the result: " + result.unsupported;
        d.signature.result = result.parameter;
        d.result = result.declared;
        accept("DETERMINISTIC");
        if (!isWord("EXTERNAL"))
            throw NotExternal();
        ++next_;
        expect("NAME");
        if (peek().kind != TokenKind::String)
            fail("EXTERNAL NAME needs a quoted text, found " + describe(peek()));
        d.externalName = peek().text;
        ++next_;
        expect("ENGINE");
        if (peek().kind != TokenKind::Word && peek().kind != TokenKind::Quoted)
            fail("expected the engine's name after ENGINE, found " + describe(peek()));
        const std::string engine = peek().text;
        ++next_;
        if (accept("AS")) {
            if (peek().kind != TokenKind::String)
                fail("AS needs a quoted text, found " + describe(peek()));
            ++next_;
        }
        if (peek().kind != TokenKind::End)
            fail("expected the end of the statement, found " + describe(peek()));
        // 'module!entry!info': the info is the routine's own.
        const std::size_t bang = d.externalName.find('!');
        if (bang == std::string::npos || bang == 0 || bang + 1 == d.externalName.size())
            fail("EXTERNAL NAME '" + d.externalName + "' is not 'module!entry'");
        d.moduleName = d.externalName.substr(0, bang);
        d.entryPoint = d.externalName.substr(bang + 1, d.externalName.find('!', bang + 1) - bang - 1);
        if (d.unsupported.empty() && engine != "UDR")
            d.unsupported = "ENGINE " + engine + " is not the engine of UDR modules";
        return d;
    }

private:
    bool notNull()
    {
        if (isWord("NOT") && isWord("NULL", 1)) {
            next_ += 2;
            return true;
        }
        return false;
    }

    void collate(const std::string& what)
    {
        if (!accept("COLLATE"))
            return;
        if (peek().kind != TokenKind::Word && peek().kind != TokenKind::Quoted)
            fail(what + ": expected the name of a collation, found " + describe(peek()));
        ++next_;
    }

    // One literal: a number (signed), a text, NULL or a context word.
    void defaultValue(const std::string& what)
    {
        if (!accept("-"))
            accept("+");
        const TokenKind kind = peek().kind;
        if (kind != TokenKind::Number && kind != TokenKind::String && kind != TokenKind::Word)
            fail(what + ": expected a default value, found " + describe(peek()));
        ++next_;
    }

    [[noreturn]] void fail(const std::string& reason) const { throw Unreadable(context_ + reason); }

    const Token& peek(std::size_t ahead = 0) const { return tokens_[std::min(next_ + ahead, tokens_.size() - 1)]; }
    bool isWord(const char* word, std::size_t ahead = 0) const
    {
        return peek(ahead).kind == TokenKind::Word && peek(ahead).text == word;
    }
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

    void characterSet(Value& v, const std::string& what)
    {
        if (isWord("CHARACTER") && isWord("SET", 1)) {
            next_ += 2;
            if (peek().kind != TokenKind::Word && peek().kind != TokenKind::Quoted)
                fail(what + ": expected the name of a character set, found " + describe(peek()));
            // A routine's text is cast to its character set when it is passed.
            if (routine_)
                v.declared.characterSet = peek().text;
            ++next_;
        }
    }

    Value value(const std::string& what)
    {
        const Token& token = peek();
        if (token.kind != TokenKind::Word)
            fail(what + ": expected a type, found " + describe(token));
        const std::string word = token.text;
        ++next_;
        Value v;
        Parameter& p = v.parameter;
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
        } else if (word == "CSTRING" && routine_) {
            fail(what + ": CSTRING is a type of DECLARE EXTERNAL FUNCTION only");
        } else if (word == "BOOLEAN" && routine_) {
            p.type = Type::Blob;
            v.unsupported = "a BOOLEAN has no place in the harness's values yet";
        } else if (word == "TYPE" && routine_ && isWord("OF")) {
            fail(what + ": TYPE OF names a domain or column only the database knows; give the type itself");
        } else if (word == "CSTRING") {
            p.type = Type::Text;
            p.length = length(what, "CSTRING", true, MaxCharLength);
            characterSet(v, what);
        } else if (word == "VARCHAR" || ((word == "CHAR" || word == "CHARACTER") && isWord("VARYING"))) {
            if (word != "VARCHAR")
                ++next_;
            p.type = Type::VarChar;
            p.length = length(what, "VARCHAR", true, MaxVarCharLength);
            characterSet(v, what);
        } else if (word == "CHAR" || word == "CHARACTER") {
            p.type = Type::Char;
            p.length = length(what, "CHAR", false, MaxCharLength);
            characterSet(v, what);
        } else if (word == "NUMERIC" || word == "DECIMAL") {
            numeric(v, what, word == "DECIMAL");
        } else if (word == "BLOB") {
            p.type = Type::Blob;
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
        if (v.parameter.type == Type::Double)
            d = Declared{};
    }

    void blobTail(const std::string& what)
    {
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
            v.unsupported = "BY SCALAR_ARRAY passes an array that only the engine provides";
            return Passing::Reference;
        }
        fail(what + ": expected VALUE or DESCRIPTOR after BY, found " + describe(peek()));
    }

    std::vector<Token> tokens_;
    std::size_t next_ = 0;
    int dialect_;
    std::string context_;
    bool routine_ = false; // a CREATE FUNCTION: no CSTRING, no BY clauses; character sets kept
};

} // namespace

Declaration readStatement(std::string_view statement, int dialect)
{
    StatementReader reader(tokenize(statement), dialect);
    return leadingWords(statement, 1).front() == "DECLARE" ? reader.read() : reader.readRoutine();
}

} // namespace declarations
