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

#include <optional>
#include <string>
#include <vector>

namespace declarations {

// What a finding says the direct call did with its input.
enum class Claim {
    Ends,        // the call faulted (a signal, an exception) or ended the process
    Hangs,       // it gave no answer within the time limit
    Refused,     // it answered with a result the server refuses (NaN, a text longer than declared, a foreign FREE_IT pointer)
    WrongAnswer, // its answer is the fault (another than the reference's, bytes left unwritten)
    SideEffect,  // what it did besides answering (changed an argument, closed a descriptor)
};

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

// The queries that replay `input`: the call's own first, then one per
// non-null argument that only hands the argument to the engine, so that
// an error of passing it is told apart from one of the call. None when the
// server cannot be given these arguments at all (NaN, infinity).
std::optional<std::vector<sqlcheck::EngineQuery>> replayQueries(const Declaration& declaration, const thorough::Input& input);

// The sentence for one finding, from what the engine did with its queries
// (`answers` in the order of replayQueries'; none when there were none).
std::string serverSentence(const Declaration& declaration, const DirectFinding& direct,
                           const std::optional<std::vector<sqlcheck::EngineAnswer>>& answers);

// Every finding of `replays` replayed in one scratch database, each query
// given `queryLimit` seconds; one sentence per finding, in order. When the
// engine cannot be used, each sentence says why.
std::vector<std::string> replayThroughEngine(const std::vector<Replay>& replays, double queryLimit,
                                             const std::string& moduleFile = {});

} // namespace declarations
