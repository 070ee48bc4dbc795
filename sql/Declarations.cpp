#include "sql/Declarations.h"

#include "bindings/Signature.h"
#include "support/Failure.h"

namespace sqlcheck {

namespace {

// A text with the length the routine table declares it with.
std::string typeText(const bindings::Parameter& parameter)
{
    std::string text(bindings::sqlName(parameter.type));
    if (parameter.type == bindings::Type::Text)
        text += "(" + std::to_string(parameter.length) + ")";
    return text;
}

// Arguments come by address, or as a descriptor's address.
std::string argumentType(const bindings::Signature& routine, const bindings::Parameter& parameter)
{
    switch (parameter.passing) {
    case bindings::Passing::Reference: return typeText(parameter);
    case bindings::Passing::Descriptor: return typeText(parameter) + " BY DESCRIPTOR";
    case bindings::Passing::Value: break;
    }
    throw Failure("Routine " + routine.name + ": an argument by value cannot be declared");
}

// Integers and doubles come back by value; dates and texts as addresses of
// the library's own storage, which the engine copies and never frees.
std::string resultType(const bindings::Parameter& result)
{
    const std::string text = typeText(result);
    return result.passing == bindings::Passing::Value ? text + " BY VALUE" : text;
}

// `text` between two `mark`s, each `mark` inside doubled.
std::string quoted(std::string_view text, char mark)
{
    std::string result(1, mark);
    for (const char c : text) {
        result += c;
        if (c == mark)
            result += mark;
    }
    return result + mark;
}

std::string quoteLiteral(std::string_view text) { return quoted(text, '\''); }

// "DECLARE EXTERNAL FUNCTION ..." for one routine.
std::string declaration(const bindings::Signature& routine, const std::string& module)
{
    std::string sql = "DECLARE EXTERNAL FUNCTION " + quoteIdentifier(routine.name);
    for (std::size_t i = 0; i < routine.parameters.size(); ++i)
        sql += (i == 0 ? " " : ", ") + argumentType(routine, routine.parameters[i]);
    sql += " RETURNS " + resultType(routine.result);
    sql += " ENTRY_POINT " + quoteLiteral(routine.name);
    sql += " MODULE_NAME " + quoteLiteral(module);
    return sql;
}

} // namespace

std::string moduleName(const std::string& libraryPath)
{
    std::string name = libraryPath.substr(libraryPath.find_last_of('/') + 1);
    if (name.size() > 3 && name.ends_with(".so"))
        name.resize(name.size() - 3);
    return name;
}

std::string quoteIdentifier(std::string_view name) { return quoted(name, '"'); }

std::vector<std::string> declarations(const std::string& module)
{
    std::vector<std::string> result;
    for (const bindings::Signature& routine : bindings::tarnwellSignatures())
        result.push_back(declaration(routine, module));
    return result;
}

} // namespace sqlcheck
