// The C entry points of the engine-backed run's module, shared by the
// module and the runner that opens it. Only C types cross: the module has
// its own copy of the harness's code and of the C++ library's state.
#pragma once

#include <stddef.h>
#include <stdint.h>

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
typedef void (*TarnwellSqlWrite)(void* sink, const char* data, size_t size);

// Runs the engine-backed run; returns its exit code. Nothing is thrown out.
typedef int (*TarnwellSqlRun)(const TarnwellSqlOptions* options, TarnwellSqlWrite write, void* sink);

// A query parameter: kind 'i' (whole), 'd' (number) or 't' (text, `size` bytes).
struct TarnwellSqlParameter {
    char kind;
    int32_t whole;
    double number;
    const char* text;
    size_t size;
};

struct TarnwellSqlQuery {
    const char* sql;
    const TarnwellSqlParameter* parameters;
    size_t parameterCount;
};

struct TarnwellSqlQuestion {
    const char* udfDirectory;
    const char* const* udrModuleFiles; // each copied as the name of the same index
    const char* const* udrModuleNames;
    size_t udrModuleCount;
    const char* const* declarations;
    size_t declarationCount;
    const TarnwellSqlQuery* queries;
    size_t queryCount;
    double queryLimit; // seconds; 0: none
    const size_t* queryFunctions; // per query (EngineQuestion::functions), or null
};

// How a query ended (sqlcheck::EngineEnd, in its order).
enum TarnwellSqlEnd {
    TarnwellSqlNotAsked,
    TarnwellSqlAnswered,
    TarnwellSqlRaised,
    TarnwellSqlDied,
    TarnwellSqlHung,
};

// What the module tells back, each through its function: the engine's
// message for a refused declaration; a query's end, with its text (the
// text column, or the message) and, for a double column, `hasNumber` and
// `number`; or why the engine could not be used at all.
struct TarnwellSqlReplies {
    void* sink;
    void (*declarationRefused)(void* sink, size_t index, const char* message, size_t size);
    void (*answered)(void* sink, size_t index, int end, int null, const char* text, size_t size, int hasNumber, double number);
    void (*unusable)(void* sink, const char* message, size_t size);
};

// Returns 0 when every query has its reply, 2 after `unusable`. Nothing is thrown out.
typedef int (*TarnwellSqlAskEngine)(const TarnwellSqlQuestion* question, const TarnwellSqlReplies* replies);

struct TarnwellSqlLoad {
    int attachments;
    double seconds;
    long rounds;
    int heap;
    int batches;
};

// What the load tells back (sqlcheck::LoadRun): each different answer of
// an attachment to a query, each attachment's calls, the load's seconds,
// the heap samples, how it ended when it did not finish.
struct TarnwellSqlLoadReplies {
    void* sink;
    void (*declarationRefused)(void* sink, size_t index, const char* message, size_t size);
    void (*answered)(void* sink, int attachment, size_t query, int end, int null, const char* text, size_t size, int hasNumber,
                     double number);
    void (*calls)(void* sink, int attachment, long calls);
    void (*seconds)(void* sink, double seconds);
    void (*heap)(void* sink, long calls, long long bytes);
    void (*ended)(void* sink, int end, const char* message, size_t size);
    void (*unusable)(void* sink, const char* message, size_t size);
};

typedef int (*TarnwellSqlLoadEngine)(const TarnwellSqlQuestion* question, const TarnwellSqlLoad* load,
                                     const TarnwellSqlLoadReplies* replies);

} // extern "C"

inline constexpr const char* TarnwellSqlEntryPoint = "tarnwell_sql_run";
inline constexpr const char* TarnwellSqlAskEntryPoint = "tarnwell_sql_ask_engine";
inline constexpr const char* TarnwellSqlLoadEntryPoint = "tarnwell_sql_load_engine";
