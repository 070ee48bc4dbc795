#include "cli/UdfCommand.h"

#include "bindings/FaultGuard.h"
#include "bindings/ibase.h"
#include "cli/JUnitReport.h"
#include "cli/RunLines.h"
#include "cli/ReportFiles.h"
#include "cli/UdfScript.h"
#include "cli/UdfVerdict.h"
#include "declarations/EnginePart.h"
#include "declarations/EngineReplay.h"
#include "declarations/Subjects.h"
#include "support/Failure.h"
#include "thorough/DebugOutput.h"
#include "thorough/Environments.h"
#include "thorough/HtmlReport.h"
#include "thorough/Run.h"
#include "thorough/Scheduler.h"
#include "thorough/Tally.h"
#include "thorough/ValueText.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>

namespace cli {
namespace {

using declarations::Declaration;

// The parts asked for: the thorough run's, and the engine's unless left out.
thorough::PartList udfParts(const Options& options, const declarations::DeclaredSubjects& subjects,
                            const std::string& library)
{
    std::vector<std::string> only = options.only;
    const bool engineNamed = std::erase(only, "engine") > 0;
    thorough::PartList parts;
    if (!only.empty() || !engineNamed)
        parts = thorough::selectedParts(only);
    if (options.engine && (options.only.empty() || engineNamed))
        parts.wholeRunParts.push_back(std::make_unique<declarations::EnginePart>(subjects, library));
    return parts;
}

// The line that runs a part of this run again: the script read as this run
// read it, and the routines checked together with a subject named with it.
std::function<std::string(const std::vector<std::string>&, const std::string&)>
udfPartCommand(const Options& options, const UdfScript& script, const declarations::DeclaredSubjects& subjects,
               const thorough::RunSettings& settings)
{
    std::vector<std::string> lead{"--library", script.library(), "udf", script.path()};
    if (options.commented)
        lead.push_back("--commented");
    return [line = thorough::partCommandOf(std::move(lead), settings), &subjects](const std::vector<std::string>& names,
                                                                                 const std::string& part) {
        std::vector<std::string> named = names;
        for (const std::string& name : names)
            for (const std::string& beside : thorough::checkedBeside(name))
                if (subjects.find(beside) != nullptr && std::find(named.begin(), named.end(), beside) == named.end())
                    named.push_back(beside);
        return line(named, part);
    };
}


} // namespace

int udfCommand(const Options& options, std::ostream* live, std::ostream& out, std::ostream& err)
{
    const UdfScript script(options);
    showProblems(script.name(), script.read().problems, out, err);
    // A script that is not read as a whole leaves nothing to run.
    if (!script.readWhole())
        return statusOf(udfExitCode(script.read().problems, {}));
    const std::vector<const Declaration*> chosen = script.chosen(options.routines);
    ibase::bindClientLibrary();
    const declarations::DeclaredSubjects subjects(chosen, script.library(), options.reference);
    bindings::prepareFaultGuard();
    thorough::PartList parts = udfParts(options, subjects, script.library());

    thorough::RunSettings settings;
    settings.seed = options.seed.value_or(thorough::DefaultSeed);
    settings.seconds = options.secondsGiven ? options.seconds : thorough::DefaultSeconds;
    settings.callTimeout = options.timeout;
    settings.threads = options.threads;
    settings.randomCases = static_cast<uint64_t>(options.cases);
    settings.referenceOption = options.reference;
    settings.libraryPath = script.library();
    settings.jobs = options.jobs > 0 ? options.jobs : thorough::availableCores();
    settings.failFast = options.failFast;
    settings.reproducingCommand = [&, timeout = thorough::commandTimeout(settings)](const std::vector<thorough::Call>& calls) {
        std::vector<declarations::DeclaredCall> declared;
        for (const thorough::Call& call : calls)
            declared.push_back({&script.declarationOf(*call.signature), call.input});
        return declarations::declaredCallCommand(script.library(), script.path(), options.reference, timeout, declared);
    };
    if (options.engine)
        // The engine's own work on a query comes on top of the call's.
        settings.serverSays = declarations::declaredReplay(chosen, script.library(), settings.callTimeout + 1);
    std::vector<std::string> missing;
    settings.environments = thorough::availableEnvironments(options.environments, missing);
    settings.partCommand = udfPartCommand(options, script, subjects, settings);

    ReportFile report(options.junit, "udf " + script.name());
    std::optional<PendingReport> page;
    if (!options.html.empty())
        page.emplace(options.html, "HTML report");
    out << "udf run of " << script.path() << " (modules in " << script.library() << ")"
        << (options.reference.empty() ? std::string() : " against " + options.reference) << ", seed " << settings.seed
        << '\n';
    for (const std::string& lacking : missing)
        out << "This system lacks " << lacking << ": the environments with it are skipped.\n";
    std::size_t faulty = 0, uncalled = 0, unbound = 0; // of the functions not called: cannot be bound, cannot be called
    for (const declarations::Uncalled& skipped : subjects.uncalled()) {
        out << skipped.declaration->signature.name << ": " << skipped.why << '\n';
        (skipped.faulty ? faulty : uncalled) += 1;
        unbound += skipped.unbindable ? 1 : 0;
        report.add({skipped.declaration->signature.name, 0,
                    skipped.faulty ? std::optional<std::string>(skipped.why) : std::nullopt});
    }
    out.flush();
    std::vector<const thorough::BoundRoutine*> selected;
    for (const thorough::BoundRoutine& routine : subjects.all())
        selected.push_back(&routine);
    std::vector<thorough::RoutineReport> reports;
    {
        RunLines lines(options.quiet ? nullptr : live, out, "udf");
        reports = thorough::runThorough(subjects, selected, parts, settings, lines);
    }
    const thorough::Tally count = thorough::tally(reports, [&](const std::string& name) {
        return std::any_of(chosen.begin(), chosen.end(), [&](const Declaration* d) { return d->signature.name == name; });
    });
    for (const thorough::RoutineReport& routine : reports)
        report.add({routine.name, routine.seconds,
                    routine.fault ? std::optional<std::string>(failureText(routine)) : std::nullopt});
    thorough::Tally all = count;
    all.subjects += faulty + uncalled;
    all.faulty += faulty;
    std::string summary = runSummary(all, uncalled, count.warnings, options.strict, script.read().problems.size());
    if (settings.failFast && count.anyFault())
        summary += "; stopped at the first fault (--fail-fast)";
    out << summary << '\n';
    const bool pageWritten =
        !page || commitReport(*page,
                              thorough::htmlReport(thorough::reportPage(reports, script.library(), options.reference,
                                                                        options.threads, summary)),
                              err);
    // A declaration the server would not bind is on its line as faulty, but
    // it is no fault of the library.
    const UdfTally verdict{static_cast<long>(all.subjects - uncalled - unbound),
                           static_cast<long>(all.faulty - unbound + (count.unattributed ? 1 : 0)), static_cast<long>(unbound)};
    const ExitCode code = options.strict && count.warnings > 0 && !count.anyFault() ? ExitCode::Fault
                                                                                     : udfExitCode(script.read().problems, verdict);
    const int status = report.finish(statusOf(code), err);
    return pageWritten ? status : 2;
}

} // namespace cli
