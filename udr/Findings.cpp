#include "udr/Findings.h"

#include "declarations/CallFrame.h"
#include "declarations/EngineQueries.h"
#include "thorough/ValueText.h"

namespace udr {
namespace {

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string lowerFirst(std::string text)
{
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

} // namespace

std::string answerText(const sqlcheck::EngineAnswer& answer)
{
    if (answer.null || answer.number)
        return declarations::engineAnswerText(answer);
    return thorough::sqlText(bindings::Value(answer.text), bindings::Type::VarChar);
}

std::string callOf(const declarations::Declaration& declaration, const thorough::Input& input)
{
    return declarations::callText(declaration, input);
}

std::optional<Finding> findingOf(const declarations::Declaration& d, const thorough::Input& input, const Twice& twice)
{
    const std::string call = callOf(d, input);
    for (const sqlcheck::EngineAnswer* answer : {&twice.first, &twice.second}) {
        switch (answer->end) {
        case sqlcheck::EngineEnd::Died:
            return Finding{FindingKind::Died, input, call + ": the engine's process died: " + lowerFirst(answer->message), {}};
        case sqlcheck::EngineEnd::Hung:
            return Finding{FindingKind::Hung, input, call + " hung: " + answer->message, {}};
        case sqlcheck::EngineEnd::NotAsked:
            return Finding{FindingKind::Died, input, call + ": the engine's process ended before the call", {}};
        case sqlcheck::EngineEnd::Raised:
            return Finding{FindingKind::Raised, input, call + " raised: " + answer->message, answer->message};
        case sqlcheck::EngineEnd::Answered: break;
        }
    }
    if (!sameAnswer(twice.first, twice.second))
        return Finding{FindingKind::Varies, input,
                       call + " gave " + answerText(twice.first) + ", then "
                           + answerText(twice.second) + " for the same input",
                       {}};
    return std::nullopt;
}

bool sameFault(const Finding& first, const Finding& later)
{
    if (first.kind != later.kind)
        return false;
    return first.kind != FindingKind::Raised || firstLine(first.raised) == firstLine(later.raised);
}

} // namespace udr
