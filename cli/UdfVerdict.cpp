#include "cli/UdfVerdict.h"

#include "thorough/ValueText.h"

#include <ostream>

namespace cli {

ExitCode udfExitCode(const std::vector<declarations::Problem>& problems, const UdfTally& tally)
{
    if (tally.faulty > 0)
        return ExitCode::Fault;
    if (!problems.empty() || tally.unbound > 0 || tally.called == 0)
        return ExitCode::Unusable;
    return ExitCode::Pass;
}

void showProblems(const std::string& scriptName, const std::vector<declarations::Problem>& problems, std::ostream& out,
                  std::ostream& err)
{
    for (const declarations::Problem& problem : problems) {
        if (problem.kind == declarations::ProblemKind::NotARegularFile)
            err << "tarnwell-check: " << problem.message << '\n';
        else
            out << declarations::problemLine(scriptName, problem) << '\n';
    }
}

namespace {

std::string plural(std::size_t count, const char* one, const char* many)
{
    return thorough::groupedCount(count) + " " + (count == 1 ? one : many);
}

} // namespace

std::string runSummary(const thorough::Tally& all, std::size_t uncalled, std::size_t warnings, bool strict, std::size_t problems)
{
    std::string summary = thorough::tallyLine(all, "function");
    if (uncalled > 0)
        summary += ", " + std::to_string(uncalled) + " not called";
    if (warnings > 0)
        summary += ", " + plural(warnings, "warning", "warnings") + (strict ? " (--strict: they fail the run)" : "");
    if (problems > 0)
        summary += "; " + plural(problems, "statement", "statements") + " not read";
    return summary;
}

} // namespace cli
