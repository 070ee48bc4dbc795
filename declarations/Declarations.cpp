#include "declarations/Declarations.h"

#include "declarations/ScriptEncoding.h"
#include "declarations/ScriptSplitter.h"
#include "declarations/StatementReader.h"
#include "declarations/Tokenizer.h"

#include <algorithm>
#include <map>

namespace declarations {

Script readDeclarations(std::string_view bytes, bool commented, Statements statements)
{
    Script result;
    const ScriptText decoded = scriptText(bytes);
    if (decoded.problem) {
        result.problems.push_back(*decoded.problem);
        return result;
    }
    const std::string_view script = decoded.text;
    const LineIndex lines(script);
    Views views = split(script, lines);
    result.problems = std::move(views.problems);

    const std::vector<Found> found = findDeclarations(views, commented, statements);
    const std::string sought = statements == Statements::ExternalFunctions ? "DECLARE EXTERNAL FUNCTION"
                                                                           : "CREATE FUNCTION ... ENGINE UDR";
    std::map<std::string, int, std::less<>> declaredOn;
    std::size_t passedOver = 0;
    for (const Found& f : found) {
        const std::string& view = f.inComment ? views.comments : views.code;
        const std::string_view text = std::string_view(view).substr(
            f.offset, f.end == std::string::npos ? std::string::npos : f.end - f.offset);
        const int line = lines.lineAt(f.offset);
        try {
            if (f.end == std::string::npos)
                throw Unreadable("the declaration has no ';' at its end");
            Declaration d = readStatement(text, f.dialect);
            d.line = line;
            d.sql = oneLine(text);
            if (auto earlier = declaredOn.find(d.signature.name); earlier != declaredOn.end())
                throw Unreadable(d.signature.name + ": already declared on line " + std::to_string(earlier->second));
            declaredOn.emplace(d.signature.name, line);
            result.declarations.push_back(std::move(d));
        } catch (const NotExternal&) {
            // A function of SQL is no subject: passed over like any other statement.
            ++passedOver;
        } catch (const Unreadable& unreadable) {
            result.problems.push_back({line, unreadable.message()});
        }
    }
    if (found.size() == passedOver)
        result.problems.push_back({0, commented ? "no " + sought + " statement found, in the code or in comments"
                                                : "no " + sought + " statement found (did you mean --commented?)",
                                   ProblemKind::NothingDeclared});
    std::stable_sort(result.problems.begin(), result.problems.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    return result;
}

} // namespace declarations
