// Heap kept per call: none for the bundled library, the injected leak with
// its size and the routine named, and nothing for its neighbours.
#include "tests/thorough/ThreadedLibraries.h"
#include "thorough/Leaks.h"

#include <gtest/gtest.h>

namespace {

using namespace threadstest;

// Runs the routine over 32 varied inputs with the default budget, so bundled and faulty libraries
// are measured alike.
thorough::LeakFinding measure(const Library& library, const std::string& routine)
{
    const bindings::DynamicCall& call = library[routine];
    return thorough::measureLeak(call, variedInputs(call.signature(), 32), thorough::LeakBudget{});
}

TEST(Leaks, BundledLibraryKeepsNothingPerCall)
{
    for (const bindings::Signature& signature : bindings::tarnwellSignatures()) {
        if (keepsProcessState(signature.name))
            continue;
        const auto finding = measure(bundled(), signature.name);
        // Without this a measurement that made no calls would pass as free of leaks.
        EXPECT_GT(finding.calls, 0) << signature.name;
        EXPECT_FALSE(finding.leaks()) << describeLeak(finding);
        EXPECT_EQ(finding.fault, "") << signature.name;
    }
}

struct LeakCase {
    const char* plan;
    const char* routine;
    double kept, atMost; // bytes per call: the block kept; the most with the heap's own bookkeeping
};

// The case as ctest and the test's own output name it.
void PrintTo(const LeakCase& c, std::ostream* out) { *out << c.plan; }

class InjectedLeak : public testing::TestWithParam<LeakCase> {
protected:
    // The plan stays in the loaded library from test to test, so one left in place would spoil
    // whatever runs next.
    void TearDown() override { setFaults(""); }
};

TEST_P(InjectedLeak, IsMeasuredForItsRoutineAlone)
{
    const LeakCase& c = GetParam();
    setFaults(c.plan);
    const auto finding = measure(faulty(), c.routine);
    EXPECT_TRUE(finding.leaks()) << describeLeak(finding);
    // Without bookkeeping (a sanitizer's heap counts the blocks alone) the
    // figure is the block itself, give or take a byte that something else
    // in the process freed during the measurement.
    EXPECT_GE(finding.bytesPerCall, 0.99 * c.kept) << describeLeak(finding) << ": " << finding.bytesPerCall;
    EXPECT_LE(finding.bytesPerCall, c.atMost) << describeLeak(finding);
    EXPECT_EQ(thorough::describeLeak(finding).rfind(std::string(c.routine) + " keeps about ", 0), 0u);
    EXPECT_FALSE(measure(faulty(), "rTrim").leaks());
}

// The upper bounds leave room for the allocator: a leak of 24 bytes may measure up to 64.
INSTANTIATE_TEST_SUITE_P(Sizes, InjectedLeak, testing::Values(
    LeakCase{"lrTrim=leak:4096", "lrTrim", 4096, 4200},
    LeakCase{"Modulo=leak:24", "Modulo", 24, 64},
    LeakCase{"AddMonth=leak:300000", "AddMonth", 300000, 310000}));

TEST(Leaks, DescribesTheFigure)
{
    // 4096.4 bytes is rounded to 4,096.
    thorough::LeakFinding finding{"lrTrim", 8000, 4096.4, ""};
    EXPECT_EQ(thorough::describeLeak(finding), "lrTrim keeps about 4,096 bytes per call (8,000 calls measured)");
}

} // namespace
