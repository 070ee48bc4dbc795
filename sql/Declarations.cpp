#include "sql/Declarations.h"

#include "sql/Client.h"
#include "support/Failure.h"

#include <algorithm>

namespace sqlcheck {

namespace {

constexpr Type I = Type::Integer;
constexpr Type D = Type::Double;
constexpr Type T = Type::Timestamp;
constexpr Type S = Type::Text;

// Sizes of the text buffers the engine hands over: arguments hold every input
// of the checks; results hold a full path (IBTempPath).
constexpr int TextArgumentSize = 1024;
constexpr int TextResultSize = 4096;

std::string argumentType(Type type)
{
    switch (type) {
    case Type::Integer: return "INTEGER";
    case Type::Double: return "DOUBLE PRECISION";
    case Type::Timestamp: return "TIMESTAMP";
    case Type::Text: return "CSTRING(" + std::to_string(TextArgumentSize) + ")";
    }
    return {};
}

// Integers and doubles come back by value; dates and texts as addresses of
// the library's own storage, which the engine copies and never frees.
std::string resultType(Type type)
{
    switch (type) {
    case Type::Integer: return "INTEGER BY VALUE";
    case Type::Double: return "DOUBLE PRECISION BY VALUE";
    case Type::Timestamp: return "TIMESTAMP";
    case Type::Text: return "CSTRING(" + std::to_string(TextResultSize) + ")";
    }
    return {};
}

} // namespace

const std::vector<Routine>& routines()
{
    static const std::vector<Routine> table = {
        {"AddMonth", {T, I}, T},
        {"AddYear", {T, I}, T},
        {"AgeInDays", {T, T}, I},
        {"AgeInDaysThreshold", {T, T, I, I, I, I}, I},
        {"AgeInMonths", {T, T}, I},
        {"AgeInMonthsThreshold", {T, T, I, I, I, I}, I},
        {"AgeInWeeks", {T, T}, I},
        {"AgeInWeeksThreshold", {T, T, I, I, I, I}, I},
        {"CDOWLong", {T}, S},
        {"CDOWShort", {T}, S},
        {"CMonthLong", {T}, S},
        {"CMonthShort", {T}, S},
        {"DayOfMonth", {T}, I},
        {"DayOfWeek", {T}, I},
        {"DayOfYear", {T}, I},
        {"MaxDate", {T, T}, T},
        {"MinDate", {T, T}, T},
        {"Month", {T}, I},
        {"Quarter", {T}, I},
        {"StripDate", {T}, T},
        {"StripTime", {T}, T},
        {"WeekOfYear", {T}, I},
        {"WOY", {T}, S},
        {"Year", {T}, I},
        {"YearOfYear", {T}, I},
        {"Character", {I}, S},
        {"CRLF", {}, S},
        {"FindWord", {S, I}, S},
        {"FindWordIndex", {S, I}, I},
        {"Left", {S, I}, S},
        {"lrTrim", {S}, S},
        {"lTrim", {S}, S},
        {"Mid", {S, I, I}, S},
        {"PadLeft", {S, S, I}, S},
        {"PadRight", {S, S, I}, S},
        {"ProperCase", {S}, S},
        {"Right", {S, I}, S},
        {"rTrim", {S}, S},
        {"StringLength", {S}, I},
        {"StripString", {S, S}, S},
        {"SubStr", {S, S}, I},
        {"GenerateFormattedName", {S, S, S, S, S, S}, S},
        {"ValidateNameFormat", {S}, I},
        {"ValidateRegularExpression", {S}, I},
        {"ValidateStringInRE", {S, S}, I},
        {"Debug", {S}, I},
        {"IBTempPath", {}, S},
        {"ValidateCycleExpression", {S, I}, I},
        {"EvaluateCycleExpression", {S, I, T, T, D}, I},
        {"EvaluateExpression", {S, S}, S},
        {"DollarVal", {D}, S},
        {"FixedPoint", {D, I}, S},
        {"Modulo", {I, I}, I},
        {"IsDivisibleBy", {I, I}, I},
        {"RoundFloat", {D, D}, D},
        {"Truncate", {D}, I},
        {"IBPassword", {S}, S},
        {"DoubleAbs", {D}, D},
        {"IntegerAbs", {I}, I},
        {"LineWrap", {S, I, I}, S},
        {"GenerateSndxIndex", {S}, S},
        {"SetDebuggerOutput", {S}, I},
        {"CloseDebuggerOutput", {}, I},
    };
    return table;
}

const Routine& routine(std::string_view name)
{
    const auto& table = routines();
    const auto found = std::find_if(table.begin(), table.end(), [&](const Routine& r) { return r.name == name; });
    if (found == table.end())
        throw Failure("No declaration for the routine " + std::string(name));
    return *found;
}

std::string moduleName(const std::string& libraryPath)
{
    std::string name = libraryPath.substr(libraryPath.find_last_of('/') + 1);
    if (name.size() > 3 && name.ends_with(".so"))
        name.resize(name.size() - 3);
    return name;
}

std::string quoteIdentifier(std::string_view name)
{
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + '"';
}

std::string quoteLiteral(std::string_view text)
{
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + '\'';
}

std::string declaration(const Routine& routine, const std::string& module)
{
    std::string sql = "DECLARE EXTERNAL FUNCTION " + quoteIdentifier(routine.name);
    for (std::size_t i = 0; i < routine.args.size(); ++i)
        sql += (i == 0 ? " " : ", ") + argumentType(routine.args[i]);
    sql += " RETURNS " + resultType(routine.result);
    sql += " ENTRY_POINT " + quoteLiteral(routine.name);
    sql += " MODULE_NAME " + quoteLiteral(module);
    return sql;
}

void declareRoutines(Attachment& attachment, const std::string& module)
{
    Transaction transaction(attachment);
    for (const Routine& r : routines())
        executeImmediate(attachment, transaction, declaration(r, module));
    transaction.commit();
}

} // namespace sqlcheck
