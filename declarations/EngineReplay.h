// A finding's input replayed through the database engine: the call made as
// a query of the declared function, in a scratch database of a private
// engine root, and the words that say what the server did with it beside
// what the direct call did ("the server shows it too: it raised: string
// right truncation"). A server that does not do what the finding says must
// have a reason the sentence gives; "for no reason the harness knows" is a
// fault of the harness to be fixed.
#pragma once

#include "declarations/Declarations.h"
#include "sql/DeclaredCalls.h"
#include "thorough/Inputs.h"
#include "thorough/Part.h"

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace declarations {

using thorough::Claim;

struct DirectFinding {
    Claim claim = Claim::WrongAnswer;
    std::optional<bindings::Value> answer; // the direct call's answer, when it answered
    // Why the server may answer otherwise, when the finding's kind knows
    // ("the server passes a copy of the argument"); empty when it does not.
    std::string serverDiffers;
};

// One finding to replay: the function as declared (its module a full path),
// the finding's input and what the direct call did.
struct Replay {
    const Declaration* declaration = nullptr;
    thorough::Input input;
    DirectFinding direct;
};

// The queries that replay `input`: one per non-null argument that only
// hands the argument to the engine, so that an error of passing it is told
// apart from one of the call, then the call's own, last, so that a call
// that costs the engine its connection leaves them answered. None when the
// server cannot be given these arguments at all (NaN, infinity).
std::optional<std::vector<sqlcheck::EngineQuery>> replayQueries(const Declaration& declaration, const thorough::Input& input);

// The sentence for one finding, from what the engine did with its queries
// (`answers` in the order of replayQueries'; none when there were none).
std::string serverSentence(const Declaration& declaration, const DirectFinding& direct,
                           const std::optional<std::vector<sqlcheck::EngineAnswer>>& answers);

// Every finding of `replays` replayed in one scratch database, each query
// given `queryLimit` seconds; one sentence per finding, in order, and
// whether its call hung. Once a function's call hangs, its later findings
// are not replayed. When the engine cannot be used, each sentence says why.
struct ReplayRun {
    std::vector<std::string> sentences;
    std::vector<bool> hung;
};
ReplayRun replayFindings(const std::vector<Replay>& replays, double queryLimit, const std::string& moduleFile = {});

// replayFindings' sentences.
std::vector<std::string> replayThroughEngine(const std::vector<Replay>& replays, double queryLimit,
                                             const std::string& moduleFile = {});

// The direct finding a part of the run reported.
DirectFinding directOf(const thorough::Finding& finding);

// The replay of a run's findings, each alone as it comes, for the run's
// `serverSays` (thorough/Run.h): each function found by its name among
// declarations whose modules are full paths.
class FindingReplay {
public:
    FindingReplay(std::vector<Declaration> declarations, double queryLimit);

    // The sentence for `finding` of `signature`'s function; empty when it
    // has no input or the function no declaration the harness can call.
    std::string operator()(const bindings::Signature& signature, const thorough::Finding& finding) const;

private:
    // The functions whose replay hung, shared by the copies of the replay
    // the run's threads hold: each costs the limit once, not per finding.
    struct Hung {
        std::mutex mutex;
        std::set<std::string> functions;
    };

    std::vector<Declaration> declarations_;
    double queryLimit_;
    std::shared_ptr<Hung> hung_ = std::make_shared<Hung>();
};

// For a declaration script: each function with its module as found in
// `library` (a directory, or the one file of every module; Library.h),
// by its full path.
FindingReplay declaredReplay(const std::vector<const Declaration*>& declarations, const std::string& library,
                             double queryLimit);

// For the routine table: each routine declared as a function of the
// library file (its full path), texts as long as the server lets them be.
FindingReplay tableReplay(const std::vector<bindings::Signature>& table, const std::string& libraryFile, double queryLimit);

} // namespace declarations
