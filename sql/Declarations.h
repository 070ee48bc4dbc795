// The routines of the routine table as the engine knows them: declared as
// external functions, with SQL types derived from the table's C types. Free
// of the database client's header, whose ISC_QUAD is not the harness's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sqlcheck {

// The module name the engine resolves in its allowed directory: the library's
// file name without directory and without the ".so" it appends itself.
std::string moduleName(const std::string& libraryPath);

// "DECLARE EXTERNAL FUNCTION ..." for every routine of the routine table, in
// its order. Text results are declared without FREE_IT: the library owns them.
std::vector<std::string> declarations(const std::string& module);

// A name as a quoted identifier.
std::string quoteIdentifier(std::string_view name);

} // namespace sqlcheck
