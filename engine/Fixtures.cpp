#include "engine/Fixtures.h"

#include "bindings/Tarnwell.h"
#include "support/StdFuncs.h"

#include <ctime>

namespace engine {
namespace {

// Written once by startUp on the main thread before any other thread exists.
Fixtures values;

} // namespace

void startUp(const std::string& tarnwellLibrary)
{
    ibase::bindClientLibrary();
    bindings::bindTarnwell(tarnwellLibrary);

    values.TempPath = stdfuncs::readTempPath();
    // The text with its NUL, plus one, as the directory query's buffer.
    values.TempPathSize = values.TempPath.size() + 2;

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

} // namespace engine
