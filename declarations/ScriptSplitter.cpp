#include "declarations/ScriptSplitter.h"

#include "declarations/Tokenizer.h"

#include <algorithm>

namespace declarations {

LineIndex::LineIndex(std::string_view text)
{
    for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1))
        breaks_.push_back(i);
}

int LineIndex::lineAt(std::size_t offset) const
{
    return 1 + static_cast<int>(std::lower_bound(breaks_.begin(), breaks_.end(), offset) - breaks_.begin());
}

Views split(std::string_view script, const LineIndex& lines)
{
    Views views{std::string(script.size(), ' '), std::string(script.size(), ' '), {}};
    auto keepBreaks = [&](std::size_t i) {
        if (script[i] == '\n')
            views.code[i] = views.comments[i] = '\n';
    };
    std::size_t i = 0;
    while (i < script.size()) {
        const char c = script[i];
        const char next = i + 1 < script.size() ? script[i + 1] : '\0';
        if (c == '-' && next == '-') {
            i += 2;
            while (i < script.size() && script[i] != '\n')
                views.comments[i] = script[i], ++i;
        } else if (c == '/' && next == '*') {
            const std::size_t start = i;
            i += 2;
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
            if (i >= script.size())
                views.problems.push_back({lines.lineAt(start), "a comment that begins here is never closed"});
            i += 2;
        } else if (c == '\'' || c == '"') {
            // A quoted text or name: a comment mark inside it is not one.
            views.code[i++] = c;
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

namespace {

// The end of the statement that begins at `from`: the offset of its
// terminator outside quotes, or npos.
std::size_t statementEnd(std::string_view text, std::size_t from, std::string_view terminator)
{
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
            return i;
        } else {
            ++i;
        }
    }
    return std::string_view::npos;
}

bool declares(std::string_view statement, Statements statements)
{
    const auto words = leadingWords(statement, 4);
    const auto are = [&](std::initializer_list<const char*> expected) {
        if (words.size() < expected.size())
            return false;
        std::size_t i = 0;
        for (const char* word : expected)
            if (words[i++] != word)
                return false;
        return true;
    };
    if (statements == Statements::ExternalFunctions)
        return are({"DECLARE", "EXTERNAL", "FUNCTION"});
    return are({"CREATE", "FUNCTION"}) || are({"RECREATE", "FUNCTION"}) || are({"CREATE", "OR", "ALTER", "FUNCTION"});
}

// Statements of the code, with the terminator SET TERM gives and the
// dialect SET SQL DIALECT gives.
std::vector<Found> codeDeclarations(std::string_view code, Statements statements)
{
    std::vector<Found> found;
    std::string terminator = ";";
    int dialect = 3;
    std::size_t start = 0;
    while (start < code.size()) {
        const std::size_t end = statementEnd(code, start, terminator);
        const std::string_view statement = code.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // A SET TERM statement ends with the terminator it replaces.
        const std::size_t endsWith = terminator.size();
        std::size_t afterTwo = 0;
        const auto words = leadingWords(statement, 2, &afterTwo);
        if (declares(statement, statements)) {
            const std::size_t begins = code.find_first_not_of(" \t\r\n\f\v", start);
            // The last statement may go without its terminator.
            found.push_back({begins, end == std::string_view::npos ? code.size() : end, dialect, false});
        } else if (words.size() >= 2 && words[0] == "SET" && words[1] == "TERM") {
            const std::string rest = oneLine(statement.substr(afterTwo));
            if (!rest.empty() && rest.find(' ') == std::string::npos)
                terminator = rest;
        } else if (words.size() == 2 && words[0] == "SET" && words[1] == "SQL") {
            const std::string rest = upper(oneLine(statement.substr(afterTwo)));
            if (rest == "DIALECT 1" || rest == "DIALECT 3")
                dialect = rest.back() - '0';
        }
        if (end == std::string_view::npos)
            break;
        start = end + endsWith;
    }
    return found;
}

// The declarations inside comments: every DECLARE EXTERNAL FUNCTION (or
// CREATE FUNCTION) that stands in the comments' view, up to the next ";".
std::vector<Found> commentedDeclarations(std::string_view view, int dialect, Statements statements)
{
    std::vector<Found> found;
    std::size_t i = 0;
    while (i < view.size()) {
        if (isWordStart(view[i]) && (i == 0 || !isWordPart(view[i - 1]))) {
            if (declares(view.substr(i), statements)) {
                const std::size_t end = statementEnd(view, i, ";");
                found.push_back({i, end, dialect, true});
                if (end == std::string_view::npos)
                    break;
                i = end + 1;
                continue;
            }
            while (i < view.size() && isWordPart(view[i]))
                ++i;
        } else {
            ++i;
        }
    }
    return found;
}

} // namespace

std::vector<Found> findDeclarations(const Views& views, bool commented, Statements statements)
{
    std::vector<Found> found = codeDeclarations(views.code, statements);
    if (commented) {
        // A comment's dialect is the one in force where the script begins.
        auto inComments = commentedDeclarations(views.comments, 3, statements);
        found.insert(found.end(), inComments.begin(), inComments.end());
        std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.offset < b.offset; });
    }
    return found;
}

} // namespace declarations
