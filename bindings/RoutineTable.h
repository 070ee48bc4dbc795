// The types each routine of TarnwellRoutines.def takes and gives, as
// compile-time data, so that tables of calls can be checked against the
// routine table by the compiler.
#pragma once

#include "bindings/RoutineId.h"
#include "bindings/Signature.h"

namespace bindings {

// The types of one routine's parameters and result.
struct RoutineShape {
    Type result;
    std::array<Type, MaxParameters> parameters;
    std::size_t count;
};

namespace detail {
template <class Function>
struct ShapeOf;
template <class Result, class... Args>
struct ShapeOf<Result(Args...)> {
    static_assert(sizeof...(Args) <= MaxParameters);
    static constexpr RoutineShape value{ResultOf<Result>::value.type, {ParameterOf<Args>::value.type...}, sizeof...(Args)};
};
} // namespace detail

inline constexpr std::array<RoutineShape, RoutineCount> RoutineShapes = {
#define TARNWELL_ROUTINE(result, name, params, args) detail::ShapeOf<result params>::value,
#include "bindings/TarnwellRoutines.def"
};

constexpr const RoutineShape& shapeOf(RoutineId id) { return RoutineShapes[static_cast<std::size_t>(id)]; }

} // namespace bindings
