#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "results.h"

#include <memory>

using namespace tarnwell;

namespace {

// Bounds on one match, so that a pattern that backtracks without end (such as
// "(a+)+$" on a run of a's and a mismatch) gives up within a fraction of a
// second, and one thread's match cannot take all memory. A match that hits a
// bound counts as no match. The match is interpreted, never compiled to
// machine code, so no thread shares a JIT stack.
constexpr uint32_t MatchLimit = 10'000'000;  // backtracking steps
constexpr uint32_t HeapLimitKiB = 64 * 1024; // backtracking memory

struct CodeDeleter {
    void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
};

using Code = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;
using MatchContext = std::unique_ptr<pcre2_match_context, MatchContextDeleter>;

// An empty view may have no storage; PCRE2 wants a real address.
PCRE2_SPTR units(std::string_view s) { return reinterpret_cast<PCRE2_SPTR>(s.empty() ? "" : s.data()); }

// The compiled pattern, or null when it does not compile.
Code compile(std::string_view pattern, uint32_t options)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    return Code(pcre2_compile(units(pattern), pattern.size(), options, &error, &offset, nullptr));
}

bool matchesWhole(std::string_view s, std::string_view pattern)
{
    const Code code = compile(pattern, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
    if (!code)
        return false;
    const MatchData data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    const MatchContext context(pcre2_match_context_create(nullptr));
    if (!data || !context)
        return false;
    pcre2_set_match_limit(context.get(), MatchLimit);
    pcre2_set_heap_limit(context.get(), HeapLimitKiB);
    const int rc = pcre2_match(code.get(), units(s), s.size(), 0, 0, data.get(), context.get());
    return rc >= 0;
}

} // namespace

TARNWELL_API int32_t ValidateRegularExpression(const char* pattern)
{
    return guarded([&] { return compile(textArg(pattern), 0) ? 1 : 0; }, 0);
}

TARNWELL_API int32_t ValidateStringInRE(const char* s, const char* pattern)
{
    return guarded([&] { return matchesWhole(textArg(s), textArg(pattern)) ? 1 : 0; }, 0);
}
