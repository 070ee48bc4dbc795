// A finding's input replayed through the engine, and the sentence that says
// what the server did beside what the direct call did: for each way a query
// ends, against each kind of finding, on the fixture library.
#include "declarations/EngineReplay.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using declarations::Claim;
using declarations::DirectFinding;
using testsupport::ScopedEnv;
using testsupport::TempDir;

std::string fixtureScript()
{
    const std::string module = std::string(" MODULE_NAME '") + ENGINE_FIXTURE + "';\n";
    return "DECLARE EXTERNAL FUNCTION SEGV_ON INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'fx_segv_on'" + module
           + "DECLARE EXTERNAL FUNCTION HANG_ON INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'fx_hang_on'" + module
           + "DECLARE EXTERNAL FUNCTION NAN_ON DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE ENTRY_POINT 'fx_nan_on'" + module
           + "DECLARE EXTERNAL FUNCTION VARCHAR_OF INTEGER RETURNS VARCHAR(80) ENTRY_POINT 'fx_varchar_of'" + module
           + "DECLARE EXTERNAL FUNCTION LONG_CSTRING_OF INTEGER RETURNS CSTRING(32767) ENTRY_POINT 'fx_cstring_of'" + module
           + "DECLARE EXTERNAL FUNCTION CSTRING_BYTES CSTRING(8) RETURNS CSTRING(80) ENTRY_POINT 'fx_cstring_bytes'" + module
           + "DECLARE EXTERNAL FUNCTION CONSTANT INTEGER RETURNS CSTRING(16) FREE_IT ENTRY_POINT 'fx_constant'" + module
           // A word of the language since: the engine refuses the declaration.
           + "DECLARE EXTERNAL FUNCTION LOWER INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'fx_segv_on'" + module;
}

struct Case {
    const char* function;
    bindings::Value argument;
    DirectFinding direct;
    std::string sentence; // the sentence; "..." stands for any text
};

// Whether `text` is `pattern`, where each "..." of the pattern stands for any text.
bool matches(const std::string& text, const std::string& pattern)
{
    std::size_t at = 0, from = 0;
    for (std::size_t gap; (gap = pattern.find("...", from)) != std::string::npos; from = gap + 3) {
        const std::string piece = pattern.substr(from, gap - from);
        const std::size_t found = from == 0 ? (text.starts_with(piece) ? 0 : std::string::npos) : text.find(piece, at);
        if (found == std::string::npos)
            return false;
        at = found + piece.size();
    }
    const std::string last = pattern.substr(from);
    return from == 0 ? text == last : text.size() >= at + last.size() && text.ends_with(last);
}

TEST(EngineReplay, EachFindingGetsWhatTheServerDid)
{
    TempDir temp{"engine-replay-test"};
    ScopedEnv tmpdir{"TMPDIR", temp.path()};
    const declarations::Script script = declarations::readDeclarations(fixtureScript(), false);
    ASSERT_TRUE(script.problems.empty()) << script.problems.front().message;
    const auto declared = [&](const std::string& name) -> const declarations::Declaration* {
        for (const auto& d : script.declarations)
            if (d.signature.name == name)
                return &d;
        return nullptr;
    };
    const std::string over(85663, 'c');
    const Case cases[] = {
        {"SEGV_ON", int32_t{1}, {Claim::Ends, {}, {}}, "the server shows it too: the database engine process ended on signal ..."},
        {"HANG_ON", int32_t{1}, {Claim::Hangs, {}, {}}, "the server shows it too: the query did not return within 5 s"},
        {"NAN_ON", 1.0, {Claim::Refused, std::nan(""), {}},
         "the server shows it too: it raised: ...Invalid floating point value returned by UDF..."},
        {"VARCHAR_OF", int32_t{8197}, {Claim::Refused, std::string(8197, 'v'), {}},
         "the server shows it too: it raised: arithmetic exception, numeric overflow, or string truncation; string right "
         "truncation; expected length 80, actual 8197..."},
        {"CONSTANT", int32_t{1}, {Claim::Refused, std::string("constant"), {}},
         "the server shows it too: it raised: Bad written UDF detected: pointer returned in FREE_IT function was not allocated "
         "by ib_util_malloc..."},
        // Longer than declared, and yet the server gives it: its own rule for lengths.
        {"LONG_CSTRING_OF", int32_t{85663}, {Claim::Refused, over, {}},
         "the server gives '" + std::string(120, 'c') + "'... (20,127 characters) here: the direct call differs because the server "
         "counts a text's length in 16 bits: the direct call's 85,663-byte text is 20,127 bytes to it, within the declared 32,767"},
        {"SEGV_ON", int32_t{3}, {Claim::WrongAnswer, int32_t{3}, {}}, "the server shows it too: it gives 3"},
        {"SEGV_ON", int32_t{2}, {Claim::SideEffect, int32_t{2}, "the server passes it a copy of its argument"},
         "the server gives 2 here: the direct call differs because the server passes it a copy of its argument"},
        // Not what the direct call did, and nothing says why: the harness is wrong.
        {"SEGV_ON", int32_t{0}, {Claim::Ends, {}, {}},
         "the server gives 0 here, and the direct call differs for no reason the harness knows"},
        {"SEGV_ON", int32_t{4}, {Claim::WrongAnswer, int32_t{5}, {}},
         "the server gives 4 here, and the direct call differs for no reason the harness knows"},
        {"NAN_ON", std::nan(""), {Claim::Ends, {}, {}}, "the server cannot be given this input: a query holds no NaN or infinity"},
        {"CSTRING_BYTES", std::string("abcdefghijkl"), {Claim::Ends, {}, {}},
         "the server cannot be given this input: ...string right truncation; expected length 8, actual 12"},
        {"LOWER", int32_t{1}, {Claim::Ends, {}, {}}, "not replayed through the server: it refuses the declaration: ..."},
        // The server's own error, for a call that faulted and for one that answered.
        {"VARCHAR_OF", int32_t{8197}, {Claim::Ends, {}, {}},
         "the server gives no answer either: it raised: arithmetic exception, numeric overflow, or string truncation; ..."},
        {"VARCHAR_OF", int32_t{8197}, {Claim::WrongAnswer, std::string(8197, 'v'), {}},
         "the server gives no answer here: it raised: arithmetic exception, numeric overflow, or string truncation; ..."},
    };
    std::vector<declarations::Replay> replays;
    for (const Case& c : cases) {
        ASSERT_NE(declared(c.function), nullptr) << c.function;
        replays.push_back({declared(c.function), {c.argument}, c.direct});
    }
    // The query limit holds every query but the hanging one, which waits it
    // out: room for a machine short of cores and memory, where a query's
    // page faults count as its own time.
    const std::vector<std::string> sentences = declarations::replayThroughEngine(replays, 5, SQL_TEST_MODULE);
    ASSERT_EQ(sentences.size(), std::size(cases));
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        SCOPED_TRACE(cases[i].function);
        EXPECT_TRUE(matches(sentences[i], cases[i].sentence)) << sentences[i] << "\nis not\n" << cases[i].sentence;
    }
    EXPECT_TRUE(temp.entries().empty());
}

// Without the module, each finding says it was not replayed and why.
TEST(EngineReplay, AMissingModuleIsSaidForEachFinding)
{
    const declarations::Script script = declarations::readDeclarations(fixtureScript(), false);
    const std::vector<declarations::Replay> replays = {{&script.declarations[0], {int32_t{1}}, {Claim::Ends, {}, {}}}};
    const auto sentences = declarations::replayThroughEngine(replays, 1, "/nonexistent/libtarnwell-sql.so");
    ASSERT_EQ(sentences.size(), 1u);
    EXPECT_TRUE(sentences[0].starts_with("not replayed through the server: ")) << sentences[0];
    EXPECT_NE(sentences[0].find("/nonexistent/libtarnwell-sql.so"), std::string::npos) << sentences[0];
}

} // namespace
