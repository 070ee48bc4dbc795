// The "environments" part: a routine's inputs called again under each
// environment of the run (a time zone and a locale), each in a child process
// of its own, with the wall clock fixed; a routine that reads the clock is
// called at each of the instants of the environment's zone, twice.
// With a reference, every answer must be the reference's under the same
// environment and instant. Without one, an answer that changes with the time
// zone or the locale, in a routine that does not read the clock, is a fault;
// a routine that reads the clock is marked so, and must give the same answer
// at the same instant.
#pragma once

#include "thorough/Part.h"

namespace thorough {

class EnvironmentsPart : public RoutinePart {
public:
    std::string_view name() const override { return "environments"; }
    PartOutcome run(const BoundRoutine& routine, PartContext& context) override;
};

} // namespace thorough
