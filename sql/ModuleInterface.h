// The one C entry point of the engine-backed run's module, shared by the
// module and the runner that opens it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

extern "C" {

struct TarnwellSqlOptions {
    const char* library;
    int threads;
    int seconds;
    const char* engineRoot; // "" for where the packages put it
    // The runner's supervisor::Whereabouts, or null: the module has its own
    // copy of the support code, so the page it writes to is handed over.
    void* whereabouts;
};

// Receives what the run prints, in pieces as it comes.
typedef void (*TarnwellSqlWrite)(void* sink, const char* data, std::size_t size);

// Runs the engine-backed run; returns its exit code. Nothing is thrown out.
typedef int (*TarnwellSqlRun)(const TarnwellSqlOptions* options, TarnwellSqlWrite write, void* sink);

} // extern "C"

inline constexpr const char* TarnwellSqlEntryPoint = "tarnwell_sql_run";

namespace sqlcheck {
struct EngineQuery;
struct EngineRun;
}

// The udf run's queries of declared functions (sql/DeclaredCalls.h): the
// runner and the module are built together, so the C++ types cross as they
// are. Returns 0 with `run` filled, or 2 with the reason in `why`; nothing
// is thrown out.
extern "C" {
struct TarnwellSqlAsk {
    const std::string* udfDirectory;
    const std::vector<std::string>* declarations;
    const std::vector<sqlcheck::EngineQuery>* queries;
    sqlcheck::EngineRun* run;
    std::string* why;
};
typedef int (*TarnwellSqlAskEngine)(const TarnwellSqlAsk* ask);
}

inline constexpr const char* TarnwellSqlAskEntryPoint = "tarnwell_sql_ask_engine";
