#include "declarations/Declarations.h"

#include "declarations/Tokenizer.h"

#include <algorithm>

namespace declarations {

using bindings::Parameter;
using bindings::Passing;
using bindings::Type;

std::string typeText(const Parameter& parameter, const Declared& declared)
{
    if (declared.precision > 0)
        return std::string(declared.decimal ? "DECIMAL(" : "NUMERIC(") + std::to_string(declared.precision) + ","
               + std::to_string(declared.scale) + ")";
    std::string name(bindings::sqlName(parameter.type));
    if (parameter.type == Type::Text || parameter.type == Type::Char || parameter.type == Type::VarChar)
        name += "(" + std::to_string(parameter.length) + ")";
    if (!declared.characterSet.empty())
        name += " CHARACTER SET " + declared.characterSet;
    return name;
}

namespace {

std::string quotedName(const std::string& name)
{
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
    if (d.routine)
        return d.sql;
    std::string sql = "DECLARE EXTERNAL FUNCTION " + quotedName(d.signature.name);
    for (std::size_t i = 0; i < d.arguments.size(); ++i) {
        const Parameter& p = d.signature.parameters[i];
        sql += (i == 0 ? " " : ", ") + typeText(p, d.arguments[i]) + passingText(p.passing);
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

std::string declarationScript(const std::vector<bindings::Signature>& table, const std::string& moduleName)
{
    std::string script;
    for (const bindings::Signature& signature : table) {
        Declaration d;
        d.signature = signature;
        for (Parameter& p : d.signature.parameters)
            if (p.type == Type::Text && p.length == 0)
                p.length = MaxCharLength;
        if (d.signature.result.type == Type::Text && d.signature.result.length == 0)
            d.signature.result.length = MaxCharLength;
        d.arguments.resize(d.signature.parameters.size());
        d.entryPoint = signature.name;
        d.moduleName = moduleName;
        script += declarationSql(d) + ";\n";
    }
    return script;
}

} // namespace declarations
