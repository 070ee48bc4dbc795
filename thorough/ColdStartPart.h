// The thorough run's "coldstart" part: in the routine's own child, where it
// was never called, --threads threads are released at the same instant onto
// their very first calls, each with an input of its own, and every answer is
// compared with the answer one thread gets for that input afterwards. A
// library that builds a table on its first call without a lock is right once
// warm, and the other parts only ever meet it warm: it runs first.
#pragma once

#include "thorough/Part.h"

namespace thorough {

class ColdStartPart : public RoutinePart {
public:
    std::string_view name() const override { return "coldstart"; }
    // A handful of calls.
    double weight() const override { return 0.1; }
    PartOutcome run(const BoundRoutine& routine, PartContext& context) override;
};

} // namespace thorough
