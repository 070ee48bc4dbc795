// The routines of TarnwellRoutines.def as compile-time names: an id per
// routine in the table's order, and its name. Free of the C types, so that
// units that meet another definition of ISC_QUAD (the database client's
// header) can name routines too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bindings {

enum class RoutineId : uint8_t {
#define TARNWELL_ROUTINE(result, name, params, args) name,
#include "bindings/TarnwellRoutines.def"
};

inline constexpr std::size_t RoutineCount = 0
#define TARNWELL_ROUTINE(result, name, params, args) +1
#include "bindings/TarnwellRoutines.def"
    ;

inline constexpr std::array<std::string_view, RoutineCount> RoutineNames = {
#define TARNWELL_ROUTINE(result, name, params, args) #name,
#include "bindings/TarnwellRoutines.def"
};

constexpr std::string_view routineName(RoutineId id) { return RoutineNames[static_cast<std::size_t>(id)]; }

inline constexpr std::size_t MaxParameters = 6;

// The lengths the table declares its texts with: CSTRING(argument) for
// every text argument, CSTRING(result) for every text result.
struct TextLengths {
    int argument;
    int result;
};
inline constexpr TextLengths TableTextLengths = {
#define TARNWELL_TEXT_LENGTHS(argument, result) argument, result
#define TARNWELL_ROUTINE(result, name, params, args)
#include "bindings/TarnwellRoutines.def"
};

} // namespace bindings
