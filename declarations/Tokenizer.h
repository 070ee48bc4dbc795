// The words, names, texts, numbers and symbols of one statement, and the
// word rules the rest of the reader shares.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace declarations {

enum class TokenKind { Word, Quoted, String, Number, Symbol, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text; // a word upper-cased; a quoted name or string without its quotes
};

// A failure to read one statement; the message says what was expected.
// It is kept whole: a statement's bytes in it may include a NUL.
class Unreadable : public std::runtime_error {
public:
    explicit Unreadable(const std::string& message) : std::runtime_error(message), message_(message) {}
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

// The tokens of `text`, ending with one of kind End. Throws Unreadable for
// a quote that is never closed or that holds a NUL byte (which a C name
// would end at).
std::vector<Token> tokenize(std::string_view text);

// A token as a message names it: "'INTEGER'", "\"name\"", "the end of the statement".
std::string describe(const Token& token);

std::string upper(std::string_view word);
bool isWordStart(char c);
bool isWordPart(char c);

// The first `count` words of `text`, upper-cased, and where they end.
std::vector<std::string> leadingWords(std::string_view text, std::size_t count, std::size_t* end = nullptr);

// `text` with each run of white space made one blank, none at either end.
std::string oneLine(std::string_view text);

} // namespace declarations
