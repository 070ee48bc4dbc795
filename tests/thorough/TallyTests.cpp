// The run's count agrees with its exit code: a fault in any part, a
// whole-run part's included, makes its routines faulty.
#include "thorough/Tally.h"

#include <gtest/gtest.h>

namespace {

using thorough::RoutineReport;

RoutineReport routine(const std::string& name, bool faulty)
{
    RoutineReport report;
    report.name = name;
    if (faulty)
        report.fault = "a fault";
    return report;
}

RoutineReport wholeRun(std::vector<std::string> implicated, bool faulty)
{
    RoutineReport report = routine("mixed", faulty);
    report.implicated = std::move(implicated);
    return report;
}

bool isRoutine(const std::string& name) { return name != "mixed"; }

struct Case {
    std::vector<RoutineReport> reports;
    std::string line;
    bool anyFault;
};

TEST(Tally, CountsARoutineFaultyForAFaultInAnyPartOnce)
{
    const Case cases[] = {
        {{routine("A", false), routine("B", false), wholeRun({}, false)}, "2 routines: 2 ok, 0 faulty", false},
        {{routine("A", true), routine("B", false)}, "2 routines: 1 ok, 1 faulty", true},
        // Named by the mixed part only.
        {{routine("A", false), routine("B", false), wholeRun({"B"}, true)}, "2 routines: 1 ok, 1 faulty", true},
        // Faulty in its own parts and named by the mixed part: once.
        {{routine("A", true), routine("B", false), wholeRun({"A", "B"}, true)}, "2 routines: 0 ok, 2 faulty", true},
        // A whole-run fault naming no routine still shows in the line.
        {{routine("A", false), wholeRun({}, true)}, "1 routine: 1 ok, 0 faulty; a whole-run part faulty", true},
    };
    for (const Case& c : cases) {
        const thorough::Tally tally = thorough::tally(c.reports, isRoutine);
        EXPECT_EQ(thorough::tallyLine(tally, "routine"), c.line);
        EXPECT_EQ(tally.anyFault(), c.anyFault) << c.line;
    }
}

} // namespace
