// The "values" part: every generated input of one routine, each call
// checked for a sound result (it returns, a text ends within the bound, a
// date decodes, the arguments are as they were), with its arguments placed
// before unreadable pages, and for the right answer: the reference's, and
// the client library's where it fixes the truth. The first fault is shrunk
// to a small input before it is reported.
#pragma once

#include "thorough/Part.h"

namespace thorough {

class ValuesPart : public RoutinePart {
public:
    std::string_view name() const override { return "values"; }
    // The random inputs are where most faults are found.
    double weight() const override { return 3; }
    PartOutcome run(const BoundRoutine& routine, PartContext& context) override;
};

// The calls of `calls` made in order, each routine's on one frame of its
// own as the part keeps one, the last judged as the part judges a call:
// what it finds there (the routine's fault), none when the last call is
// right. For a finding that shows only after earlier calls.
std::optional<Finding> replayedFinding(const std::vector<Call>& calls, PartContext& context);

} // namespace thorough

