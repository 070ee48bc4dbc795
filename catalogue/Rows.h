// The catalogue's rows, one table per area, and the compile-time check that
// each call fits its routine in the routine table. Internal to the engine.
#pragma once

#include "bindings/RoutineTable.h"
#include "catalogue/Catalogue.h"

#include <algorithm>
#include <array>

namespace catalogue::rows {

extern const std::array<Entry, 25> DateEntries;  // entries 0-24
extern const std::array<Entry, 21> TextEntries;  // entries 25-45
extern const std::array<Entry, 21> OtherEntries; // entries 46-66

constexpr bindings::Type typeOf(const Arg& arg)
{
    switch (arg.index()) {
    case 0: return bindings::Type::Integer;
    case 1: return bindings::Type::Double;
    case 2: return bindings::Type::Text;
    default: return bindings::Type::Date;
    }
}

// The result type an expectation other than Unread can judge.
constexpr bindings::Type resultTypeOf(const Expectation& expected)
{
    using namespace expect;
    if (std::holds_alternative<Integer>(expected))
        return bindings::Type::Integer;
    if (std::holds_alternative<Double>(expected))
        return bindings::Type::Double;
    if (std::holds_alternative<Text>(expected) || std::holds_alternative<FirstChar>(expected)
        || std::holds_alternative<TempPath>(expected))
        return bindings::Type::Text;
    return bindings::Type::Date;
}

// As many arguments as the routine takes, each of its parameter's type, and
// an expectation of its result's type.
constexpr bool fits(const Call& call)
{
    const bindings::RoutineShape& shape = bindings::shapeOf(call.routine);
    if (call.args.size() != shape.count)
        return false;
    if (!std::holds_alternative<expect::Unread>(call.expected) && resultTypeOf(call.expected) != shape.result)
        return false;
    for (std::size_t i = 0; i < shape.count; ++i)
        if (typeOf(call.args[i]) != shape.parameters[i])
            return false;
    return true;
}

// An entry named after the routine of its one call, or of its two calls.
constexpr Entry one(bindings::RoutineId routine, const Arguments& args, const Expectation& expected)
{
    return Entry(bindings::routineName(routine), Call{routine, args, expected});
}
constexpr Entry twice(bindings::RoutineId routine, const Arguments& firstArgs, const Expectation& first,
                      const Arguments& secondArgs, const Expectation& second)
{
    return Entry(bindings::routineName(routine), Call{routine, firstArgs, first}, Call{routine, secondArgs, second});
}

template <std::size_t N>
constexpr bool allFit(const std::array<Entry, N>& entries)
{
    return std::ranges::all_of(entries, [](const Entry& entry) { return std::ranges::all_of(entry.calls(), fits); });
}

} // namespace catalogue::rows
