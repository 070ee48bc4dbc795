#include "engine/Catalogue.h"

#include "bindings/Tarnwell.h"
#include "bindings/ibase.h"
#include "engine/Fixtures.h"
#include "engine/Rows.h"
#include "support/Failure.h"

#include <ctime>
#include <tuple>
#include <utility>

namespace engine {
namespace {

constexpr int32_t TextStart = rows::DateEntries.size();
constexpr int32_t OtherStart = TextStart + rows::TextEntries.size();
static_assert(OtherStart + rows::OtherEntries.size() == CatalogueSize);

std::array<std::string_view, CatalogueSize> names()
{
    std::array<std::string_view, CatalogueSize> result;
    for (int32_t index = 0; index < CatalogueSize; ++index)
        result[index] = catalogueEntry(index).name();
    return result;
}

// ---- the direct run: each call made through the bound table ----------------
//
// A call keeps all its working values in its own frame (the suite runs on
// many threads at once with no lock), reads a text or date result before it
// calls anything else, and raises nothing of its own.

const ISC_QUAD& fixtureDate(Fixture fixture)
{
    return fixture == Fixture::Date98 ? fixtures().Date98 : fixtures().Date97;
}

// One argument as the routine takes it, held for the call.
template <class Parameter>
struct Held;
template <>
struct Held<const int32_t*> {
    explicit Held(const Arg& arg) : value(std::get<int32_t>(arg)) {}
    const int32_t* address() const { return &value; }
    int32_t value;
};
template <>
struct Held<const double*> {
    explicit Held(const Arg& arg) : value(std::get<double>(arg)) {}
    const double* address() const { return &value; }
    double value;
};
template <>
struct Held<const char*> {
    explicit Held(const Arg& arg) : text(std::get<const char*>(arg)) {}
    const char* address() const { return text; }
    const char* text;
};
template <>
struct Held<const ISC_QUAD*> {
    explicit Held(const Arg& arg) : date(fixtureDate(std::get<Fixture>(arg))) {}
    const ISC_QUAD* address() const { return &date; }
    ISC_QUAD date;
};

bool meets(int32_t result, const Expectation& expected) { return std::get<expect::Integer>(expected).value == result; }

bool meets(double result, const Expectation& expected) { return std::get<expect::Double>(expected).value == result; }

bool meets(const char* result, const Expectation& expected)
{
    if (const auto* first = std::get_if<expect::FirstChar>(&expected))
        return result != nullptr && result[0] == first->value;
    // Compared where it lies, before anything else is called; a null address
    // reads as the empty text.
    const std::string_view text = result != nullptr ? std::string_view(result) : std::string_view();
    if (std::holds_alternative<expect::TempPath>(expected))
        return text == fixtures().TempPath;
    return text == std::get<expect::Text>(expected).value;
}

// A null date fails unread.
bool meets(const ISC_QUAD* result, const Expectation& expected)
{
    if (result == nullptr)
        return false;
    const ISC_QUAD copy = *result;
    if (const auto* equals = std::get_if<expect::Equals>(&expected))
        return copy == fixtureDate(equals->fixture);
    const auto& day = std::get<expect::Day>(expected);
    std::tm tm{};
    ibase::isc_decode_date(&copy, &tm);
    return tm.tm_mon == day.mon && tm.tm_mday == day.mday && tm.tm_year == day.year;
}

// The rows fit their routines (checked where they are written), so every
// std::get above finds its alternative.
template <class Result, class... Parameters>
bool run(const bindings::Routine<Result(Parameters...)>& routine, const Call& call)
{
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        const std::tuple<Held<Parameters>...> held{Held<Parameters>(call.args[I])...};
        if (std::holds_alternative<expect::Unread>(call.expected)) {
            routine.callUnread(std::get<I>(held).address()...);
            return true;
        }
        return meets(routine(std::get<I>(held).address()...), call.expected);
    }(std::index_sequence_for<Parameters...>{});
}

template <auto member>
bool runBound(const Call& call)
{
    return run(bindings::lib().*member, call);
}

constexpr std::array<bool (*)(const Call&), bindings::RoutineCount> Runners = {
#define TARNWELL_ROUTINE(result, name, params, args) &runBound<&bindings::TarnwellRoutines::name>,
#include "bindings/TarnwellRoutines.def"
};

} // namespace

const Entry& catalogueEntry(int32_t index)
{
    if (index < TextStart)
        return rows::DateEntries[index];
    if (index < OtherStart)
        return rows::TextEntries[index - TextStart];
    return rows::OtherEntries[index - OtherStart];
}

// Initialised dynamically from the constant rows; nothing reads it before main.
const std::array<std::string_view, CatalogueSize> FuncNames = names();

std::string entryFailure(int32_t index)
{
    return std::string(EntryFailurePrefix) + std::to_string(index) + ", " + std::string(FuncNames[index]);
}

bool TestFunction(int32_t index)
{
    // Unsigned, so that a negative index falls outside as well.
    if (static_cast<uint32_t>(index) > static_cast<uint32_t>(CatalogueSize - 1))
        return false;
    for (const Call& call : catalogueEntry(index).calls())
        if (!Runners[static_cast<std::size_t>(call.routine)](call))
            return false;
    return true;
}

void TestAllFunctions()
{
    for (int32_t index = 0; index < CatalogueSize; ++index)
        if (!TestFunction(index))
            throw Failure(entryFailure(index));
}

} // namespace engine
