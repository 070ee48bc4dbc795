// Queries of declared external functions through the embedded engine, for
// a library known only by its declaration script: the engine's own answer
// to compare with a direct call's.
#pragma once

#include "sql/Module.h"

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

// A UDR module's file and the name the engine is to find it by (the name
// before the '!' of EXTERNAL NAME).
struct UdrModule {
    std::string file;
    std::string name;
};

struct EngineQuestion {
    std::string udfDirectory;              // the one directory the engine may load functions from; empty: none
    std::vector<std::string> declarations; // executed first, each in a transaction of its own
    std::vector<EngineQuery> queries;
    double queryLimit = 0;                 // seconds one query may take; 0: no limit
    std::vector<UdrModule> udrModules = {}; // copied where the UDR plugin looks
    // Per query, the function it calls (empty: none): once one query of a
    // function hangs, its later queries are left out, NotAsked with a
    // `message` that says why, as each would cost the limit again.
    std::vector<std::size_t> functions = {};
};

// How the engine met a query.
enum class EngineEnd {
    NotAsked, // the engine's process ended before this query
    Answered, // a value or NULL
    Raised,   // an error: `message` is the engine's
    Died,     // the engine's process ended during the query: `message` says how
    Hung,     // the query did not end within the limit: `message` says so
};

struct EngineAnswer {
    EngineEnd end = EngineEnd::NotAsked;
    bool null = false;
    std::string text;             // a text or whole-number column
    std::optional<double> number; // a double column
    std::string message;          // for Raised, Died and Hung
};

struct EngineRun {
    std::vector<std::string> declarationErrors; // per declaration: the engine's message, empty when it took it
    std::vector<EngineAnswer> answers;          // per query
};

// A load on the engine: the question's queries asked over and over, after
// its declarations, in one forked copy of this process.
struct EngineLoad {
    int attachments = 1;  // each on a thread of its own, each starting at another query
    double seconds = 1;   // how long they go on at most
    long rounds = 0;      // passes over the queries each at least, however long they take; then until `seconds`
    // One attachment: the heap in use sampled after two warm-up passes and
    // after each of `batches` more of `seconds`/`batches` each.
    bool heap = false;
    int batches = 2;
};

struct LoadRun {
    std::vector<std::string> declarationErrors;
    // Per attachment, per query: each different answer it got, in order.
    std::vector<std::vector<std::vector<EngineAnswer>>> answers;
    std::vector<long> calls; // per attachment
    double seconds = 0;      // how long the load took, all attachments at once
    std::vector<std::pair<long, long long>> heap; // the calls made, the bytes of heap in use then
    // Died or Hung, with its message: the load did not end.
    std::optional<EngineAnswer> ended;
};

// Opens the engine-backed run's module (`moduleFile`; a Failure names it
// when it cannot) and asks it: in forked copies of this process, a scratch
// database of a private root that loads external functions from
// `udfDirectory` alone, the declarations executed in it, then each query's
// one column. A copy that ends (a crash in a function) or passes the limit
// costs the query under way, which is told so, and the rest run in a fresh
// copy. Throws Failure when the engine cannot be used.
EngineRun askEngine(const EngineQuestion& question, const std::string& moduleFile = ModuleFile);

// The load on the engine, in the module (`moduleFile` as above). Throws
// Failure when the engine cannot be used.
LoadRun loadEngine(const EngineQuestion& question, const EngineLoad& load, const std::string& moduleFile);

} // namespace sqlcheck
