// The truth where the client library fixes it: the parts of a date, day and
// month names, ages in days and weeks, the later and earlier of two dates,
// a date's day or time alone, months and years added on its calendar, and
// WOY as the library's own YearOfYear and WeekOfYear.
#pragma once

#include "thorough/Part.h"

#include <optional>
#include <string>

namespace thorough {

// Whether `signature` is the bundled library's routine of that name, with
// its types and passing: the truths hold for those alone.
bool isTarnwellRoutine(const bindings::Signature& signature);

struct Oracle;

// The truth of one routine's answers, looked up once, for a check made on
// every call. `routine` must outlive it.
class RoutineTruth {
public:
    explicit RoutineTruth(const BoundRoutine& routine);
    // Whether the truth of any of the routine's answers is known.
    bool known() const { return oracle_ != nullptr; }
    // As untruth() below.
    std::optional<std::string> untruth(const Input& input, const bindings::Value& result, const BoundRoutines& routines) const;

private:
    const BoundRoutine* routine_;
    const Oracle* oracle_ = nullptr;
};

// Whether untruth() knows the truth of any of `routine`'s answers: a check
// made once per routine, not per call.
bool hasTruth(const BoundRoutine& routine);

// What the truth is, when `result` of `routine` for `input` is not it:
// "the client library gives 31". None when it agrees or no truth is known.
std::optional<std::string> untruth(const BoundRoutine& routine, const Input& input, const bindings::Value& result,
                                   const BoundRoutines& routines);

} // namespace thorough
