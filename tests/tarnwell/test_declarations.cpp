// The library's header declares every routine of the routine table with the
// table's type: the build fails for a routine whose declaration and table
// line differ. tarnwell.h and bindings/ibase.h each declare ISC_QUAD, so the
// library's header is read into a namespace of its own and its ISC_QUAD is
// checked to have the harness's layout.
#include "bindings/ibase.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace library {
#include "tarnwell.h"
} // namespace library

namespace {

static_assert(std::is_standard_layout_v<library::ISC_QUAD> && std::is_standard_layout_v<ISC_QUAD>);
static_assert(sizeof(library::ISC_QUAD) == sizeof(ISC_QUAD) && alignof(library::ISC_QUAD) == alignof(ISC_QUAD));
static_assert(std::is_same_v<decltype(library::ISC_QUAD::date), decltype(ISC_QUAD::date)>
              && offsetof(library::ISC_QUAD, date) == offsetof(ISC_QUAD, date));
static_assert(std::is_same_v<decltype(library::ISC_QUAD::time), decltype(ISC_QUAD::time)>
              && offsetof(library::ISC_QUAD, time) == offsetof(ISC_QUAD, time));

// A declared type with the library's ISC_QUAD read as the harness's.
template <class T>
struct AsHarness {
    using type = T;
};
template <>
struct AsHarness<const library::ISC_QUAD*> {
    using type = const ISC_QUAD*;
};
template <class Result, class... Args>
struct AsHarness<Result(Args...)> {
    using type = typename AsHarness<Result>::type(typename AsHarness<Args>::type...);
};

#define TARNWELL_ROUTINE(result, name, params, args)                                           \
    static_assert(std::is_same_v<AsHarness<decltype(library::name)>::type, result params>, \
                  "tarnwell.h declares " #name " with another type than TarnwellRoutines.def");
#include "bindings/TarnwellRoutines.def"

} // namespace
