// Reading one DECLARE EXTERNAL FUNCTION statement into a Declaration.
#pragma once

#include "declarations/Declarations.h"

#include <string_view>

namespace declarations {

// `statement`: the text from DECLARE to its terminator (excluded), comments
// blanked; `dialect`: the SQL dialect in force there (1 or 3). Throws
// Unreadable with the message the user reads. Leaves `line` and `sql` unset.
Declaration readStatement(std::string_view statement, int dialect);

} // namespace declarations
