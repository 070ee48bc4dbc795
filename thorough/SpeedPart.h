// The thorough run's "speed" part: calls per second on one thread and on
// --threads threads, beside the reference's; its findings are warnings.
#pragma once

#include "thorough/Part.h"

namespace thorough {

class SpeedPart : public RoutinePart {
public:
    std::string_view name() const override { return "speed"; }
    PartOutcome run(const BoundRoutine& routine, PartContext& context) override;
};

} // namespace thorough
