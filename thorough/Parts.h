// The parts of the thorough run, in the order they run.
#pragma once

#include "thorough/Part.h"

#include <memory>
#include <string>
#include <vector>

namespace thorough {

struct PartList {
    std::vector<std::unique_ptr<RoutinePart>> routineParts;
    std::vector<std::unique_ptr<WholeRunPart>> wholeRunParts;
};

// Every part.
PartList allParts();

// The parts named in `only` ("values", ...), or all when it is empty;
// throws Failure for a name that is not a part.
PartList selectedParts(const std::vector<std::string>& only);

// "values, threads, ...": the names `--only` takes.
std::string partNames();

} // namespace thorough
