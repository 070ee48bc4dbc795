#include "thorough/DebugOutput.h"

#include "support/Failure.h"
#include "support/StdFuncs.h"
#include "thorough/DebugOutputSequences.h"
#include "thorough/Oracles.h"
#include "thorough/Scratch.h"
#include "thorough/ValueText.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace thorough {
namespace {

using bindings::Value;

// Standard output into a file for a while, restored when this goes.
class StdoutInto {
public:
    explicit StdoutInto(const std::string& path)
    {
        // Text still in the stdio buffer belongs to the old target; without this flush it would
        // end up in the file.
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Whichever descriptors were obtained are closed here, because the destructor does not run
        // for an object whose constructor throws.
        if (saved_ < 0 || fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
            if (fd >= 0)
                close(fd);
            if (saved_ >= 0)
                close(saved_);
            throw Failure("cannot send standard output to " + path);
        }
        close(fd);
    }
    ~StdoutInto()
    {
        // Flushed before the switch back, so that buffered text reaches the file and not the
        // restored output.
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    StdoutInto(const StdoutInto&) = delete;
    StdoutInto& operator=(const StdoutInto&) = delete;

private:
    int saved_ = -1;
};

// One library's debug output routines, called with plain arguments.
struct OutputRoutines {
    // The pointers are borrowed from the bound routines and must not outlive them.
    const bindings::DynamicCall* set;
    const bindings::DynamicCall* debug;
    const bindings::DynamicCall* close;
};

// A result of another type becomes -1, which matches neither the "0" nor the "1" the steps expect
// and so shows as a difference.
int32_t integer(const Value& value) { return std::holds_alternative<int32_t>(value) ? std::get<int32_t>(value) : -1; }

// A scenario gives, for one library, what it saw: one line per step, so that
// the library and the reference can be compared step by step.
struct Step {
    std::string call;     // "SetDebuggerOutput('/tmp/.../a.txt')"
    std::string observed; // "0", or the file's contents afterwards
    std::string expected; // what the routine must give
    std::optional<Input> input; // for `call`, when a call in a fresh process shows the same
};

class Scenarios {
public:
    Scenarios(const BoundRoutine& routine, PartContext& context) : routine_(routine), context_(context) {}

    // The steps of every scenario, on the library (or the reference).
    std::vector<Step> run(bool reference, const ScratchDirectory& dir)
    {
        steps_.clear();
        reference_ = reference;
        const OutputRoutines calls = routinesOf(reference);
        const std::string& name = routine_.signature->name;
        const std::string side = reference ? "reference-" : "library-";
        if (name == "IBTempPath") {
            for (const std::optional<std::string>& tmpdir :
                 std::vector<std::optional<std::string>>{std::nullopt, "", "/x", "/x/", "/x//", dir.path(), " "}) {
                const VariableAs scope("TMPDIR", tmpdir);
                const std::string expected = stdfuncs::readTempPath();
                step("IBTempPath() with TMPDIR " + (tmpdir ? valueText(*tmpdir, bindings::Type::Text) : "unset"),
                     std::nullopt, [&] { return valueText(callOf(reference, "IBTempPath").call({}), bindings::Type::Text); },
                     valueText(expected, bindings::Type::Text));
            }
            return steps_;
        }
        // Opening, appending, failing to open, and closing.
        const std::string file = dir.file(side + "out.txt");
        closeAll(calls);
        step("CloseDebuggerOutput() with nothing open", Input{}, [&] { return std::to_string(integer(calls.close->call({}))); }, "0");
        for (const std::string& target : {file, file, dir.file(side + "missing/out.txt"), dir.path(), std::string(),
                                          dir.file(side + "name with blanks\t\x01.txt")}) {
            const bool opens = target == file || target.find("blanks") != std::string::npos;
            // The targets lie in the directory removed at the end: no `call`.
            step("SetDebuggerOutput(" + valueText(target, bindings::Type::Text) + ")", Input{target}, false,
                 [&] { return std::to_string(integer(calls.set->call({target}))); }, opens ? "0" : "1");
        }
        step("CloseDebuggerOutput() after a file", std::nullopt, [&] { return std::to_string(integer(calls.close->call({}))); }, "0");
        step("CloseDebuggerOutput() again", std::nullopt, [&] { return std::to_string(integer(calls.close->call({}))); }, "0");

        // Debug lines arrive in the file, in order, each with a line feed.
        const std::string lines = dir.file(side + "lines.txt");
        calls.set->call({lines});
        SubjectInputs source(*routine_.signature, routine_.shape, context_.seed);
        std::string expected;
        std::size_t count = 0;
        for (const Input& input : source.edges()) {
            if (routine_.signature->name != "Debug" || ++count > 400)
                break;
            const std::string& text = std::get<std::string>(input[0]);
            step("Debug(" + valueText(text, bindings::Type::Text, 60) + ")", input,
                 [&] { return std::to_string(integer(calls.debug->call(input))); }, "0");
            expected += text + "\n";
        }
        calls.close->call({});
        step("the debug output file after " + std::to_string(std::min<std::size_t>(count, 400)) + " Debug calls", std::nullopt,
             [&] { return valueText(fileContents(lines), bindings::Type::Text, 200); },
             valueText(expected, bindings::Type::Text, 200));

        // Standard output, redirected into the directory.
        const std::string out = dir.file(side + "stdout.txt");
        {
            const StdoutInto redirect(out);
            step("SetDebuggerOutput('STDOUT')", Input{std::string("STDOUT")},
                 [&] { return std::to_string(integer(calls.set->call({std::string("STDOUT")}))); }, "0");
            step("Debug('to standard output')", Input{std::string("to standard output")},
                 [&] { return std::to_string(integer(calls.debug->call({std::string("to standard output")}))); }, "0");
            step("CloseDebuggerOutput() on standard output", std::nullopt,
                 [&] { return std::to_string(integer(calls.close->call({}))); }, "0");
        }
        step("standard output after Debug('to standard output')", std::nullopt,
             [&] { return valueText(fileContents(out), bindings::Type::Text); },
             valueText(std::string("to standard output\n"), bindings::Type::Text));
        return steps_;
    }

private:
    const bindings::DynamicCall& callOf(bool reference, const char* name) const
    {
        const BoundRoutine* found = context_.routines.find(name);
        if (found == nullptr || (reference && found->reference == nullptr))
            throw Failure(std::string("routine ") + name + " is not bound");
        return reference ? *found->reference : *found->library;
    }

    OutputRoutines routinesOf(bool reference) const
    {
        return {&callOf(reference, "SetDebuggerOutput"), &callOf(reference, "Debug"),
                &callOf(reference, "CloseDebuggerOutput")};
    }

    static void closeAll(const OutputRoutines& calls) { calls.close->call({}); }

    // `reproducible`: a `call` of `input` in a fresh process shows what this step saw.
    void step(std::string call, std::optional<Input> input, const std::function<std::string()>& observe, std::string expected)
    {
        // value_or copies here, so has_value gives the same answer whichever argument is evaluated
        // first.
        step(std::move(call), input.value_or(Input{}), input.has_value(), observe, std::move(expected));
    }
    void step(std::string call, Input input, bool reproducible, const std::function<std::string()>& observe, std::string expected)
    {
        // Only library calls are announced; a step without an input announces an empty one.
        if (!reference_)
            context_.progress.starting(*routine_.signature, input);
        std::string observed;
        // A Failure becomes the observed text and is compared like any other, so the sequence goes
        // on and finished() is still reached. Other exceptions pass through.
        try {
            observed = observe();
        } catch (const Failure& failure) {
            observed = std::string("a fault: ") + failure.what();
        }
        if (!reference_)
            context_.progress.finished();
        steps_.push_back({std::move(call), std::move(observed), std::move(expected),
                          reproducible ? std::optional<Input>(std::move(input)) : std::nullopt});
    }

    const BoundRoutine& routine_;
    PartContext& context_;
    bool reference_ = false;
    std::vector<Step> steps_;
};

} // namespace

bool hasOwnOutputCheck(std::string_view routine)
{
    return routine == "Debug" || routine == "SetDebuggerOutput" || routine == "CloseDebuggerOutput"
           || routine == "IBTempPath";
}

std::vector<std::string> checkedBeside(std::string_view routine)
{
    if (!hasOwnOutputCheck(routine))
        return {};
    return {"SetDebuggerOutput", "Debug", "CloseDebuggerOutput"};
}

bool hasOwnOutputCheck(const BoundRoutine& routine, const BoundRoutines& routines)
{
    const std::string& name = routine.signature->name;
    if (!hasOwnOutputCheck(name) || !isTarnwellRoutine(*routine.signature))
        return false;
    // IBTempPath's check runs beside the debug output routines too.
    for (const std::string& other : checkedBeside(name)) {
        const BoundRoutine* bound = routines.find(other);
        if (bound == nullptr || !isTarnwellRoutine(*bound->signature)
            || (routine.reference != nullptr && bound->reference == nullptr))
            return false;
    }
    return true;
}

PartOutcome checkOutputRoutine(const BoundRoutine& routine, PartContext& context)
{
    const ScratchDirectory dir;
    Scenarios scenarios(routine, context);
    const std::vector<Step> library = scenarios.run(false, dir);
    const std::vector<Step> reference = routine.reference != nullptr ? scenarios.run(true, dir) : std::vector<Step>{};
    PartOutcome outcome;
    outcome.cases = library.size();
    for (std::size_t i = 0; i < library.size(); ++i) {
        const Step& step = library[i];
        // Only the routine under check is judged; the others set the scene.
        const std::string& name = routine.signature->name;
        const bool judged = step.call.starts_with(name + "(")
                            || (name == "Debug" && (step.call.starts_with("the debug output") || step.call.starts_with("standard output")));
        if (!judged)
            continue;
        std::optional<std::string> message;
        if (i < reference.size() && reference[i].observed != step.observed)
            message = step.call + " gave " + step.observed + "; the reference gives " + reference[i].observed;
        else if (step.observed != step.expected)
            message = step.call + " gave " + step.observed + " instead of " + step.expected;
        if (message) {
            outcome.fault = Finding{*message, step.input};
            return outcome;
        }
    }
    // What one call at a time cannot show: state kept from call to call.
    if (routine.signature->name != "IBTempPath")
        outcome.fault = debugOutputSequences(routine, context, outcome.cases);
    else if (routine.signature->name == "IBTempPath")
        outcome.fault = tempPathSequences(routine, context, outcome.cases);
    return outcome;
}

} // namespace thorough
