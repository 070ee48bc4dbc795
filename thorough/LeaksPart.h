// The thorough run's "leaks" part: heap kept per call, measured in the
// routine's own child process on one thread.
#pragma once

#include "thorough/Part.h"

namespace thorough {

class LeaksPart : public RoutinePart {
public:
    std::string_view name() const override { return "leaks"; }
    PartOutcome run(const BoundRoutine& routine, PartContext& context) override;
};

} // namespace thorough
