#include "thorough/Run.h"

#include "support/Failure.h"
#include "supervisor/Supervisor.h"
#include "thorough/CallLog.h"
#include "thorough/DebugOutput.h"
#include "thorough/InputBytes.h"
#include "thorough/Libraries.h"
#include "thorough/ReportWire.h"
#include "thorough/Scheduler.h"
#include "thorough/Shrink.h"
#include "thorough/ValueText.h"
#include "thorough/ValuesPart.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <sys/mman.h>

namespace thorough {
namespace {

// The input under way, as its bytes, in a mapping shared with the children:
// written by the child before each call, read by the parent when the child
// ended without its verdict or a call went over the limit.
class SharedInput {
public:
    SharedInput()
    {
        // MAP_SHARED keeps the pages common to parent and child across a fork, so what the child
        // wrote is still readable after it has crashed. With MAP_PRIVATE the parent would see none
        // of it.
        void* map = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            throw Failure("cannot make the page the checking processes share");
        page_ = static_cast<Page*>(map);
    }
    ~SharedInput() { munmap(page_, Size); }
    SharedInput(const SharedInput&) = delete;
    SharedInput& operator=(const SharedInput&) = delete;

    void store(const bindings::Signature& signature, const Input& input)
    {
        // An input too long for the page is not reproduced, only named.
        const std::size_t size = inputByteSize(input);
        page_->length = NoInput;
        if (size > Capacity)
            return;
        if (page_->routine != &signature) {
            // Whose input it is, for a child that calls many routines.
            page_->routine = &signature;
            const std::size_t name = std::min(signature.name.size(), sizeof page_->name - 1);
            std::memcpy(page_->name, signature.name.data(), name);
            page_->name[name] = '\0';
        }
        writeInputBytes(input, page_->bytes);
        page_->length = size;
    }
    void clear()
    {
        page_->length = NoInput;
        page_->routine = nullptr;
        page_->name[0] = '\0';
        page_->part[0] = '\0';
        page_->calls = 0;
    }
    // The part the child runs from now on, for a child that dies in it.
    void enterPart(std::string_view part)
    {
        const std::size_t length = std::min(part.size(), sizeof page_->part - 1);
        std::memcpy(page_->part, part.data(), length);
        page_->part[length] = '\0';
    }
    std::string part() const { return std::string(page_->part, strnlen(page_->part, sizeof page_->part)); }
    void count() { ++page_->calls; }
    uint64_t calls() const { return page_->calls; }
    // The input last stored, when it is one of `signature`'s.
    std::optional<Input> load(const bindings::Signature& signature) const
    {
        const std::size_t length = page_->length;
        if (length > Capacity || std::string_view(page_->name, strnlen(page_->name, sizeof page_->name)) != signature.name)
            return std::nullopt;
        std::optional<Input> input = readInputBytes(std::string_view(page_->bytes, length));
        if (!input || input->size() != signature.parameters.size())
            return std::nullopt;
        return input;
    }
    // The routine whose input it is, as named on the page.
    std::string routine() const { return std::string(page_->name, strnlen(page_->name, sizeof page_->name)); }

private:
    static constexpr std::size_t Size = 4u << 20;
    static constexpr std::size_t NoInput = SIZE_MAX;
    struct Page {
        uint64_t calls;
        const bindings::Signature* routine; // compared only, in the child that stored it
        char name[128];
        char part[32];
        std::size_t length;
        // The start of the rest of the mapping: the text runs past the declared size of 1, up to
        // Capacity. With two 8-byte fields before it that is 4194304 - 16 = 4194288 bytes.
        char bytes[1];
    };
    static constexpr std::size_t Capacity = Size - offsetof(Page, bytes);
    Page* page_;
};

// The child's side of Progress: the supervisor's page for the call under
// way and its time limit, the shared input for the parent.
class ChildProgress : public Progress {
public:
    ChildProgress(SharedInput& shared, CallLog* log) : shared_(shared), log_(log) {}

    void starting(const bindings::Signature& signature, const Input& input) override
    {
        finished();
        shared_.store(signature, input);
        if (log_ != nullptr)
            log_->append(signature, input);
        supervisor::enterCall(signature.name.c_str());
        inCall_ = true;
    }
    void finished() override
    {
        if (!inCall_)
            return;
        supervisor::leaveCall();
        shared_.count();
        inCall_ = false;
    }

private:
    SharedInput& shared_;
    CallLog* log_;
    bool inCall_ = false;
};

// fcntl with F_GETFD fails on a descriptor that is not open and changes nothing on one that is.
// The index in the result is the descriptor number.
std::vector<bool> openStandardDescriptors()
{
    std::vector<bool> open;
    for (int fd = 0; fd <= 2; ++fd)
        open.push_back(fcntl(fd, F_GETFD) != -1);
    return open;
}

// A routine must leave the server's standard descriptors alone.
void closedDescriptor(const bindings::Signature& signature, const std::vector<bool>& before, std::vector<NamedOutcome>& outcomes)
{
    static constexpr const char* Names[] = {"standard input", "standard output", "standard error"};
    const std::vector<bool> after = openStandardDescriptors();
    for (int fd = 0; fd <= 2; ++fd) {
        // A descriptor that was closed before the parts ran is not the routine's doing.
        if (!before[fd] || after[fd])
            continue;
        for (NamedOutcome& named : outcomes)
            if (named.outcome.fault)
                return;
        // With no parts there is no outcome to carry the fault, so one is made for it.
        if (outcomes.empty())
            outcomes.push_back({"values", {}});
        outcomes.back().outcome.fault = Finding{signature.name + " closed " + Names[fd] + " (descriptor " + std::to_string(fd) + ") during its calls", std::nullopt};
        return;
    }
}

struct ChildResult {
    std::optional<std::vector<NamedOutcome>> outcomes; // none: the child did not reach its verdict
    std::string line;                                  // the supervisor's line when it did not
    bool overLimit = false;
    std::optional<Input> inputUnderWay;
    std::string stuck; // the routine of a call over the limit
    std::string part;  // the part the child was in when it ended without its verdict
    uint64_t calls = 0; // the calls the child made
};

} // namespace

class SubjectRunner::Impl {
public:
    Impl(const BoundRoutines& routines, PartList& parts, const RunSettings& settings)
        : routines_(routines), parts_(parts), settings_(settings)
    {
    }

    RoutineReport routine(const BoundRoutine& routine, double seconds)
    {
        const auto started = Clock::now();
        const bindings::Signature& signature = *routine.signature;
        CallLog log;
        const ChildResult result = inChild(signature, settings_.callTimeout, [&](PartContext& context, SharedInput& shared) {
            const std::vector<bool> open = openStandardDescriptors();
            std::vector<NamedOutcome> outcomes;
            double weights = 0;
            for (const auto& part : parts_.routineParts)
                weights += part->weight();
            for (const auto& part : parts_.routineParts) {
                const double share = weights > 0 ? seconds * part->weight() / weights : 0;
                context.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(share));
                shared.enterPart(part->name());
                outcomes.push_back({std::string(part->name()), runPart(signature, [&] { return part->run(routine, context); })});
                context.answersVary = context.answersVary || outcomes.back().outcome.varies;
                if (outcomes.back().outcome.fault)
                    break;
            }
            closedDescriptor(signature, open, outcomes);
            return outcomes;
        }, &log);
        RoutineReport report = reportOf(signature.name, result, &signature);
        auto [found, part] = firstFinding(result);
        if (!result.outcomes) {
            if (const std::optional<Input> smaller = shrinkDeath(routine, result, report)) {
                found->input = *smaller;
            } else if (found->input && !endsAlike(result, {{&signature, *found->input}}, settings_.callTimeout)) {
                found->needsEarlierCalls = true;
                afterEarlierCalls(log, *found, part, report, [&](const std::vector<Call>& calls, std::string& message) {
                    if (!endsAlike(result, calls, settings_.callTimeout))
                        return false;
                    message = callText(signature, calls.back().input) + ": " + result.line;
                    return true;
                });
            }
        } else if (found && found->input && part == "values" && !hasOwnOutputCheck(signature.name)) {
            const auto shows = [&](const std::vector<Call>& calls, std::string& message) {
                const std::optional<Finding> again = replayed(signature, calls);
                if (!again || again->claim != found->claim)
                    return false;
                message = again->message;
                return true;
            };
            if (std::string alone; !shows({{&signature, *found->input}}, alone)) {
                found->needsEarlierCalls = true;
                afterEarlierCalls(log, *found, part, report, shows);
            }
        }
        if (!result.outcomes && result.line.find("(signal 6)") != std::string::npos)
            nameHeapCorruption(report);
        tellWhatTheServerDoes(signature, found, report);
        report.seconds = std::chrono::duration<double>(Clock::now() - started).count();
        return report;
    }

    RoutineReport wholeRun(WholeRunPart& part, const std::vector<const BoundRoutine*>& selected, double seconds)
    {
        const auto started = Clock::now();
        static const bindings::Signature none{};
        std::vector<const BoundRoutine*> included = selected;
        std::vector<std::string> hung;
        ChildResult result;
        // A routine that hangs would hide what the others share: it is left
        // out and the part runs again over the rest, a few times at most.
        for (int round = 0;; ++round) {
            result = inChild(none, settings_.callTimeout, [&](PartContext& context, SharedInput& shared) {
                shared.enterPart(part.name());
                context.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
                context.selected = &included;
                return std::vector<NamedOutcome>{{std::string(part.name()), runPart(none, [&] { return part.run(context); })}};
            });
            if (result.outcomes || !result.overLimit || round == MaxLeftOut)
                break;
            const std::size_t before = included.size();
            std::erase_if(included, [&](const BoundRoutine* routine) { return routine->signature->name == result.stuck; });
            if (included.size() == before || included.empty())
                break;
            hung.push_back(result.stuck);
        }
        std::vector<std::string> names;
        for (const BoundRoutine* routine : included)
            names.push_back(routine->signature->name);
        RoutineReport report = reportOf(std::string(part.name()), result, nullptr, names);
        for (const std::string& name : hung) {
            const std::string said = name + " did not return within " + supervisor::secondsText(settings_.callTimeout)
                                     + ": left out of the " + std::string(part.name()) + " part, the others checked without it";
            report.implicated.push_back(name);
            if (!report.fault)
                report.fault = said;
            else
                report.notes.push_back(said);
        }
        if (!result.outcomes && !result.stuck.empty())
            report.implicated.push_back(result.stuck);
        report.seconds = std::chrono::duration<double>(Clock::now() - started).count();
        return report;
    }

    // How many hanging routines a whole-run part leaves out before it gives up.
    static constexpr int MaxLeftOut = 4;

private:
    // A part that lets a Failure escape has faulted the routine, with no input.
    template <class Run>
    static PartOutcome runPart(const bindings::Signature& signature, Run run)
    {
        try {
            return run();
        } catch (const std::exception& error) {
            PartOutcome outcome;
            outcome.fault = Finding{signature.name.empty() ? error.what() : signature.name + ": " + error.what(), std::nullopt};
            return outcome;
        }
    }

    // `log`, when given, gets every call the child makes.
    template <class Body>
    ChildResult inChild(const bindings::Signature& signature, double callLimit, Body body, CallLog* log = nullptr)
    {
        // Each child a page of its own, so that children may run side by side.
        SharedInput shared;
        shared.clear();
        supervisor::Supervision how;
        how.command = "thorough";
        how.callLimit = callLimit;
        how.inputText = [&] {
            // A whole-run part's child calls many routines.
            const BoundRoutine* routine = signature.name.empty() ? routines_.find(shared.routine()) : nullptr;
            const bindings::Signature& whose = routine != nullptr ? *routine->signature : signature;
            const std::optional<Input> input = shared.load(whose);
            return input ? callText(whose, *input, 200) : std::string();
        };
        std::ostringstream collected;
        // The child's report is found only under this key, which no library
        // writes by accident.
        const RecordKey key = RecordKey::fresh();
        // A page of its own: a call the last child left in progress must
        // not count in this one.
        supervisor::Whereabouts page;
        const supervisor::Outcome outcome = supervisor::runSupervised(page, how, [&](std::ostream& out, supervisor::Whereabouts&) {
            applyEnvironment(baseEnvironment());
            ChildProgress progress(shared, log);
            PartContext context{routines_, progress};
            context.seed = settings_.seed;
            context.callTimeout = settings_.callTimeout;
            context.threads = settings_.threads;
            context.randomCases = settings_.randomCases;
            context.libraryPath = settings_.libraryPath;
            context.referencePath = settings_.referenceOption;
            context.environments = settings_.environments;
            const std::vector<NamedOutcome> outcomes = body(context, shared);
            out << encodeOutcomes(signature, outcomes, key);
            return 0;
        }, collected);
        ChildResult result;
        result.calls = shared.calls();
        if (outcome.verdict)
            result.outcomes = decodeOutcomes(signature, collected.str(), key).outcomes;
        if (!result.outcomes) {
            // The body wrote its record and passed: what came is not it.
            if (outcome.verdict && outcome.code == 0)
                result.line = "The library wrote into the harness's report.";
            else
                result.line = outcome.line.empty() ? "the checking process ended without its verdict" : outcome.line;
            result.overLimit = outcome.overLimit;
            result.inputUnderWay = shared.load(signature);
            result.part = shared.part();
            if (!outcome.stuckRoutine.empty())
                result.stuck = outcome.stuckRoutine;
        }
        return result;
    }

    std::optional<std::string> command(const bindings::Signature& signature, const Input& input, const Finding* finding = nullptr) const
    {
        if (!settings_.reproducingCommand)
            return std::nullopt;
        const std::string command = settings_.reproducingCommand({{&signature, input}});
        return finding ? placedCommand(command, finding->environment, finding->at) : command;
    }

    // The command that runs `part` again over `subjects`, for a finding no call shows.
    std::optional<std::string> partLine(const std::vector<std::string>& subjects, const std::string& part) const
    {
        if (!settings_.partCommand || part.empty() || subjects.empty())
            return std::nullopt;
        return settings_.partCommand(subjects, part);
    }

    // `subjects`: of a whole-run part, the routines it ran over.
    RoutineReport reportOf(const std::string& name, const ChildResult& result, const bindings::Signature* signature,
                           const std::vector<std::string>& subjects = {})
    {
        RoutineReport report;
        report.name = name;
        const std::vector<std::string> own = signature != nullptr ? std::vector<std::string>{signature->name} : subjects;
        if (!result.outcomes) {
            report.cases = result.calls;
            report.fault = result.line;
            if (signature != nullptr && result.inputUnderWay && !result.overLimit)
                report.fault = callText(*signature, *result.inputUnderWay) + ": " + result.line;
            if (signature != nullptr && result.inputUnderWay)
                report.reproduce = command(*signature, *result.inputUnderWay);
            else
                report.reproduce = partLine(result.stuck.empty() || signature != nullptr ? own : std::vector{result.stuck}, result.part);
            return report;
        }
        report.parts = *result.outcomes;
        for (const NamedOutcome& part : report.parts) {
            report.cases += part.outcome.cases;
            report.warnings.insert(report.warnings.end(), part.outcome.warnings.begin(), part.outcome.warnings.end());
            report.marks.insert(report.marks.end(), part.outcome.marks.begin(), part.outcome.marks.end());
            if (part.outcome.fault)
                report.implicated.insert(report.implicated.end(), part.outcome.fault->routines.begin(),
                                         part.outcome.fault->routines.end());
            if (part.outcome.fault && !report.fault) {
                report.fault = part.outcome.fault->message;
                if (signature != nullptr && part.outcome.fault->input)
                    report.reproduce = command(*signature, *part.outcome.fault->input, &*part.outcome.fault);
                else if (!part.outcome.fault->input)
                    report.reproduce = partLine(part.outcome.fault->routines.empty() ? own : part.outcome.fault->routines, part.part);
            }
        }
        return report;
    }

    // The first fault as found, the part's or the child's end, and the part it came in.
    static std::pair<std::optional<Finding>, std::string> firstFinding(const ChildResult& result)
    {
        if (!result.outcomes)
            return {Finding{result.line, result.inputUnderWay, {}, result.overLimit ? Claim::Hangs : Claim::Ends}, result.part};
        for (const NamedOutcome& part : *result.outcomes)
            if (part.outcome.fault)
                return {part.outcome.fault, part.part};
        return {};
    }

    // What the values part finds at the last of `calls`, made in order in a child of its own.
    std::optional<Finding> replayed(const bindings::Signature& signature, const std::vector<Call>& calls)
    {
        const ChildResult result = inChild(signature, settings_.callTimeout, [&](PartContext& context, SharedInput&) {
            PartOutcome outcome;
            outcome.fault = replayedFinding(calls, context);
            return std::vector<NamedOutcome>{{"values", outcome}};
        });
        if (!result.outcomes || result.outcomes->empty())
            return std::nullopt;
        return result.outcomes->front().outcome.fault;
    }

    // The calls the child made up to `finding`'s own, at most the latest MaxEarlier before it.
    std::vector<Call> callsUpTo(const CallLog& log, const bindings::Signature& signature, const Input& input) const
    {
        const std::vector<LoggedCall> logged = log.calls();
        std::size_t last = logged.size();
        for (std::size_t i = logged.size(); i-- > 0 && last == logged.size();)
            if (logged[i].routine == signature.name && sameInput(logged[i].input, input))
                last = i;
        if (last == logged.size())
            return {};
        std::vector<Call> calls;
        for (std::size_t i = last > MaxEarlier ? last - MaxEarlier : 0; i <= last; ++i) {
            const BoundRoutine* routine = routines_.find(logged[i].routine);
            if (routine == nullptr)
                return {};
            calls.push_back({routine->signature, logged[i].input});
        }
        return calls;
    }

    // A finding its input alone does not show: the fewest of the child's
    // calls before it that do, in its line and command (`shows` says
    // whether calls show it, and how the line then reads); where none do,
    // the command that runs its part again.
    template <class Shows>
    void afterEarlierCalls(const CallLog& log, const Finding& finding, const std::string& part, RoutineReport& report, Shows shows)
    {
        const bindings::Signature& signature = *routines_.find(report.name)->signature;
        std::vector<Call> calls = callsUpTo(log, signature, *finding.input);
        std::string message;
        if (calls.size() < 2 || !shows(calls, message)) {
            report.reproduce = partLine({report.name}, part);
            return;
        }
        calls = shrinkSequence(calls, [&](const std::vector<Call>& candidate) {
            std::string said;
            if (!shows(candidate, said))
                return false;
            message = said;
            return true;
        }, Clock::now() + std::chrono::seconds(8));
        if (settings_.reproducingCommand) {
            // A child of this process starts from what this process holds:
            // the line, pasted, must show it from nothing.
            const std::string command = settings_.reproducingCommand(calls);
            const double limit = pastedLimit(calls.size());
            if (commandline::runPasted(command, limit).exit != 1) {
                report.reproduce = partLine({report.name}, part);
                return;
            }
            report.reproduce = command;
        }
        if (message.ends_with("."))
            message.pop_back();
        report.fault = message + ", after " + earlierCallsText({calls.begin(), calls.end() - 1}) + " in the same process";
    }

    // How long a pasted line of `calls` calls may take: each on both sides,
    // and the start (binding, the sandbox).
    double pastedLimit(std::size_t calls) const { return settings_.callTimeout * static_cast<double>(2 * calls) + 30; }

    // The C library aborts where it finds its heap broken, often long after
    // the write that broke it. The finding's call line, run once more with
    // each heap block against an unreadable page, names that write: "it
    // writes 1 byte past a 24-byte block it allocated".
    void nameHeapCorruption(RoutineReport& report) const
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // The sanitizer's own heap leaves no room for another.
        (void)report;
#else
        const std::string heap = guardHeapLibrary();
        if (heap.empty() || !report.fault || !report.reproduce || report.reproduce->find(" call ") == std::string::npos)
            return;
        std::size_t calls = 1;
        for (std::size_t at = report.reproduce->find(" -- "); at != std::string::npos; at = report.reproduce->find(" -- ", at + 1))
            ++calls;
        const commandline::PastedRun run = commandline::runPasted("LD_PRELOAD=" + shellQuoted(heap) + " " + *report.reproduce,
                                                                  pastedLimit(calls));
        static constexpr std::string_view Said = ": it ";
        for (std::size_t line = 0; line < run.output.size();) {
            const std::size_t end = std::min(run.output.find('\n', line), run.output.size());
            const std::string_view text = std::string_view(run.output).substr(line, end - line);
            if (const std::size_t at = text.find(Said); text.starts_with("library:") && at != std::string_view::npos) {
                if (report.fault->ends_with("."))
                    report.fault->pop_back();
                *report.fault += "; with each heap block against an unreadable page, it " + std::string(text.substr(at + Said.size()));
                return;
            }
            line = end + 1;
        }
#endif
    }

    // The most earlier calls a finding's sequence starts from.
    static constexpr std::size_t MaxEarlier = 4096;

    // The fault's line ends with what the server does with its input.
    void tellWhatTheServerDoes(const bindings::Signature& signature, const std::optional<Finding>& found, RoutineReport& report) const
    {
        // The engine runs in the runner's own time zone and locale and reads
        // the real clock: it cannot speak for a finding under others.
        if (found && (found->environment || found->at))
            return;
        if (settings_.serverSays && found && found->input && report.fault)
            if (const std::string said = settings_.serverSays(signature, *found); !said.empty()) {
                if (report.fault->ends_with("."))
                    report.fault->pop_back();
                *report.fault += "; " + said;
            }
    }

    // Whether `calls`, made in order in a child of its own (each routine's
    // on one frame), end the child at the last as `death` did.
    bool endsAlike(const ChildResult& death, const std::vector<Call>& calls, double callLimit)
    {
        const bindings::Signature& signature = *calls.back().signature;
        const ChildResult result = inChild(signature, callLimit, [&](PartContext& context, SharedInput&) {
            std::vector<std::pair<const bindings::Signature*, std::unique_ptr<Frame>>> frames;
            for (const Call& call : calls) {
                auto frame = std::find_if(frames.begin(), frames.end(), [&](const auto& f) { return f.first == call.signature; });
                if (frame == frames.end())
                    frame = frames.insert(frames.end(), {call.signature, routines_.find(call.signature->name)->libraryCallee().frame(true)});
                frame->second->place(call.input);
                context.progress.starting(*call.signature, call.input);
                try {
                    (void)frame->second->call();
                } catch (const Failure&) {
                    // A fault the guard catches is not this kind of end.
                }
                context.progress.finished();
            }
            return std::vector<NamedOutcome>{};
        });
        return !result.outcomes && result.overLimit == death.overLimit && result.calls + 1 == calls.size();
    }

    // A crash or a hang took the child: smaller inputs are tried, each in a
    // child of its own, while they still end the same way. The smaller
    // input the report now names, if any.
    std::optional<Input> shrinkDeath(const BoundRoutine& routine, const ChildResult& death, RoutineReport& report)
    {
        if (!death.inputUnderWay)
            return std::nullopt;
        const bindings::Signature& signature = *routine.signature;
        // A candidate that takes a quarter of the limit counts as hanging
        // while shrinking; the end result is tried again at the full limit.
        const double limit = death.overLimit ? std::min(settings_.callTimeout, 0.5) : settings_.callTimeout;
        const auto diesWith = [&](const Input& candidate, double callLimit) {
            return endsAlike(death, {{&signature, candidate}}, callLimit);
        };
        Input smallest = shrink(*death.inputUnderWay, [&](const Input& candidate) { return diesWith(candidate, limit); },
                                Clock::now() + std::chrono::seconds(8), 200);
        if (sameInput(smallest, *death.inputUnderWay) || (death.overLimit && !diesWith(smallest, settings_.callTimeout)))
            return std::nullopt;
        report.fault = death.overLimit ? "Routine " + signature.name + " did not return within "
                                             + supervisor::secondsText(settings_.callTimeout) + "; input: " + callText(signature, smallest) + "."
                                       : callText(signature, smallest) + ": " + death.line;
        report.reproduce = command(signature, smallest);
        return smallest;
    }

    const BoundRoutines& routines_;
    PartList& parts_;
    const RunSettings& settings_;
};

SubjectRunner::SubjectRunner(const BoundRoutines& routines, PartList& parts, const RunSettings& settings)
    : impl_(std::make_unique<Impl>(routines, parts, settings))
{
}

SubjectRunner::~SubjectRunner() = default;

RoutineReport SubjectRunner::routine(const BoundRoutine& routine, double seconds) { return impl_->routine(routine, seconds); }

RoutineReport SubjectRunner::wholeRun(WholeRunPart& part, const std::vector<const BoundRoutine*>& selected, double seconds)
{
    return impl_->wholeRun(part, selected, seconds);
}

std::optional<double> commandTimeout(const RunSettings& settings)
{
    // The call's limit changes what it shows (a hang or an answer).
    return settings.callTimeout != DefaultCallTimeout ? std::optional<double>(settings.callTimeout) : std::nullopt;
}

RunSettings tableSettings(const BoundLibraries& libraries, RunSettings settings)
{
    settings.libraryPath = libraries.libraryFile();
    settings.reproducingCommand = [library = libraries.libraryFile(), reference = settings.referenceOption,
                                   timeout = commandTimeout(settings)](const std::vector<Call>& calls) {
        return reproducingCommand(library, reference, calls, timeout);
    };
    settings.partCommand = partCommandOf({"--library", libraries.libraryFile(), "thorough"}, settings);
    return settings;
}

std::function<std::string(const std::vector<std::string>& subjects, const std::string& part)>
partCommandOf(std::vector<std::string> lead, const RunSettings& settings)
{
    std::vector<std::string> options;
    if (!settings.referenceOption.empty())
        options.insert(options.end(), {"--reference", settings.referenceOption});
    if (settings.callTimeout != DefaultCallTimeout)
        options.insert(options.end(), {"--timeout", secondsWord(settings.callTimeout)});
    if (settings.threads != RunSettings{}.threads)
        options.insert(options.end(), {"--threads", std::to_string(settings.threads)});
    // The default sets, as far as this system has them, go without saying.
    std::vector<std::string> missing;
    std::optional<std::string> environments;
    if (settings.environments != availableEnvironments(defaultEnvironments(), missing)) {
        environments.emplace();
        for (const Environment& environment : settings.environments)
            if (environment != baseEnvironment())
                *environments += (environments->empty() ? "" : "; ") + environmentText(environment);
    }
    return [lead = std::move(lead), options = std::move(options), seed = settings.seed, environments](
               const std::vector<std::string>& subjects, const std::string& part) {
        std::vector<std::string> words = lead;
        words.insert(words.end(), subjects.begin(), subjects.end());
        words.insert(words.end(), {"--only", part, "--seed", std::to_string(seed)});
        words.insert(words.end(), options.begin(), options.end());
        if (part == "environments" && environments)
            words.insert(words.end(), {"--environments", *environments});
        return commandline::pasteable(words);
    };
}

namespace {

// One task of a run in lanes: a subject's parts, a first look at a subject
// (its values part with no time of its own: the edge inputs), or a
// whole-run part.
struct Task {
    enum Kind { FirstLook, Subject, WholeRun } kind;
    std::size_t index; // into the selected subjects, or the whole-run parts
};

// The order lanes take tasks in. With --fail-fast, every subject's first
// look runs before any subject's whole time: a fault at the edges of the
// last subject ends the run as soon as one at the first. The whole-run
// parts, each as long as many subjects, start before the subjects, so that
// they do not run alone at the end.
std::vector<Task> tasksOf(std::size_t subjects, std::size_t wholeRunParts, bool firstLooks)
{
    std::vector<Task> tasks;
    for (std::size_t i = 0; firstLooks && i < subjects; ++i)
        tasks.push_back({Task::FirstLook, i});
    for (std::size_t i = 0; i < wholeRunParts; ++i)
        tasks.push_back({Task::WholeRun, i});
    for (std::size_t i = 0; i < subjects; ++i)
        tasks.push_back({Task::Subject, i});
    return tasks;
}

// Where a task's report stands among the reports: the subjects in order,
// then the whole-run parts; a first look stands just before its subject.
std::size_t slotOf(const Task& task, std::size_t subjects)
{
    switch (task.kind) {
    case Task::FirstLook: return 2 * task.index;
    case Task::Subject: return 2 * task.index + 1;
    case Task::WholeRun: break;
    }
    return 2 * subjects + task.index;
}

} // namespace

std::vector<RoutineReport> runThorough(const BoundRoutines& routines, const std::vector<const BoundRoutine*>& selected,
                                       PartList& parts, const RunSettings& settings, RunWatcher& watcher)
{
    SubjectRunner runner(routines, parts, settings);
    const bool valuesFirst = std::any_of(parts.routineParts.begin(), parts.routineParts.end(),
                                         [](const auto& part) { return part->name() == "values"; });
    PartList firstLookParts = valuesFirst && settings.failFast ? selectedParts({"values"}) : PartList{};
    SubjectRunner firstLook(routines, firstLookParts, settings);
    // The whole-run parts get a fifth of the budget between them.
    const double wholeShare = parts.wholeRunParts.empty() ? 0 : settings.seconds / 5;
    const double perRoutine = selected.empty() ? 0 : (settings.seconds - wholeShare) / static_cast<double>(selected.size());
    const double perWholePart = parts.wholeRunParts.empty() ? 0 : wholeShare / static_cast<double>(parts.wholeRunParts.size());
    static const bindings::Signature none{};
    const std::vector<Task> tasks = tasksOf(selected.size(), parts.wholeRunParts.size(), !firstLookParts.routineParts.empty());
    const std::size_t total = selected.size() + parts.wholeRunParts.size();
    const auto signatureOf = [&](const Task& task) -> const bindings::Signature& {
        return task.kind == Task::WholeRun ? none : *selected[task.index]->signature;
    };
    const auto nameOf = [&](const Task& task) {
        return task.kind == Task::WholeRun ? std::string(parts.wholeRunParts[task.index]->name()) : selected[task.index]->signature->name;
    };
    // In a lane: the task's report, as bytes.
    const auto run = [&](std::size_t at) {
        const Task& task = tasks[at];
        RoutineReport report;
        switch (task.kind) {
        case Task::FirstLook: report = firstLook.routine(*selected[task.index], 0); break;
        case Task::Subject: report = runner.routine(*selected[task.index], perRoutine); break;
        case Task::WholeRun: report = runner.wholeRun(*parts.wholeRunParts[task.index], selected, perWholePart); break;
        }
        return encodeReport(signatureOf(task), report);
    };
    // In the parent: reports in slot order, as far as they have come; a
    // first look is told only when it found a fault.
    const std::size_t slots = 2 * selected.size() + parts.wholeRunParts.size();
    std::vector<std::optional<RoutineReport>> arrived(slots);
    std::vector<const Task*> taskAt(slots, nullptr);
    for (const Task& task : tasks)
        taskAt[slotOf(task, selected.size())] = &task;
    std::vector<RoutineReport> reports;
    std::vector<bool> toldOf(total);
    std::size_t told = 0;
    const auto tell = [&](bool all) {
        for (; told < slots && (all || arrived[told] || taskAt[told] == nullptr); ++told) {
            if (!arrived[told] || (taskAt[told]->kind == Task::FirstLook && !arrived[told]->fault))
                continue;
            const Task& task = *taskAt[told];
            // A subject told of at its first look is not told of again.
            const std::size_t subject = task.kind == Task::WholeRun ? selected.size() + task.index : task.index;
            if (toldOf[subject])
                continue;
            toldOf[subject] = true;
            reports.push_back(std::move(*arrived[told]));
            watcher.finished(reports.back(), reports.size(), total);
        }
    };
    const auto stored = [&](std::size_t at, std::optional<RoutineReport> report) {
        if (!report) {
            report.emplace();
            report->name = nameOf(tasks[at]);
            report->fault = "the checking process of " + report->name + " ended before it handed over its report";
        }
        arrived[slotOf(tasks[at], selected.size())] = std::move(report);
    };
    const std::vector<std::optional<std::string>> results = runInLanes(tasks.size(), settings.jobs, run,
        [&](std::size_t at, const std::string& bytes) {
            stored(at, decodeReport(signatureOf(tasks[at]), bytes));
            const bool stop = settings.failFast && arrived[slotOf(tasks[at], selected.size())]->fault.has_value();
            tell(false);
            return stop;
        });
    const bool stopped = settings.failFast && std::any_of(arrived.begin(), arrived.end(), [](const auto& report) {
        return report && report->fault;
    });
    for (std::size_t at = 0; at < tasks.size() && !stopped; ++at)
        if (!results[at])
            stored(at, std::nullopt);
    // Stopped at a fault: what has come, in order, the faulty one among it.
    tell(true);
    return reports;
}

} // namespace thorough
