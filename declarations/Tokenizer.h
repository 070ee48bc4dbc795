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
struct Unreadable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The tokens of `text`, ending with one of kind End. Throws Unreadable for
// a quote that is never closed.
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
