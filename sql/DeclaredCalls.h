// Queries of declared external functions through the embedded engine, for
// a library known only by its declaration script: the engine's own answer
// to compare with a direct call's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sqlcheck {

// A query of one row and one column, its parameters in order.
using QueryValue = std::variant<int32_t, double, std::string>;
struct EngineQuery {
    std::string sql;
    std::vector<QueryValue> parameters;
};

struct EngineAnswer {
    bool asked = false;           // false when the engine's process ended before this query
    bool null = false;
    std::string text;             // a text or whole-number column
    std::optional<double> number; // a double column
    std::string error;            // the engine's message, or how its process ended; empty when it answered
};

struct EngineRun {
    std::vector<std::string> declarationErrors; // per declaration: the engine's message, empty when it took it
    std::vector<EngineAnswer> answers;          // per query
};

// Linked into the runner, this opens the engine-backed run's module (a
// Failure names it when it cannot) and asks it. In the module, and in forked
// copies of this process: a scratch database of a private root
// that loads external functions from `udfDirectory` alone, `declarations`
// executed in it, then each query's one column. A copy that ends (a crash in
// a function) costs the query under way, which gets the reason, and the
// rest run in a fresh copy. Throws Failure when the engine cannot be used.
EngineRun askEngine(const std::string& udfDirectory, const std::vector<std::string>& declarations,
                                    const std::vector<EngineQuery>& queries);

} // namespace sqlcheck
