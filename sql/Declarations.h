// The routines of the library as the engine knows them: each one's argument
// and result types, and the declarations that make them external functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sqlcheck {

class Attachment;

enum class Type { Integer, Double, Timestamp, Text };

struct Routine {
    std::string_view name; // the entry point, and the quoted name in queries
    std::vector<Type> args;
    Type result;
};

// The 61 catalogue routines and the two debug output routines.
const std::vector<Routine>& routines();
// Throws Failure for a name that is not in the table.
const Routine& routine(std::string_view name);

// The module name the engine resolves in its allowed directory: the library's
// file name without directory and without the ".so" it appends itself.
std::string moduleName(const std::string& libraryPath);

// "DECLARE EXTERNAL FUNCTION ..." for one routine. Text results are declared
// without FREE_IT: the library owns them.
std::string declaration(const Routine& routine, const std::string& module);

// Declares every routine in the scratch database and commits.
void declareRoutines(Attachment& attachment, const std::string& module);

// A name as a quoted identifier, and a text as a string literal.
std::string quoteIdentifier(std::string_view name);
std::string quoteLiteral(std::string_view text);

} // namespace sqlcheck
