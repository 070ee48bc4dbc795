// The start-up of a stress test executable: the harness's own start-up
// bound to the library under test (STRESS_TEST_LIBRARY), once per process.
#include "catalogue/StartUp.h"

#include <gtest/gtest.h>

namespace {

class BoundLibrary : public testing::Environment {
public:
    void SetUp() override { catalogue::startUp(STRESS_TEST_LIBRARY); }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new BoundLibrary);
    return RUN_ALL_TESTS();
}
