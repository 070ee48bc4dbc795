// tarnwell-check thorough with the parts of many threads, end to end: each
// load fault of the fault-injecting library is reported with its routine
// named (the speed faults as warnings, failing only with --strict), and
// the report page is written. A routine behind one lock is tested where the
// reference's gain on the machine can be seen (SpeedTests.cpp).
#include "tests/cli/RunCheck.h"
#include "tests/kit/Kit.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using clitest::Result;
using clitest::runCheck;

std::vector<std::string> onFaulty(std::vector<std::string> args)
{
    // The option goes in front of the command word, where it applies to the run as a whole.
    args.insert(args.begin(), {"--library", FAULTY_LIBRARY});
    return args;
}

struct Case {
    const char* faults;
    std::vector<std::string> args;
    int code;
    std::vector<std::string> shown; // each must appear in the output
    bool judgesSpeed = false;       // its outcome rests on calls per second
};

// The case as ctest and the test's own output name it: the plan and the command.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << (*c.faults != '\0' ? c.faults : "no faults") << ":";
    for (const std::string& arg : c.args)
        *out << " " << arg;
}

class LoadFault : public testing::TestWithParam<Case> {};

TEST_P(LoadFault, IsReportedWithTheRoutineNamed)
{
    const Case& c = GetParam();
    if (const std::string why = kit::whySpeedCannotBeJudged(); c.judgesSpeed && !why.empty())
        GTEST_SKIP() << why;
    const Result result = runCheck({onFaulty(c.args), c.faults});
    EXPECT_EQ(result.code, c.code) << result.out << result.err;
    for (const std::string& text : c.shown)
        EXPECT_NE(result.out.find(text), std::string::npos) << "missing: " << text << "\n" << result.out;
}

INSTANTIATE_TEST_SUITE_P(Kinds, LoadFault, testing::Values(
    // A table filled on the first call without a lock: only the very first calls show it.
    Case{"Left=coldtable", {"thorough", "Left", "--quiet"}, 1,
         {"\nLeft: ", " answers changed on the first calls of 10 threads at once, e.g. Left(",
          ": state is built on the first calls without a lock\n", "1 routine: 0 ok, 1 faulty"}},
    Case{"Left=coldtable", {"thorough", "Left", "--only", "values,threads,leaks", "--quiet"}, 0, {"\nLeft: ", " cases, ok\n"}},
    // Made-up reports written into every pipe the routine's process holds:
    // the abort is what counts, and the other routines' reports stand.
    Case{"Left=forge@40", {"thorough", "Left", "Year", "--quiet"}, 1,
         {"\nLeft: ", "): The library aborted in routine Left (signal 6)", "\nYear: ", "\nmixed: ", "2 routines: 1 ok, 1 faulty"}},
    Case{"Left=static", {"thorough", "Left", "--only", "threads", "--quiet"}, 1,
         {"\nLeft: ", " answers changed under 10 threads, e.g. Left(", ": results are shared between threads\n",
          "1 routine: 0 ok, 1 faulty"}},
    Case{"DayOfYear=static", {"thorough", "DayOfYear", "--only", "threads", "--threads", "4", "--quiet"}, 1,
         {"\nDayOfYear: ", " answers changed under 4 threads, e.g. DayOfYear("}},
    Case{"lrTrim=leak:4096", {"thorough", "lrTrim", "rTrim", "--only", "leaks", "--quiet"}, 1,
         {"\nlrTrim: ", "lrTrim keeps about 4,", "\nrTrim: ", " cases, ok\n", "2 routines: 1 ok, 1 faulty"}},
    Case{"CDOWLong=crossed;CMonthLong=crossed",
         {"thorough", "CDOWLong", "CMonthLong", "Left", "DayOfWeek", "--only", "mixed", "--quiet"}, 1,
         {"\nmixed: ", "changed while other routines ran on 10 threads", "state is shared between routines",
          "4 routines: 2 ok, 2 faulty\n"}},
    // A routine that hangs is left out of the mixed part, which still finds
    // the state two others share; all three count.
    Case{"Left=hang;CDOWLong=crossed;CMonthLong=crossed",
         {"thorough", "CDOWLong", "CMonthLong", "Left", "DayOfWeek", "--only", "mixed", "--timeout", "1", "--quiet"}, 1,
         {"\nmixed: ", "state is shared between routines",
          "\n  Left did not return within 1 s: left out of the mixed part, the others checked without it\n",
          "4 routines: 1 ok, 3 faulty\n"}},
    Case{"Left=hang", {"thorough", "Left", "DayOfWeek", "--only", "mixed", "--timeout", "1", "--quiet"}, 1,
         {"\nmixed: ", "Left did not return within 1 s: left out of the mixed part", "2 routines: 1 ok, 1 faulty\n"}},
    Case{"GenerateSndxIndex=slow:2000", {"thorough", "GenerateSndxIndex", "--only", "speed", "--quiet"}, 0,
         {"\nGenerateSndxIndex: ", "  warning: GenerateSndxIndex is ", " times slower per call than the reference",
          "1 routine: 1 ok, 0 faulty, 1 warning\n"}, true},
    Case{"GenerateSndxIndex=slow:2000", {"thorough", "GenerateSndxIndex", "--only", "speed", "--strict", "--quiet"}, 1,
         {"1 warning (--strict: they fail the run)"}, true},
    Case{"", {"thorough", "Left", "DayOfYear", "lrTrim", "--only", "threads,leaks,speed,mixed", "--quiet"}, 0,
         {"\nLeft: ", "\nmixed: ", "3 routines: 3 ok, 0 faulty\n"}, true}));

// A finding no single call shows is printed with the thorough line that
// runs its part again; pasted, that line finds it too.
TEST(PartLine, ShowsTheFindingAgainWhenPasted)
{
    struct Line {
        const char* faults;
        std::vector<std::string> args;
        std::string printed; // after the program and --library
        std::string shown;   // in the run's output and in the pasted line's
    };
    const Line lines[] = {
        {"Left=static", {"thorough", "Left", "--only", "threads", "--threads", "4", "--seconds", "4"},
         "thorough Left --only threads --seed 20261222 --threads 4", " answers changed under 4 threads, e.g. Left("},
        {"Left=coldtable", {"thorough", "Left", "--only", "values,coldstart", "--seconds", "4"},
         "thorough Left --only coldstart --seed 20261222", ": state is built on the first calls without a lock"},
        {"lrTrim=leak:4096", {"thorough", "lrTrim", "--only", "leaks", "--seed", "7", "--seconds", "4"},
         "thorough lrTrim --only leaks --seed 7", "lrTrim keeps about 4,"},
        {"CDOWLong=crossed;CMonthLong=crossed",
         {"thorough", "CDOWLong", "Left", "CMonthLong", "--only", "mixed", "--timeout", "1.5", "--seconds", "4"},
         "thorough CDOWLong CMonthLong --only mixed --seed 20261222 --timeout 1.5", "state is shared between routines"},
    };
    for (const Line& line : lines) {
        const Result result = runCheck({onFaulty(line.args), line.faults});
        ASSERT_EQ(result.code, 1) << result.out << result.err;
        EXPECT_NE(result.out.find(line.shown), std::string::npos) << result.out;
        const std::string start = "  " + clitest::printedProgram() + " --library " + FAULTY_LIBRARY + " " + line.printed + "\n";
        const std::size_t at = result.out.find(start);
        ASSERT_NE(at, std::string::npos) << "missing: " << start << "\n" << result.out;
        const clitest::Pasted again = clitest::pasted(start.substr(2, start.size() - 3), line.faults);
        EXPECT_EQ(again.code, 1) << again.out;
        EXPECT_NE(again.out.find(line.shown), std::string::npos) << again.out;
    }
}

TEST(ReportPage, IsWrittenWithARowPerRoutineAndTheWholeRunParts)
{
    clitest::TempDir dir;
    const std::string page = dir.path("report.html");
    // No fault plan and no --library here, so the page comes from a passing run.
    const Result result = runCheck({{"thorough", "Left", "lrTrim", "--only", "speed,mixed", "--quiet", "--html", page}});
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    std::ifstream in(page);
    const std::string html{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The mixed part belongs to no single routine, yet it has a row of its own beside the two.
    for (const char* row : {"<td class=\"name\">Left</td>", "<td class=\"name\">lrTrim</td>", "<td class=\"name\">mixed</td>"})
        EXPECT_NE(html.find(row), std::string::npos) << row;
    // The speed part ran, so the charts must be there with the routine's name on its pair of bars.
    EXPECT_NE(html.find("<g class=\"pair\" data-routine=\"lrTrim\">"), std::string::npos);
}

TEST(ReportPage, AFileThatCannotBeWrittenFailsBeforeTheRun)
{
    const Result result = runCheck({{"thorough", "Left", "--only", "leaks", "--quiet", "--html", "/nonexistent/r.html"}});
    EXPECT_EQ(result.code, 2);
    EXPECT_NE(result.err.find("Cannot write the HTML report \"/nonexistent/r.html\": No such file or directory"),
              std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("Left"), std::string::npos) << "the run did not start: " << result.out;
}

TEST(ThoroughOptions, AreCheckedBeforeTheRun)
{
    // The first list is spelled out as a vector so that the loop can deduce the type of the
    // others. The four cases are a number out of range, an option without its value, a value for
    // an option that takes none, and an unknown part after a good one.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"thorough", "--threads", "0"},
                                                 {"thorough", "--html"}, {"thorough", "--strict=yes"},
                                                 {"thorough", "--only", "threads,nothing"}}) {
        // The argument list sits in braces of its own because it is only the first member of what
        // runCheck takes.
        const Result result = runCheck({args});
        EXPECT_EQ(result.code, 2) << args.back() << "\n" << result.out << result.err;
    }
}

} // namespace
