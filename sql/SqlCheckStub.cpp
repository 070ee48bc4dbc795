// Built when the database client's development files were missing at
// configure time.
#include "sql/SqlCheck.h"

#include <ostream>

namespace sqlcheck {

int run(const Options&, std::ostream& out)
{
    out << "The engine-backed run was built without the database client headers:"
           " install the Debian package firebird-dev and rebuild\n";
    return 2;
}

} // namespace sqlcheck
