#include "tests/engine/BoundLibrary.h"

#include "engine/StartUp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace enginetest {
namespace {

std::string tempDir;

class BoundLibrary : public testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/engine-tests-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            throw std::runtime_error("cannot make a private temporary directory");
        tempDir = std::string(pattern) + "/";
        // Without the trailing "/": the harness and the library must add it.
        setenv("TMPDIR", pattern, 1);
        engine::startUp(ENGINE_TEST_LIBRARY);
    }
    void TearDown() override { std::filesystem::remove_all(tempDir); }
};

} // namespace

const std::string& privateTempDir() { return tempDir; }

std::vector<std::string> filesStartingWith(const std::string& prefix)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tempDir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix))
            names.push_back(name);
    }
    return names;
}

} // namespace enginetest

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new enginetest::BoundLibrary);
    return RUN_ALL_TESTS();
}
