#include "catalogue/Catalogue.h"

#include "bindings/Tarnwell.h"
#include "bindings/ibase.h"
#include "catalogue/Fixtures.h"
#include "catalogue/Rows.h"
#include "support/Failure.h"

#include "catalogue/CallText.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <span>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace catalogue {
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
// Each knows whether the call left it as it was, and how it reads now.
template <>
struct Held<const int32_t*> {
    explicit Held(const Arg& arg) : value(std::get<int32_t>(arg)), given(value) {}
    const int32_t* address() const { return &value; }
    bool kept() const { return value == given; }
    std::string now() const { return resultText(value); }
    int32_t value;
    int32_t given;
};
template <>
struct Held<const double*> {
    explicit Held(const Arg& arg) : value(std::get<double>(arg)), given(value) {}
    const double* address() const { return &value; }
    // Bit for bit: a NaN left in place is kept.
    bool kept() const { return std::memcmp(&value, &given, sizeof value) == 0; }
    std::string now() const { return resultText(value); }
    double value;
    double given;
};
// The catalogue's texts are constants of the program: a write into one
// faults, and the fault is reported as such.
template <>
struct Held<const char*> {
    explicit Held(const Arg& arg) : text(std::get<const char*>(arg)) {}
    const char* address() const { return text; }
    bool kept() const { return true; }
    std::string now() const { return resultText(text); }
    const char* text;
};
template <>
struct Held<const ISC_QUAD*> {
    explicit Held(const Arg& arg) : date(fixtureDate(std::get<Fixture>(arg))), given(date) {}
    const ISC_QUAD* address() const { return &date; }
    bool kept() const { return date == given; }
    std::string now() const { return dateText(date); }
    ISC_QUAD date;
    ISC_QUAD given;
};

constexpr const char* StandardNames[] = {"standard input", "standard output", "standard error"};

// Standard input, output and error, a bit each, as open now: one poll for
// the three (a closed one reads POLLNVAL; no wait), an fcntl each only when
// the poll itself fails.
unsigned openStandardDescriptors()
{
    pollfd fds[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const bool polled = poll(fds, 3, 0) >= 0;
    unsigned open = 0;
    for (int fd = 0; fd < 3; ++fd) {
        const bool isOpen =
            polled ? (fds[fd].revents & POLLNVAL) == 0 : fcntl(fd, F_GETFD) != -1 || errno != EBADF;
        if (isOpen)
            open |= 1u << fd;
    }
    return open;
}

// What each call is checked against beyond its result, and where the words
// for a failure go (none when nobody reads them).
struct CallCheck {
    unsigned openDescriptors; // as they were before the run; 0: not checked per call
    std::string* why;
};

bool descriptorsKeptNow(const Call& call, const CallCheck& check)
{
    const unsigned closed = check.openDescriptors & ~openStandardDescriptors();
    if (closed == 0)
        return true;
    if (check.why != nullptr)
        for (int fd = 0; fd < 3; ++fd)
            if ((closed & (1u << fd)) != 0) {
                *check.why = callText(call) + " closed " + StandardNames[fd];
                break;
            }
    return false;
}

inline bool descriptorsKept(const Call& call, const CallCheck& check)
{
    return check.openDescriptors == 0 || descriptorsKeptNow(call, check);
}

bool meets(int32_t result, const Expectation& expected) { return std::get<expect::Integer>(expected).value == result; }

bool meets(double result, const Expectation& expected) { return std::get<expect::Double>(expected).value == result; }

// Whether the text at `result` is `wanted`, read where it lies in one pass
// that ends at the first difference (the guard has read it through once
// already); a null address reads as the empty text. A wanted text with a
// NUL in it matches nothing.
bool sameText(const char* result, std::string_view wanted)
{
    if (result == nullptr)
        return wanted.empty();
    for (const char c : wanted)
        if (c == '\0' || *result++ != c)
            return false;
    return *result == '\0';
}

bool meets(const char* result, const Expectation& expected)
{
    if (const auto* first = std::get_if<expect::FirstChar>(&expected))
        return result != nullptr && result[0] == first->value;
    // Compared before anything else is called.
    if (std::holds_alternative<expect::TempPath>(expected))
        return sameText(result, fixtures().TempPath);
    return sameText(result, std::get<expect::Text>(expected).value);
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
template <class Held>
[[gnu::noinline, gnu::cold]] bool argumentChanged(const Held& held, const Call& call, std::size_t index, const CallCheck& check)
{
    if (check.why != nullptr)
        *check.why = callText(call) + " changed its argument " + std::to_string(index + 1) + " to " + held.now();
    return false;
}

// Inline: a suite run checks some hundred arguments, nearly all kept.
template <class Held>
inline bool argumentKept(const Held& held, const Call& call, std::size_t index, const CallCheck& check)
{
    return held.kept() || argumentChanged(held, call, index, check);
}

// The call, then its result, then its arguments, then the standard
// descriptors. Not const: the routine's writes into its arguments must be
// read back, not assumed away.
template <class Result, class... Parameters>
bool run(bindings::GuardedCalls& guarded, const bindings::Routine<Result(Parameters...)>& routine, const Call& call,
         const CallCheck& check)
{
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        std::tuple<Held<Parameters>...> held{Held<Parameters>(call.args[I])...};
        if (std::holds_alternative<expect::Unread>(call.expected)) {
            routine.callUnread(guarded, std::get<I>(held).address()...);
        } else {
            const Result result = routine(guarded, std::get<I>(held).address()...);
            if (!meets(result, call.expected)) {
                if (check.why != nullptr)
                    *check.why = callText(call) + " gave " + resultText(result) + "; the check wants "
                                 + wantedText(call.expected);
                return false;
            }
        }
        return (argumentKept(std::get<I>(held), call, I, check) && ...) && descriptorsKept(call, check);
    }(std::index_sequence_for<Parameters...>{});
}

template <auto member>
bool runBound(bindings::GuardedCalls& guarded, const Call& call, const CallCheck& check)
{
    return run(guarded, bindings::lib().*member, call, check);
}

constexpr std::array<bool (*)(bindings::GuardedCalls&, const Call&, const CallCheck&), bindings::RoutineCount> Runners = {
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

namespace {

// The entry's calls in order, each checked; false at the first that fails.
// The calls share the jump point of `guarded` (bindings::runGuarded): the
// frames from there to a call hold nothing that needs destroying, and the
// words of a failure live outside it.
bool runEntry(bindings::GuardedCalls& guarded, const Entry& entry, const CallCheck& check)
{
    for (const Call& call : entry.calls())
        if (!Runners[static_cast<std::size_t>(call.routine)](guarded, call, check))
            return false;
    return true;
}

// The entry at `index` under a jump point of its own.
bool runEntry(int32_t index, const CallCheck& check)
{
    bool passed = false;
    bindings::runGuarded(
        [&](bindings::GuardedCalls& guarded) { passed = runEntry(guarded, catalogueEntry(index), check); });
    return passed;
}

bool inCatalogue(int32_t index)
{
    // Unsigned, so that a negative index falls outside as well.
    return static_cast<uint32_t>(index) <= static_cast<uint32_t>(CatalogueSize - 1);
}

} // namespace

EntryFailure::EntryFailure(int32_t index, std::string detail)
    : Failure(entryFailure(index)), index_(index), detail_(std::move(detail))
{
}

bool TestFunction(int32_t index)
{
    return inCatalogue(index) && runEntry(index, CallCheck{openStandardDescriptors(), nullptr});
}

std::optional<std::string> entryFault(int32_t index)
{
    if (!inCatalogue(index))
        return "no catalogue entry #" + std::to_string(index);
    std::string why;
    if (runEntry(index, CallCheck{openStandardDescriptors(), &why}))
        return std::nullopt;
    return why;
}

namespace {

// Each descriptor of `closed` (all the closed standard ones) gets a stand-in
// on the null device. They stay, and one closed again is replaced: a file
// the library opens later must not become standard output.
void standIn(unsigned closed)
{
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        throw Failure(std::string("cannot open /dev/null to find the call that closed a standard descriptor: ")
                      + std::strerror(errno));
    for (int fd = 0; fd < 3; ++fd)
        if ((closed & (1u << fd)) != 0 && fd != null)
            dup2(null, fd);
    if (null > 2) // else it is the lowest closed one's stand-in
        close(null);
}

constexpr unsigned AllStandard = 0b111;

// After the entries through `last` (from the first, or from the last look
// on), the standard descriptors are looked at. One found closed gets a
// stand-in and the entries through `last` run again one at a time, each
// call checked: the first that fails is the run's failure. When none does
// and `beforeRun`, the descriptor was closed before the run: it keeps its
// stand-in and the run goes on.
// `why` takes the words of the failing call.
void lookAtDescriptors(bindings::GuardedCalls& guarded, int32_t last, bool beforeRun, std::string& why)
{
    const unsigned closed = AllStandard & ~openStandardDescriptors();
    if (closed == 0)
        return;
    standIn(closed);
    const unsigned open = openStandardDescriptors();
    for (int32_t index = 0; index <= last; ++index) {
        why.clear();
        if (!runEntry(guarded, catalogueEntry(index), CallCheck{open, &why})) {
            if (const unsigned closedAgain = AllStandard & ~openStandardDescriptors(); closedAgain != 0)
                standIn(closedAgain);
            throw EntryFailure(index, std::move(why));
        }
    }
    if (beforeRun)
        return;
    int fd = 0;
    while ((closed & (1u << fd)) == 0)
        ++fd;
    throw Failure(std::string("A library call closed ") + StandardNames[fd]
                  + " during the catalogue run, and no call does so again");
}

// The first entry that writes the debug output: into standard output when
// that is the target, where a closed descriptor loses the line and makes
// the close after the run fail in place of the entry that closed it.
int32_t firstDebugEntry()
{
    for (int32_t index = 0; index < CatalogueSize; ++index)
        for (const Call& call : catalogueEntry(index).calls())
            if (call.routine == bindings::RoutineId::Debug)
                return index;
    return CatalogueSize;
}

} // namespace

// The descriptors are looked at twice a run, not after every call: before
// the first entry that writes the debug output and after the last (and at
// a failing entry, so that an earlier close still comes first). Only a
// closed one costs a second run of the entries.
// The run's calls share one jump point: one sigsetjmp a run, not a call.
void TestAllFunctions()
{
    static const int32_t lookFirst = firstDebugEntry();
    // The words are made only when a check fails; they live outside the
    // guarded run, whose frames a fault jumps over. `again`: those of the
    // calls run again after a descriptor was found closed.
    std::string why, again;
    bindings::runGuarded([&](bindings::GuardedCalls& guarded) {
        const std::span<const Entry> parts[] = {rows::DateEntries, rows::TextEntries, rows::OtherEntries};
        int32_t index = 0;
        bool looked = false; // before the debug output: closed before the run is no fault of this run
        for (const std::span<const Entry> part : parts)
            for (const Entry& entry : part) {
                if (index == lookFirst) {
                    lookAtDescriptors(guarded, index - 1, true, again);
                    looked = true;
                }
                if (!runEntry(guarded, entry, CallCheck{0, &why})) {
                    lookAtDescriptors(guarded, index, !looked, again);
                    throw EntryFailure(index, std::move(why));
                }
                ++index;
            }
        lookAtDescriptors(guarded, CatalogueSize - 1, !looked, again);
    });
}

} // namespace catalogue
