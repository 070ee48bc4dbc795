// What the engine's answers to one input say of a routine: nothing, or a
// finding that names the routine and the input: the engine's process died,
// the query hung, the routine raised an error (the engine's words), or it
// gave another answer the second time.
#pragma once

#include "udr/EngineCalls.h"

#include <optional>
#include <string>

namespace udr {

enum class FindingKind { Died, Hung, Raised, Varies, Differs };

struct Finding {
    FindingKind kind = FindingKind::Differs;
    thorough::Input input;
    std::string message; // "SUM_ARGS(1, NULL, 3): the engine's process died: ..."
    std::string raised;  // for Raised: the engine's message
};

// The finding the two answers make, if any.
std::optional<Finding> findingOf(const declarations::Declaration& declaration, const thorough::Input& input, const Twice& twice);

// Whether `later` is the same fault as `first` (the same kind, and for an
// error the same first line of the engine's words), for shrinking.
bool sameFault(const Finding& first, const Finding& later);

// An answer of the engine as a finding shows it: NULL, a number, or a text
// in SQL quotes with its control and other bytes escaped (\xNN), a long one cut.
std::string answerText(const sqlcheck::EngineAnswer& answer);

// "SUM_ARGS(1, NULL, 3)" in the SQL style of the declared types.
std::string callOf(const declarations::Declaration& declaration, const thorough::Input& input);

} // namespace udr
