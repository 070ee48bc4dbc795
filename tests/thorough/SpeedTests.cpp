// Speed beside the reference: a routine slowed down and one behind a single
// lock are warned of by name; the bundled library beside itself is not.
#include "tests/thorough/ThreadedLibraries.h"
#include "tests/kit/Kit.h"
#include "thorough/Speed.h"
#include "thorough/SpeedGrowth.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace threadstest;

class Speed : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::thread::hardware_concurrency() < 2)
            GTEST_SKIP() << "one processor: no thread can gain from another";
        if (const std::string why = kit::whySpeedCannotBeJudged(); !why.empty())
            GTEST_SKIP() << why;
        setFaults("");
    }
    void TearDown() override { setFaults(""); }

    static thorough::SpeedFigures measure(const Library& library, const std::string& routine)
    {
        const bindings::DynamicCall& call = library[routine];
        return thorough::measureSpeed(call, thorough::Callee(bundled()[routine]), variedInputs(call.signature(), 16),
                                      thorough::SpeedBudget{10, 2, std::chrono::milliseconds(5)});
    }
};

TEST_F(Speed, BundledLibraryBesideItselfGivesNoWarning)
{
    for (const bindings::Signature& signature : bindings::tarnwellSignatures()) {
        if (keepsProcessState(signature.name))
            continue;
        const auto figures = measure(bundled(), signature.name);
        // Figures of 0 could hide a measurement that never ran, so both are tested before the
        // warnings.
        EXPECT_GT(figures.library.oneThread, 0) << signature.name;
        EXPECT_GT(figures.library.manyThreads, 0) << signature.name;
        EXPECT_EQ(thorough::speedWarnings(figures), std::vector<std::string>{}) << signature.name;
    }
}

TEST_F(Speed, ARoutineSlowedDownIsWarnedOf)
{
    setFaults("GenerateSndxIndex=slow:2000");
    const auto warnings = thorough::speedWarnings(measure(faulty(), "GenerateSndxIndex"));
    // An assertion that ends the test, because the lines below read the first element.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("GenerateSndxIndex is ", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find(" times slower per call than the reference"), std::string::npos) << warnings[0];
}

TEST_F(Speed, ARoutineBehindOneLockIsWarnedOf)
{
    setFaults("Left=locked");
    const auto figures = measure(faulty(), "Left");
    // The warning needs the reference to gain clearly, in every turn of the
    // measurement and over the whole: on a busy machine it cannot.
    ASSERT_TRUE(figures.reference);
    const double overall = figures.reference->manyThreads / figures.reference->oneThread;
    if (overall < 1.4)
        GTEST_SKIP() << "the reference itself gained only " << overall << " times from threads on this machine now";
    for (const auto& [gain, referenceGain] : figures.gains)
        if (referenceGain < 1.4)
            GTEST_SKIP() << "the reference itself gained only " << referenceGain << " times from threads on this machine now";
    const auto warnings = thorough::speedWarnings(figures);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("Left gains nothing from 10 threads: ", 0), 0u) << warnings[0];
}

// Seconds per call at 64, 1 Ki, 16 Ki and 64 Ki characters (fewer when a
// call went past the cost cap) for the library and the reference.
TEST(GrowthVerdicts, FollowTheFigures)
{
    struct Case {
        std::vector<std::size_t> lengths;
        std::vector<double> library, reference; // reference empty: none
        const char* fault;                      // a part of the fault, or null
        const char* warning;                    // a part of the warning, or null
    };
    const std::vector<std::size_t> all = {64, 1024, 16384, 65536};
    const Case cases[] = {
        // Quadratic beside linear: a fault naming the lengths and both growths.
        {all, {1e-7, 1e-6, 2.56e-4, 4.1e-3}, {1e-7, 1e-6, 1.6e-5, 6.4e-5},
         "lTrim: 64x the length (1,024 to 65,536 characters) costs 4,100x the time; the reference 64x", nullptr},
        // Stopped at 16 Ki by the cost cap: measured over 16x the length.
        {{64, 1024, 16384}, {1e-6, 1e-4, 3e-2}, {1e-7, 1e-6, 1.6e-5}, "lTrim: 16x the length (1,024 to 16,384 characters) costs 300x", nullptr},
        // Linear beside a reference that does not grow: no fault.
        {all, {1e-7, 1e-6, 1.6e-5, 6.4e-5}, {1e-7, 1e-7, 1e-7, 1e-7}, nullptr, nullptr},
        // Both quadratic: the library is no worse than its reference.
        {all, {1e-7, 1e-6, 2.56e-4, 4.1e-3}, {1e-7, 1e-6, 2.56e-4, 4.1e-3}, nullptr, nullptr},
        // Twice the reference's time at every length: the same growth.
        {all, {2e-7, 2e-6, 3.2e-5, 1.28e-4}, {1e-7, 1e-6, 1.6e-5, 6.4e-5}, nullptr, nullptr},
        // Too few lengths to judge.
        {{64, 1024}, {1e-6, 1e-2}, {1e-7, 1e-6}, nullptr, nullptr},
        // Without a reference: quadratic is warned of, n log n is not.
        {all, {1e-7, 1e-6, 2.56e-4, 4.1e-3}, {}, nullptr, "faster growth than n log n"},
        {all, {1e-7, 1e-6, 2.0e-5, 1.0e-4}, {}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        thorough::GrowthFigures figures{"lTrim", c.lengths, c.library, c.reference};
        const auto fault = thorough::growthFault(figures);
        const auto warning = thorough::growthWarning(figures);
        EXPECT_EQ(fault.has_value(), c.fault != nullptr) << (fault ? *fault : std::string("no fault"));
        if (fault && c.fault != nullptr) {
            EXPECT_NE(fault->find(c.fault), std::string::npos) << *fault;
        }
        EXPECT_EQ(warning.has_value(), c.warning != nullptr) << (warning ? *warning : std::string("no warning"));
        if (warning && c.warning != nullptr) {
            EXPECT_NE(warning->find(c.warning), std::string::npos) << *warning;
        }
    }
}

TEST(SpeedWarnings, FollowTheFigures)
{
    struct Case {
        thorough::Throughput library, reference;
        std::vector<std::string> warnings;
        // Empty unless a row gives it; such rows are judged by the two throughputs alone.
        std::vector<std::pair<double, double>> gains = {};
    };
    // In the third row the library falls from 9,000 to 1,000 calls/s while the reference gains 1.9
    // times, so it is warned of. 200,000 against 1,000 is 200 times slower and is warned of,
    // 99,000 against 1,000 is not. In the last two rows the throughputs are those of the third and
    // only the turns differ: a gain of 1.6 in one turn withdraws the warning, 0.1 and 0.9 leave it
    // standing.
    const Case cases[] = {
        {{1000, 1900}, {1000, 1900}, {}},
        {{1000, 1000}, {1000, 1100}, {}}, // neither gains: a busy or small machine
        {{9000, 1000}, {1000, 1900}, {"R gains nothing from 4 threads: 9,000 calls/s on one thread, 1,000 on 4"
                                      " (the reference: 1,000 and 1,900): are its callers serialised?"}},
        {{1000, 2000}, {200000, 400000}, {"R is 200 times slower per call than the reference (1,000 calls/s against"
                                          " 200,000 on one thread)"}},
        {{1000, 2000}, {99000, 190000}, {}},
        // One turn in which the library gained: the load of the machine, not the routine.
        {{9000, 1000}, {1000, 1900}, {}, {{0.1, 1.9}, {1.6, 1.9}}},
        {{9000, 1000}, {1000, 1900}, {"R gains nothing from 4 threads: 9,000 calls/s on one thread, 1,000 on 4"
                                      " (the reference: 1,000 and 1,900): are its callers serialised?"},
         {{0.1, 1.9}, {0.9, 1.6}}},
    };
    for (const Case& c : cases) {
        thorough::SpeedFigures figures{"R", 4, c.library, c.reference, "", c.gains};
        EXPECT_EQ(thorough::speedWarnings(figures), c.warnings) << c.library.oneThread << " " << c.library.manyThreads;
    }
    // Without a reference there is nothing to compare with, so even a routine that gains nothing
    // draws no warning.
    EXPECT_EQ(thorough::speedWarnings({"R", 4, {1, 1}, std::nullopt, "", {}}), std::vector<std::string>{});
}

// With no reference (a declared library), only a clear loss from more threads, in every turn, is warned of.
TEST(SpeedWarnings, WithoutAReferenceOnlyAClearLoss)
{
    struct Case {
        thorough::Throughput library;
        std::vector<std::pair<double, double>> gains;
        std::vector<std::string> warnings;
    };
    const std::string loss = "R gains nothing from 4 threads: 9,000 calls/s on one thread, 1,000 on 4: are its callers serialised?";
    const Case cases[] = {
        {{9000, 1000}, {{0.1, 0}, {0.2, 0}}, {loss}},
        {{9000, 1000}, {{0.1, 0}, {0.9, 0}}, {}}, // one turn without the loss: the machine's load
        {{1000, 900}, {{0.9, 0}}, {}},            // a small loss is the machine's too
        {{1000, 4000}, {{4, 0}}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thorough::speedWarnings({"R", 4, c.library, std::nullopt, "", c.gains}), c.warnings) << c.library.manyThreads;
}

} // namespace
