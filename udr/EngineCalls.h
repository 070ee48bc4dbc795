// A routine's calls as queries of the engine, in a scratch database of a
// private root that holds the routine's module (sql/DeclaredCalls.h): each
// case a parameterised query, asked twice in a row; an engine process that
// dies or a query that hangs costs only that query.
#pragma once

#include "declarations/Declarations.h"
#include "sql/DeclaredCalls.h"
#include "support/Failure.h"
#include "thorough/Inputs.h"

#include <optional>
#include <string>
#include <vector>

namespace udr {

// A routine of the script with its module's file.
struct Routine {
    const declarations::Declaration* declaration = nullptr;
    sqlcheck::UdrModule module;
};

// The engine's two answers to one input, asked one after the other.
struct Twice {
    sqlcheck::EngineAnswer first;
    sqlcheck::EngineAnswer second;
};

// The engine refused a routine's CREATE FUNCTION: the message is its own.
class CreateRefused : public Failure {
public:
    using Failure::Failure;
};

// Whether two answers are the same: the same end, null, text and number.
bool sameAnswer(const sqlcheck::EngineAnswer& a, const sqlcheck::EngineAnswer& b);

class EngineCalls {
public:
    // `engineModule`: the engine-backed run's module (empty: found beside
    // the runner); `queryLimit`: the seconds one query may take.
    EngineCalls(std::string engineModule, double queryLimit);

    // Each of `inputs` asked twice; none for an input the engine cannot
    // be given (NaN, infinity). Throws Failure when the engine cannot be
    // used, CreateRefused when it refuses the routine's CREATE.
    std::vector<std::optional<Twice>> callTwice(const Routine& routine, const std::vector<thorough::Input>& inputs) const;

    // For each of `inputs`, the engine's words when it refuses one of its
    // arguments on its own (cast to its declared type): the input cannot
    // be passed at all. One question for all.
    std::vector<std::optional<std::string>> refusedArguments(const Routine& routine,
                                                             const std::vector<thorough::Input>& inputs) const;

    // `inputs` asked over and over as `load` says (sql/DeclaredCalls.h).
    sqlcheck::LoadRun load(const Routine& routine, const std::vector<thorough::Input>& inputs, const sqlcheck::EngineLoad& load) const;

    // Any question, the routine's module in the root.
    sqlcheck::EngineRun ask(sqlcheck::EngineQuestion question) const;

    double queryLimit() const { return queryLimit_; }

private:
    std::string engineModule_;
    double queryLimit_;
};

} // namespace udr
