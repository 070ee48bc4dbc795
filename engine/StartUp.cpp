/*
 * Binds both libraries before preparing the fixtures, because encoding their dates needs the
 * client library.
 */
#include "engine/StartUp.h"

#include "bindings/Tarnwell.h"
#include "bindings/ibase.h"
#include "engine/Fixtures.h"

namespace engine {

void startUp(const std::string& tarnwellLibrary)
{
    ibase::bindClientLibrary();
    bindings::bindTarnwell(tarnwellLibrary);
    prepareFixtures();
}

} // namespace engine
