#include "sql/SqlCheck.h"

#include <ostream>

namespace sqlcheck {

int run(const Options&, std::ostream& out)
{
    out << "The engine-backed run is not available in this build.\n";
    return 2;
}

} // namespace sqlcheck
