// tarnwell-check thorough: every routine over generated inputs, each in a
// supervised child process; one line per routine, its first fault with the
// `call` command that shows it, then the count.
#include "cli/Commands.h"

#include "bindings/Signature.h"
#include "cli/JUnitReport.h"
#include "cli/RunLines.h"
#include "declarations/EngineReplay.h"
#include "sql/Module.h"
#include "support/Failure.h"
#include "thorough/HtmlReport.h"
#include "thorough/Libraries.h"
#include "thorough/DebugOutput.h"
#include "thorough/Run.h"
#include "thorough/Scheduler.h"
#include "thorough/Tally.h"
#include "thorough/ValueText.h"

#include <ostream>
#include <string>
#include <vector>

namespace cli {

int thoroughCommand(const Options& options, std::ostream* live, std::ostream& out, std::ostream& err)
{
    const std::vector<bindings::Signature>& table = bindings::tarnwellSignatures();
    for (const std::string& name : options.routines)
        if (bindings::findSignature(table, name) == nullptr) {
            err << "tarnwell-check: '" << name << "' is not a routine of the library\n";
            return 2;
        }
    thorough::PartList parts = thorough::selectedParts(options.only);
    const std::string reference = options.reference.empty() ? thorough::bundledReference() : options.reference;
    const thorough::BoundLibraries libraries(table, options.library, reference);

    std::vector<const thorough::BoundRoutine*> selected;
    for (const thorough::BoundRoutine& routine : libraries.all())
        if (options.routines.empty()
            || std::find(options.routines.begin(), options.routines.end(), routine.signature->name) != options.routines.end())
            selected.push_back(&routine);

    thorough::RunSettings settings;
    settings.seed = options.seed.value_or(thorough::DefaultSeed);
    settings.seconds = options.secondsGiven ? options.seconds : thorough::DefaultSeconds;
    settings.callTimeout = options.timeout;
    settings.threads = options.threads;
    settings.jobs = options.jobs > 0 ? options.jobs : thorough::availableCores();
    settings.failFast = options.failFast;
    settings.referenceOption = options.reference.empty() ? std::string() : libraries.referenceFile();
    std::vector<std::string> missing;
    // Before the commands are made: they name the environments when they are not the default.
    settings.environments = thorough::availableEnvironments(options.environments, missing);
    settings = thorough::tableSettings(libraries, settings);
    if (options.engine) {
        // The debug output routines write to files their arguments name and
        // depend on the calls before: a single query shows nothing of them.
        std::vector<bindings::Signature> replayed;
        for (const bindings::Signature& signature : table)
            if (!thorough::hasOwnOutputCheck(signature.name))
                replayed.push_back(signature);
        // The engine's own work on a query comes on top of the call's.
        settings.serverSays = declarations::tableReplay(replayed, sqlcheck::engineLibraryPath(libraries.libraryFile()),
                                                        settings.callTimeout + 1);
    }

    ReportFile report(options.junit, "thorough");
    std::optional<PendingReport> page;
    if (!options.html.empty())
        page.emplace(options.html, "HTML report");
    out << "Thorough run of " << libraries.libraryFile() << " against " << libraries.referenceFile() << ", seed "
        << settings.seed << '\n'
        << std::flush;
    for (const std::string& lacking : missing)
        out << "This system lacks " << lacking << ": the environments with it are skipped.\n";
    std::vector<thorough::RoutineReport> reports;
    {
        RunLines counters(options.quiet ? nullptr : live, out, "thorough");
        reports = thorough::runThorough(libraries, selected, parts, settings, counters);
    }
    const thorough::Tally count = thorough::tally(
        reports, [&](const std::string& name) { return bindings::findSignature(table, name) != nullptr; });
    for (const thorough::RoutineReport& routine : reports)
        report.add({routine.name, routine.seconds,
                    routine.fault ? std::optional<std::string>(failureText(routine)) : std::nullopt});
    std::string summary = thorough::tallyLine(count, "routine");
    if (count.warnings > 0)
        summary += ", " + std::to_string(count.warnings) + (count.warnings == 1 ? " warning" : " warnings")
                   + (options.strict ? " (--strict: they fail the run)" : "");
    if (settings.failFast && count.anyFault())
        summary += "; stopped at the first fault (--fail-fast)";
    out << summary << '\n';
    const bool pageWritten =
        !page || commitReport(*page,
                              thorough::htmlReport(thorough::reportPage(reports, libraries.libraryFile(),
                                                                        libraries.referenceFile(), options.threads, summary)),
                              err);
    const int code = report.finish(count.anyFault() || (options.strict && count.warnings > 0) ? 1 : 0, err);
    return pageWritten ? code : 2;
}

} // namespace cli
