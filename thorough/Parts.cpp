#include "thorough/Parts.h"

#include "support/Failure.h"
#include "thorough/EnvironmentsPart.h"
#include "thorough/LeaksPart.h"
#include "thorough/SpeedPart.h"
#include "thorough/ThreadedPart.h"
#include "thorough/ValuesPart.h"

#include <algorithm>

namespace thorough {

PartList allParts()
{
    PartList parts;
    parts.routineParts.push_back(std::make_unique<ValuesPart>());
    parts.routineParts.push_back(std::make_unique<EnvironmentsPart>());
    parts.routineParts.push_back(std::make_unique<ThreadedPart>());
    parts.routineParts.push_back(std::make_unique<LeaksPart>());
    parts.routineParts.push_back(std::make_unique<SpeedPart>());
    parts.wholeRunParts.push_back(std::make_unique<MixedPart>());
    return parts;
}

std::string partNames()
{
    std::string names;
    const PartList parts = allParts();
    for (const auto& part : parts.routineParts)
        names += (names.empty() ? "" : ", ") + std::string(part->name());
    for (const auto& part : parts.wholeRunParts)
        names += (names.empty() ? "" : ", ") + std::string(part->name());
    return names;
}

PartList selectedParts(const std::vector<std::string>& only)
{
    PartList parts = allParts();
    if (only.empty())
        return parts;
    // Every name is checked before a part is dropped, so one unknown name fails the whole
    // selection even beside valid ones.
    for (const std::string& name : only) {
        const auto named = [&](const auto& part) { return part->name() == name; };
        if (std::none_of(parts.routineParts.begin(), parts.routineParts.end(), named)
            && std::none_of(parts.wholeRunParts.begin(), parts.wholeRunParts.end(), named))
            throw Failure("'" + name + "' is not a part of the thorough run (the parts: " + partNames() + ")");
    }
    const auto unselected = [&](const auto& part) {
        return std::find(only.begin(), only.end(), std::string(part->name())) == only.end();
    };
    // Removal keeps the order of allParts, so neither the order of `only` nor a name given twice
    // changes how the parts run.
    std::erase_if(parts.routineParts, unselected);
    std::erase_if(parts.wholeRunParts, unselected);
    return parts;
}

} // namespace thorough
