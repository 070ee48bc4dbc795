// Built when the database client's development files were missing at
// configure time.
#include "sql/DeclaredCalls.h"

#include "support/Failure.h"

namespace sqlcheck {

EngineRun askEngine(const std::string&, const std::vector<std::string>&, const std::vector<EngineQuery>&)
{
    throw Failure("the engine-backed run was built without the database client headers:"
                  " install the Debian package firebird-dev and rebuild");
}

} // namespace sqlcheck
