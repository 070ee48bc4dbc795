#include "thorough/DebugOutputSequences.h"

#include "support/Failure.h"
#include "support/StdFuncs.h"
#include "thorough/Random.h"
#include "thorough/Scratch.h"
#include "thorough/ValueText.h"

#include <array>
#include <filesystem>
#include <map>

namespace thorough {
namespace {

using bindings::Type;
using bindings::Value;

constexpr int Sequences = 24;

// One side's routine `name`; throws Failure when it is not bound.
const BoundRoutine& routineNamed(const BoundRoutines& routines, const char* name, bool reference)
{
    const BoundRoutine* found = routines.find(name);
    if (found == nullptr || (reference && found->reference == nullptr))
        throw Failure(std::string("routine ") + name + " is not bound");
    return *found;
}

// A call's answer as a message shows it, or its fault; the call marked for
// the parent when it is the library's.
std::string answerOf(const BoundRoutine& routine, bool reference, const Input& input, PartContext& context)
{
    if (!reference)
        context.progress.starting(*routine.signature, input);
    std::string answer;
    try {
        const bindings::DynamicCall& call = reference ? *routine.reference : *routine.library;
        answer = valueText(call.call(input), routine.signature->result.type, 200);
    } catch (const Failure& failure) {
        answer = std::string("a fault (") + failure.what() + ")";
    }
    if (!reference)
        context.progress.finished();
    return answer;
}

enum class Act { Set, Debug, Close };
struct Action {
    Act act;
    int file = 0;     // Set: which of the sequence's files
    std::string text; // Debug: the line
};

std::vector<Action> debugSequence(Random& random)
{
    static const std::vector<std::string> Lines = {"one", "two words", "", "tab\there", "\xe4\xf6\xfc", "a;b", "end\r"};
    std::vector<Action> actions;
    const int length = static_cast<int>(random.between(6, 14));
    for (int i = 0; i < length; ++i) {
        const uint64_t roll = random.below(100);
        if (roll < 35)
            actions.push_back({Act::Set, static_cast<int>(random.below(2)), {}});
        else if (roll < 80)
            actions.push_back({Act::Debug, 0, random.pick(Lines)});
        else
            actions.push_back({Act::Close, 0, {}});
    }
    actions.push_back({Act::Close, 0, {}});
    return actions;
}

constexpr const char* FileNames[] = {"a.txt", "b.txt"};
constexpr int NoFile = -1;

std::string actionText(const Action& action)
{
    switch (action.act) {
    case Act::Set: return std::string("SetDebuggerOutput(") + FileNames[action.file] + ")";
    case Act::Debug: return "Debug(" + valueText(action.text, Type::Text, 40) + ")";
    case Act::Close: return "CloseDebuggerOutput()";
    }
    return {};
}

std::string sequenceText(const std::vector<Action>& actions, std::size_t upTo)
{
    std::string text;
    for (std::size_t i = 0; i <= upTo && i < actions.size(); ++i)
        text += (i == 0 ? "" : ", ") + actionText(actions[i]);
    return text;
}

// One side's place for one sequence's files.
class SideFiles {
public:
    SideFiles(const ScratchDirectory& scratch, const std::string& side, int sequence)
        : directory_(scratch.file(side + "-" + std::to_string(sequence)))
    {
        std::filesystem::create_directory(directory_);
    }
    std::string path(int file) const { return directory_ + "/" + FileNames[file]; }
    std::string bytes(int file) const { return fileContents(path(file)); }

private:
    std::string directory_;
};

// What one side saw of a sequence: each call's answer, and after it the
// bytes of each file no longer written to (none for the one still open).
struct Seen {
    std::vector<std::string> answers;
    std::vector<std::array<std::optional<std::string>, 2>> files;
};

struct DebugRoutines {
    const BoundRoutine& set;
    const BoundRoutine& debug;
    const BoundRoutine& close;
};

// One side's sequence from start to end before the other's: the two sides
// may share one copy of the library, and with it one debug output.
Seen runSequence(const std::vector<Action>& actions, const DebugRoutines& routines, const SideFiles& side, bool reference,
                 PartContext& context)
{
    Seen seen;
    int target = NoFile;
    answerOf(routines.close, reference, {}, context);
    for (const Action& action : actions) {
        switch (action.act) {
        case Act::Set:
            seen.answers.push_back(answerOf(routines.set, reference, {side.path(action.file)}, context));
            target = action.file;
            break;
        case Act::Debug: seen.answers.push_back(answerOf(routines.debug, reference, {action.text}, context)); break;
        case Act::Close:
            seen.answers.push_back(answerOf(routines.close, reference, {}, context));
            target = NoFile;
            break;
        }
        auto& files = seen.files.emplace_back();
        for (int file = 0; file < 2; ++file)
            if (target != file)
                files[static_cast<std::size_t>(file)] = side.bytes(file);
    }
    return seen;
}

// What the routines must leave: lines appended to the file selected.
Seen expectedOf(const std::vector<Action>& actions)
{
    Seen seen;
    int target = NoFile;
    std::array<std::string, 2> lines;
    for (const Action& action : actions) {
        seen.answers.emplace_back("0");
        if (action.act == Act::Set)
            target = action.file;
        else if (action.act == Act::Close)
            target = NoFile;
        else if (target != NoFile)
            lines[static_cast<std::size_t>(target)] += action.text + "\n";
        auto& files = seen.files.emplace_back();
        for (int file = 0; file < 2; ++file)
            if (target != file)
                files[static_cast<std::size_t>(file)] = lines[static_cast<std::size_t>(file)];
    }
    return seen;
}

// What a check of one of the three judges: the answers of that routine, and
// the bytes of the files in the check of SetDebuggerOutput, which decides
// how a file is opened.
struct Judged {
    Act answersOf;
    bool files;
};

// The first step where `got` is not `wanted`, as the finding says it.
std::optional<std::string> firstDifference(const std::vector<Action>& actions, const Seen& got, const Seen& wanted, bool byReference,
                                           const Judged& judged)
{
    for (std::size_t i = 0; i < actions.size() && i < got.answers.size() && i < wanted.answers.size(); ++i) {
        const std::string after = "after " + sequenceText(actions, i);
        if (actions[i].act == judged.answersOf && got.answers[i] != wanted.answers[i])
            return after + ": the last call gave " + got.answers[i] + (byReference ? "; the reference gives " : " instead of ")
                   + wanted.answers[i];
        for (std::size_t file = 0; file < 2 && judged.files; ++file) {
            const auto& bytes = got.files[i][file];
            const auto& theirs = wanted.files[i][file];
            if (bytes && theirs && *bytes != *theirs)
                return after + ": the file " + FileNames[file] + " holds " + valueText(*bytes, Type::Text, 200)
                       + (byReference ? "; the reference's holds " : " instead of ") + valueText(*theirs, Type::Text, 200);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<Finding> debugOutputSequences(const BoundRoutine& routine, PartContext& context, uint64_t& cases)
{
    const bool byReference = routine.reference != nullptr;
    const DebugRoutines routines{routineNamed(context.routines, "SetDebuggerOutput", byReference),
                                 routineNamed(context.routines, "Debug", byReference),
                                 routineNamed(context.routines, "CloseDebuggerOutput", byReference)};
    const std::string& name = routine.signature->name;
    const Judged judged = {name == "SetDebuggerOutput" ? Act::Set : name == "Debug" ? Act::Debug : Act::Close, name == "SetDebuggerOutput"};
    const ScratchDirectory scratch;
    Random random(routineSeed(context.seed, "debug output sequences"));
    for (int sequence = 0; sequence < Sequences && Clock::now() < context.deadline + std::chrono::seconds(2); ++sequence) {
        const std::vector<Action> actions = debugSequence(random);
        const Seen library = runSequence(actions, routines, SideFiles(scratch, "library", sequence), false, context);
        cases += actions.size();
        std::optional<std::string> difference;
        if (byReference)
            difference = firstDifference(actions, library,
                                         runSequence(actions, routines, SideFiles(scratch, "reference", sequence), true, context),
                                         true, judged);
        if (!difference)
            difference = firstDifference(actions, library, expectedOf(actions), false, judged);
        if (difference)
            return Finding{*difference, std::nullopt};
    }
    return std::nullopt;
}

std::optional<Finding> tempPathSequences(const BoundRoutine& routine, PartContext& context, uint64_t& cases)
{
    const bool judged = routine.reference != nullptr;
    const ScratchDirectory scratch;
    const std::vector<std::optional<std::string>> values = {std::nullopt, "", "/x", "/x/", "/y//", " ", scratch.path()};
    Random random(routineSeed(context.seed, "temporary path sequences"));
    for (int sequence = 0; sequence < Sequences; ++sequence) {
        std::string before;
        const int length = static_cast<int>(random.between(3, 8));
        for (int i = 0; i < length; ++i) {
            const std::optional<std::string>& value = random.pick(values);
            const VariableAs tmpdir("TMPDIR", value);
            const std::string as = value ? "TMPDIR " + valueText(*value, Type::Text) : std::string("TMPDIR unset");
            const std::string got = answerOf(routine, false, {}, context);
            const std::string wanted = judged ? answerOf(routine, true, {}, context) : got;
            const std::string must = valueText(stdfuncs::readTempPath(), Type::Text);
            ++cases;
            if (got != wanted || got != must)
                return Finding{"IBTempPath() with " + as + (before.empty() ? "" : ", after calls with " + before) + ", gave " + got
                                   + (got != wanted ? "; the reference gives " + wanted : " instead of " + must),
                               std::nullopt};
            before += (before.empty() ? "" : ", ") + as;
        }
    }
    return std::nullopt;
}

} // namespace thorough
