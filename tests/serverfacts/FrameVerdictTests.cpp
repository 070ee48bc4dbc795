// The parts' frames of a declared function give each server fact of the
// test library its verdict: a value, a fault, or a refusal.
#include "declarations/CallFrame.h"
#include "declarations/Subjects.h"
#include "declarations/Library.h"
#include "support/Failure.h"
#include "thorough/ServerFrame.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using bindings::Value;

enum class Verdict { Answer, Fault, Refused, Warning };

struct Case {
    const char* function;
    thorough::Input input;
    Verdict verdict;
    std::string text; // the answer's text, or the start of the message
};

TEST(ServerFactFrames, EachFactGetsItsVerdict)
{
    std::ifstream file(SERVERFACTS_SCRIPT);
    std::stringstream whole;
    whole << file.rdbuf();
    const declarations::Script script = declarations::readDeclarations(whole.str(), false);
    declarations::Library library(SERVERFACTS_DIRECTORY);
    const Case cases[] = {
        {"VARCHARTOZERO", {std::string("")}, Verdict::Warning, thorough::TightFaultText},
        {"ZEROAFTERVALUE", {std::string("ab")}, Verdict::Warning, thorough::TightFaultText},
        {"CHARBYTES", {std::string("a")}, Verdict::Answer, "61202020202020202020202020202020"},
        {"VARCHARBYTES", {std::string("a")}, Verdict::Warning, thorough::TightFaultText},
        {"READPASTDECLARED", {std::string("")}, Verdict::Fault, "Access violation in routine READPASTDECLARED"},
        {"RETURNSNAN", {0.0}, Verdict::Refused, "returned NaN: the server refuses it: Invalid floating point value"},
        {"RETURNSNAN", {-1.0}, Verdict::Warning, "returned -infinity: the server refuses it: Floating point overflow"},
        {"LONGVARCHAR", {}, Verdict::Refused, "returned a VARCHAR(80) result whose count says 8197"},
        {"LONGCSTRING", {}, Verdict::Refused, "returned a text of 255 characters for its CSTRING(80) result"},
        {"REPEAT", {int32_t{100}}, Verdict::Warning, "returned a text of 100 characters for its CSTRING(80) result, as long as"},
        {"REPEAT", {int32_t{80}}, Verdict::Answer, std::string(80, 'r')},
        {"CONSTANTFREEIT", {}, Verdict::Refused, "returned a constant of the library as its FREE_IT result"},
        {"HALFWRITTENCHAR", {}, Verdict::Fault, "leaves 78 bytes of its CHAR(80) result unwritten"},
        {"REVERSED", {std::string("abc")}, Verdict::Answer, "cba"},
        {"COUNTER", {}, Verdict::Answer, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        const auto declaration = std::find_if(script.declarations.begin(), script.declarations.end(),
                                              [&](const auto& d) { return d.signature.name == c.function; });
        ASSERT_NE(declaration, script.declarations.end());
        const bindings::DynamicCall function = library.bind(*declaration);
        const declarations::DeclaredShape shape(*declaration);
        const std::unique_ptr<thorough::Frame> frame = shape.frame(function, true);
        frame->place(c.input);
        try {
            const Value value = frame->call();
            ASSERT_EQ(c.verdict, Verdict::Answer);
            if (!c.text.empty()) {
                EXPECT_EQ(std::get<std::string>(value), c.text);
            }
            EXPECT_FALSE(frame->changed());
        } catch (const thorough::Refused& refused) {
            EXPECT_EQ(c.verdict, refused.callersShare() ? Verdict::Warning : Verdict::Refused) << refused.what();
            EXPECT_TRUE(std::string_view(refused.what()).starts_with(c.text)) << refused.what();
        } catch (const Failure& failure) {
            EXPECT_EQ(c.verdict, Verdict::Fault) << failure.what();
            EXPECT_TRUE(std::string_view(failure.what()).starts_with(c.text)) << failure.what();
        }
    }
}

} // namespace
