#include "catalogue/Fixtures.h"

#include "support/StdFuncs.h"

#include <ctime>

namespace catalogue {
namespace {

// Written once by prepareFixtures on the main thread before any other thread
// exists.
Fixtures values;

} // namespace

void prepareFixtures()
{
    values.TempPath = stdfuncs::readTempPath();

    // One record for both dates: only the year changes.
    std::tm record{};
    record.tm_mday = 1;
    record.tm_mon = 0;
    record.tm_year = 98;
    ibase::isc_encode_date(&record, &values.Date98);
    record.tm_year = 97;
    ibase::isc_encode_date(&record, &values.Date97);
}

const Fixtures& fixtures() { return values; }

} // namespace catalogue
