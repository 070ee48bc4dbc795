#include "declarations/Tokenizer.h"

#include <cctype>

namespace declarations {

std::string upper(std::string_view word)
{
    std::string result(word);
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

bool isWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

bool isWordPart(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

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
                    if (i + 1 < text.size() && text[i + 1] == c) {
                        content += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (text[i] == '\0')
                    throw Unreadable(c == '"' ? "a quoted name holds a NUL byte" : "a quoted text holds a NUL byte");
                content += text[i++];
            }
            if (!closed)
                throw Unreadable(c == '"' ? "a quoted name is never closed" : "a quoted text is never closed");
            tokens.push_back({c == '"' ? TokenKind::Quoted : TokenKind::String, std::move(content)});
        } else {
            tokens.push_back({TokenKind::Symbol, std::string(1, c)});
            ++i;
        }
    }
    tokens.push_back({TokenKind::End, {}});
    return tokens;
}

std::string describe(const Token& token)
{
    switch (token.kind) {
    case TokenKind::End: return "the end of the statement";
    case TokenKind::Quoted: return "\"" + token.text + "\"";
    case TokenKind::String: return "'" + token.text + "'";
    default: return "'" + token.text + "'";
    }
}

std::vector<std::string> leadingWords(std::string_view text, std::size_t count, std::size_t* end)
{
    std::vector<std::string> words;
    std::size_t i = 0;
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

} // namespace declarations
