// Reading a script of DECLARE EXTERNAL FUNCTION statements (or of CREATE
// FUNCTION ... ENGINE UDR ones) into a routine table: each function's
// signature as the server calls it, and what only a declaration says (entry
// point, module, FREE_IT, RETURNS PARAMETER n, the arguments that may be
// NULL). Other statements are passed over; a declaration that cannot be
// read is a problem with its line, and the rest of the script is still read.
#pragma once

#include "bindings/Signature.h"

#include <cstddef>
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
    std::string characterSet; // of a routine's text, as declared; empty when none is
};

// Which statements a script is read for.
enum class Statements {
    ExternalFunctions, // DECLARE EXTERNAL FUNCTION: UDFs, called directly
    ExternalRoutines,  // CREATE [OR ALTER] | RECREATE FUNCTION ... EXTERNAL NAME ... ENGINE UDR
};

struct Declaration {
    bindings::Signature signature; // name: the function's SQL name
    std::vector<Declared> arguments;
    Declared result;
    std::string entryPoint; // of a routine: the entry after the module's '!'
    std::string moduleName; // of a routine: the module's name before the '!'
    bool routine = false;   // a CREATE FUNCTION ... ENGINE UDR
    std::string externalName; // a routine's EXTERNAL NAME as written
    bool freeIt = false;
    int returnsParameter = 0; // RETURNS PARAMETER n, 1-based; 0 when none
    int line = 0;             // where DECLARE stands
    std::string unsupported;  // why the harness cannot call it; empty when it can
    std::string sql;          // the statement as written, comment marks blanked
};

// What kept part of a script, or all of it, from being checked.
enum class ProblemKind {
    Statement,       // a statement that cannot be read; the rest is read
    Encoding,        // the script is not UTF-8 text (UTF-16, say)
    NotARegularFile, // the script is a directory, FIFO, device, too big or cannot be opened
    NothingDeclared, // no DECLARE EXTERNAL FUNCTION statement at all
    Unbound,         // a module or entry point the server would not bind either
};

struct Problem {
    int line = 0; // 0: the script as a whole
    std::string message;
    ProblemKind kind = ProblemKind::Statement;
};

struct Script {
    std::vector<Declaration> declarations;
    std::vector<Problem> problems;
};

// `commented`: also read the declarations that stand inside comments.
// UTF-8 with or without a byte-order mark; UTF-16 is a problem of kind
// Encoding, and a script without any declaration one of NothingDeclared.
// Takes time linear in the script's size.
Script readDeclarations(std::string_view script, bool commented, Statements statements = Statements::ExternalFunctions);

// The largest script read from a file.
inline constexpr std::size_t MaxScriptBytes = std::size_t{64} << 20;

// The script in the file at `path`, read as readDeclarations does. Only a
// regular file of at most MaxScriptBytes is read; anything else (a
// directory, FIFO, device, a file that cannot be opened) is one problem of
// kind NotARegularFile. Never blocks on a FIFO or device.
Script readScriptFile(const std::string& path, bool commented, Statements statements = Statements::ExternalFunctions);

// A problem as one line: "SCRIPT:LINE: message", or "SCRIPT: message" for
// the script as a whole.
std::string problemLine(const std::string& scriptName, const Problem& problem);

// "INTEGER", "NUMERIC(18,4)", "VARCHAR(100)", "CSTRING(255)", "VARCHAR(8)
// CHARACTER SET UTF8": a value's type as declared.
std::string typeText(const bindings::Parameter& parameter, const Declared& declared);

// The statement that declares `declaration` to the engine, in one line; a
// routine's as the script has it.
std::string declarationSql(const Declaration& declaration);

// A script declaring each routine of `table` from module `moduleName`
// under its own name: arguments by address, each text with its declared
// length (the longest a CSTRING holds where it has none), the result as
// the signature passes it.
std::string declarationScript(const std::vector<bindings::Signature>& table, const std::string& moduleName);

} // namespace declarations
