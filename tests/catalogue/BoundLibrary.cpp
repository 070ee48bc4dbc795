#include "tests/catalogue/BoundLibrary.h"

#include "catalogue/StartUp.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace enginetest {
namespace {

// The private directory and its path with the trailing "/"; made before
// the tests run, removed after.
std::unique_ptr<testsupport::TempDir> privateDir;
std::string tempDir;

class BoundLibrary : public testing::Environment {
public:
    void SetUp() override
    {
        privateDir = std::make_unique<testsupport::TempDir>("engine-tests");
        tempDir = privateDir->path() + "/";
        // Without the trailing "/": the harness and the library must add it.
        setenv("TMPDIR", privateDir->path().c_str(), 1);
        catalogue::startUp(CATALOGUE_TEST_LIBRARY);
    }
    void TearDown() override { privateDir.reset(); }
};

} // namespace

const std::string& privateTempDir() { return tempDir; }

std::vector<std::string> filesStartingWith(const std::string& prefix)
{
    std::vector<std::string> names;
    for (const std::string& name : privateDir->entries())
        if (name.starts_with(prefix))
            names.push_back(name);
    return names;
}

} // namespace enginetest

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new enginetest::BoundLibrary);
    return RUN_ALL_TESTS();
}
