// Inside the module: the queries of a question (sql/DeclaredCalls.h) run in
// a scratch database of a private engine root, in supervised copies of
// this process, one after the other.
#pragma once

#include "sql/DeclaredCalls.h"
#include "support/Failure.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sqlcheck {

struct ScratchAnswers {
    EngineRun run;
    // A signal forwarded to the copies (an interrupt from the user): the
    // queries after it were not asked, and the caller ends by it once it
    // has cleaned up. 0: none.
    int interruptedBy = 0;
};

// Throws Failure when the engine cannot be used.
ScratchAnswers answerInScratchDatabase(const EngineQuestion& question);

// An answer as one word of a copy's line ("N", "T<hex>", "F<hex>" for a
// double's bytes, "E<hex>" for an error's message), and back.
std::string answerWord(const struct Cell& cell);
std::string errorWord(const std::string& message);
EngineAnswer answerOfWord(const std::string& word);

// A query's parameters as the client binds them (texts viewed in `query`).
std::vector<std::variant<int32_t, double, std::string_view>> paramsOf(const EngineQuery& query);

// The installed engine's root (plugins/, plugins.conf, firebird.msg);
// throws Failure naming the package when the engine is not installed.
std::string installedEngineRoot();

// Standard output of a copy sent nowhere: what the library under test
// prints is not the runner's to show, nor a line of the copy's protocol.
void silenceStandardOutput();

// The engine's own words of a failure, when it is the engine's.
std::string engineWords(const Failure& failure);

} // namespace sqlcheck
