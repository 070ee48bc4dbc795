#include "cli/UdrCommand.h"

#include "bindings/ibase.h"
#include "cli/JUnitReport.h"
#include "cli/ReportFiles.h"
#include "cli/RunLines.h"
#include "cli/UdfScript.h"
#include "cli/UdfVerdict.h"
#include "declarations/EngineQueries.h"
#include "declarations/Library.h"
#include "declarations/Subjects.h"
#include "support/Failure.h"
#include "thorough/HtmlReport.h"
#include "thorough/Tally.h"
#include "thorough/ValueText.h"
#include "udr/Findings.h"
#include "udr/Modules.h"
#include "udr/Run.h"

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>

namespace cli {
namespace {

using declarations::Declaration;

// A declared function the run does not call, and why.
struct Skipped {
    const Declaration* declaration;
    std::string why;
    bool unbound; // its module cannot be found, as the engine would not find it either
};

struct Subjects {
    std::vector<udr::Routine> routines;
    std::vector<Skipped> skipped;
};

Subjects subjectsOf(const std::vector<const Declaration*>& chosen, const std::string& library)
{
    Subjects subjects;
    for (const Declaration* d : chosen) {
        if (!d->unsupported.empty()) {
            subjects.skipped.push_back({d, "not called: " + d->unsupported, false});
            continue;
        }
        try {
            subjects.routines.push_back({d, {udr::moduleFile(library, d->moduleName), d->moduleName}});
        } catch (const declarations::Unbindable& unbound) {
            subjects.skipped.push_back({d, unbound.what(), true});
        }
    }
    return subjects;
}

std::string answerWords(const sqlcheck::EngineAnswer& answer)
{
    switch (answer.end) {
    case sqlcheck::EngineEnd::Answered: return udr::answerText(answer);
    case sqlcheck::EngineEnd::Raised: return "raised: " + answer.message;
    case sqlcheck::EngineEnd::Died: return "the engine's process died: " + answer.message;
    case sqlcheck::EngineEnd::Hung: return "hung: " + answer.message;
    case sqlcheck::EngineEnd::NotAsked: break;
    }
    return "not asked: " + (answer.message.empty() ? std::string("the engine's process ended before it") : answer.message);
}

int oneCall(const Options& options, const udr::Routine& routine, const udr::EngineCalls& engine, const udr::Port* port,
            std::ostream& out, std::ostream& err)
{
    const Declaration& d = *routine.declaration;
    thorough::Input input;
    try {
        input = declarations::declaredArguments(d, options.callWords);
    } catch (const Failure& failure) {
        err << "tarnwell-check: " << failure.what() << '\n';
        return 2;
    }
    const auto answers = engine.callTwice(routine, {input});
    if (!answers.front()) {
        err << "tarnwell-check: the engine cannot be given this input: a query holds no NaN or infinity\n";
        return 2;
    }
    out << udr::callOf(d, input) << " through the engine\n";
    out << "first:  " << answerWords(answers.front()->first) << '\n';
    out << "second: " << answerWords(answers.front()->second) << '\n';
    if (const auto finding = udr::findingOf(d, input, *answers.front())) {
        out << finding->message << '\n';
        return 1;
    }
    if (port != nullptr) {
        if (const auto differs = udr::disagreement(routine, engine, *port, input, answers.front()->first, options.timeout)) {
            out << differs->message << '\n';
            return 1;
        }
        out << "the UDF " << port->udf->signature.name << " agrees, called directly and through the engine\n";
    }
    return 0;
}


} // namespace

int udrCommand(const Options& options, std::ostream* live, std::ostream& out, std::ostream& err)
{
    const UdfScript script(options, declarations::Statements::ExternalRoutines);
    showProblems(script.name(), script.read().problems, out, err);
    if (!script.readWhole())
        return statusOf(udfExitCode(script.read().problems, {}));
    const std::vector<const Declaration*> chosen =
        script.chosen(options.udrCall.empty() ? options.routines : std::vector<std::string>{options.udrCall});
    // Dates are made and read by the client library's calendar.
    ibase::bindClientLibrary();
    const Subjects subjects = subjectsOf(chosen, script.library());
    const udr::EngineCalls engine({}, options.timeout);
    std::optional<UdfScript> against;
    std::map<std::string, udr::Port> ports;
    std::vector<std::string> portLines;
    if (!options.against.empty()) {
        against.emplace(options.against, options.againstLibrary, options.commented, declarations::Statements::ExternalFunctions);
        showProblems(against->name(), against->read().problems, out, err);
        if (!against->readWhole())
            return statusOf(udfExitCode(against->read().problems, {}));
        for (const udr::Routine& routine : subjects.routines) {
            const Declaration& d = *routine.declaration;
            const auto udf = std::find_if(against->read().declarations.begin(), against->read().declarations.end(),
                                          [&](const Declaration& u) { return u.signature.name == d.signature.name; });
            if (udf == against->read().declarations.end())
                portLines.push_back(d.signature.name + ": no UDF of this name in " + against->name() + ": not compared");
            else if (const std::string why = udr::notComparable(d, *udf); !why.empty())
                portLines.push_back(d.signature.name + ": not compared with the UDF: " + why);
            else
                ports.emplace(d.signature.name, udr::Port{&*udf, against->library()});
        }
    }
    if (!options.udrCall.empty()) {
        if (!subjects.skipped.empty()) {
            err << "tarnwell-check: " << options.udrCall << ": " << subjects.skipped.front().why << '\n';
            return 2;
        }
        const auto port = ports.find(subjects.routines.front().declaration->signature.name);
        return oneCall(options, subjects.routines.front(), engine, port == ports.end() ? nullptr : &port->second, out, err);
    }

    udr::RunSettings settings;
    settings.seed = options.seed.value_or(thorough::DefaultSeed);
    settings.seconds = options.secondsGiven ? options.seconds : thorough::DefaultSeconds;
    settings.cases = static_cast<uint64_t>(options.cases);
    settings.attachments = options.threads;
    settings.script = script.path();
    settings.library = script.library();
    if (options.timeoutGiven)
        settings.timeoutWords = {"--timeout", thorough::groupedFigure(options.timeout)};
    settings.timeout = options.timeout;
    settings.ports = ports;
    if (against)
        settings.againstWords = {"--against", against->path(), "--against-library", against->library()};

    ReportFile report(options.junit, "udr " + script.name());
    out << "udr run of " << script.path() << " (modules in " << script.library() << ")"
        << (against ? " against " + against->path() + " (modules in " + against->library() + ")" : std::string()) << ", seed "
        << settings.seed << '\n';
    for (const std::string& line : portLines)
        out << line << '\n';
    std::size_t unbound = 0, uncalled = 0;
    for (const Skipped& skipped : subjects.skipped) {
        out << skipped.declaration->signature.name << ": " << skipped.why << '\n';
        (skipped.unbound ? unbound : uncalled) += 1;
        report.add({skipped.declaration->signature.name, 0,
                    skipped.unbound ? std::optional<std::string>(skipped.why) : std::nullopt});
    }
    out.flush();
    std::vector<thorough::RoutineReport> reports;
    {
        RunLines lines(options.quiet ? nullptr : live, out, "udr");
        reports = udr::runRoutines(subjects.routines, engine, settings, lines);
    }
    const thorough::Tally count = thorough::tally(reports, [](const std::string&) { return true; });
    for (const thorough::RoutineReport& routine : reports)
        report.add({routine.name, routine.seconds,
                    routine.fault ? std::optional<std::string>(failureText(routine)) : std::nullopt});
    thorough::Tally all = count;
    all.subjects += unbound + uncalled;
    all.faulty += unbound;
    const std::string summary = runSummary(all, uncalled, count.warnings, false, script.read().problems.size());
    out << summary << '\n';
    // A module the engine would not find is on its line as faulty, but it is
    // no fault of the routines: the run could not be made whole.
    const UdfTally verdict{static_cast<long>(all.subjects - uncalled - unbound), static_cast<long>(count.faulty),
                           static_cast<long>(unbound)};
    return report.finish(statusOf(udfExitCode(script.read().problems, verdict)), err);
}

} // namespace cli
