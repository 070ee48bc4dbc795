// Reading a script of DECLARE EXTERNAL FUNCTION statements into a routine
// table: each function's signature as the server calls it, and what only a
// declaration says (entry point, module, FREE_IT, RETURNS PARAMETER n, the
// arguments that may be NULL). Other statements are passed over; a
// declaration that cannot be read is a problem with its line, and the rest
// of the script is still read.
#pragma once

#include "bindings/Signature.h"

#include <string>
#include <string_view>
#include <vector>

namespace declarations {

// The longest text the server passes as a CHAR or CSTRING.
inline constexpr int MaxCharLength = 32767;

// What a declaration says of one value beyond its Parameter.
struct Declared {
    int precision = 0;        // a NUMERIC's or DECIMAL's digits; 0 for other types
    int scale = 0;            // of those, the digits after the point
    bool decimal = false;     // DECIMAL rather than NUMERIC
    bool nullAllowed = false; // NULL: a null arrives as a null address
};

struct Declaration {
    bindings::Signature signature; // name: the function's SQL name
    std::vector<Declared> arguments;
    Declared result;
    std::string entryPoint;
    std::string moduleName;
    bool freeIt = false;
    int returnsParameter = 0; // RETURNS PARAMETER n, 1-based; 0 when none
    int line = 0;             // where DECLARE stands
    std::string unsupported;  // why the harness cannot call it; empty when it can
    std::string sql;          // the statement as written, comment marks blanked
};

struct Problem {
    int line = 0;
    std::string message;
};

struct Script {
    std::vector<Declaration> declarations;
    std::vector<Problem> problems;
};

// `commented`: also read the declarations that stand inside comments.
Script readDeclarations(std::string_view script, bool commented);

// "INTEGER", "NUMERIC(18,4)", "VARCHAR(100)", "CSTRING(255)": a value's type as declared.
std::string typeText(const bindings::Parameter& parameter, const Declared& declared);

// The statement that declares `declaration` to the engine, in one line.
std::string declarationSql(const Declaration& declaration);

// A script declaring each routine of `table` from module `moduleName`
// under its own name: arguments by address, a text as CSTRING(textLength),
// the result as the signature passes it.
std::string declarationScript(const std::vector<bindings::Signature>& table, const std::string& moduleName, int textLength);

} // namespace declarations
