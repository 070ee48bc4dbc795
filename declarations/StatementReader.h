// Reading one DECLARE EXTERNAL FUNCTION statement, or one CREATE FUNCTION
// ... EXTERNAL NAME ... ENGINE statement, into a Declaration.
#pragma once

#include "declarations/Declarations.h"
#include "declarations/Tokenizer.h"

#include <string_view>

namespace declarations {

// A CREATE FUNCTION whose body is SQL: no external routine, passed over.
class NotExternal : public Unreadable {
public:
    NotExternal() : Unreadable("the function's body is SQL") {}
};

// `statement`: the text from DECLARE (or CREATE, RECREATE) to its
// terminator (excluded), comments blanked; `dialect`: the SQL dialect in
// force there (1 or 3). Throws Unreadable with the message the user reads,
// NotExternal for a function of SQL. Leaves `line` and `sql` unset.
Declaration readStatement(std::string_view statement, int dialect);

} // namespace declarations
