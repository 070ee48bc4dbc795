#include "thorough/Tally.h"

#include <algorithm>

namespace thorough {

Tally tally(const std::vector<RoutineReport>& reports, const std::function<bool(const std::string&)>& isSubject)
{
    Tally tally;
    std::vector<std::string> faulty;
    const auto mark = [&](const std::string& name) {
        if (isSubject(name) && std::find(faulty.begin(), faulty.end(), name) == faulty.end())
            faulty.push_back(name);
    };
    for (const RoutineReport& report : reports) {
        tally.warnings += report.warnings.size();
        if (isSubject(report.name)) {
            ++tally.subjects;
            if (report.fault)
                mark(report.name);
            continue;
        }
        for (const std::string& name : report.implicated)
            mark(name);
        const bool named = std::any_of(report.implicated.begin(), report.implicated.end(), isSubject);
        tally.unattributed = tally.unattributed || (report.fault && !named);
    }
    tally.faulty = faulty.size();
    return tally;
}

std::string tallyLine(const Tally& tally, const std::string& noun)
{
    std::string line = std::to_string(tally.subjects) + " " + noun + (tally.subjects == 1 ? ": " : "s: ")
                       + std::to_string(tally.subjects - tally.faulty) + " ok, " + std::to_string(tally.faulty) + " faulty";
    if (tally.unattributed)
        line += "; a whole-run part faulty";
    return line;
}

} // namespace thorough
