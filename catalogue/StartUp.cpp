#include "catalogue/StartUp.h"

#include "bindings/Tarnwell.h"
#include "bindings/ibase.h"
#include "catalogue/Fixtures.h"

namespace catalogue {

void startUp(const std::string& tarnwellLibrary)
{
    ibase::bindClientLibrary();
    bindings::bindTarnwell(tarnwellLibrary);
    prepareFixtures();
}

} // namespace catalogue
