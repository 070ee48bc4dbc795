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

} // namespace thorough
