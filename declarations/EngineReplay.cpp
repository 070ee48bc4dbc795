#include "declarations/EngineReplay.h"

#include "declarations/EngineQueries.h"
#include "declarations/Library.h"
#include "sql/Module.h"
#include "supervisor/Supervisor.h"
#include "support/Failure.h"
#include "thorough/HtmlReport.h"
#include "thorough/ValueText.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <utility>

namespace declarations {
namespace {

using sqlcheck::EngineAnswer;
using sqlcheck::EngineEnd;

constexpr std::size_t Shown = 120; // bytes of a text the sentence shows

std::string lowerFirst(std::string text)
{
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// The engine's answer as the finding's line shows it: a text quoted and
// cut, other values as the engine writes them.
std::string shown(const Declaration& d, const EngineAnswer& answer)
{
    if (answer.null)
        return "NULL";
    if (answer.number)
        return thorough::valueText(*answer.number, bindings::Type::Double);
    if (textual(resultParameter(d).type))
        return thorough::valueText(answer.text, bindings::Type::Text, Shown);
    return answer.text;
}

// Why the server answers where the direct call's answer was refused, when
// the server's own rule for texts says so.
std::string textRule(const Declaration& d, const bindings::Value& answer)
{
    const auto* text = std::get_if<std::string>(&answer);
    const bindings::Parameter& result = resultParameter(d);
    if (text == nullptr || result.type != bindings::Type::Text || text->size() <= static_cast<std::size_t>(result.length))
        return {};
    const std::optional<std::string> served = serverText(d, *text);
    if (!served)
        return {};
    return "the server counts a text's length in 16 bits: the direct call's " + thorough::groupedFigure(static_cast<double>(text->size()))
           + "-byte text is " + thorough::groupedFigure(static_cast<double>(served->size())) + " bytes to it, within the declared "
           + thorough::groupedFigure(result.length);
}

std::string answeredSentence(const Declaration& d, const DirectFinding& direct, const EngineAnswer& call)
{
    const bool same = direct.answer && engineAgrees(d, engineText(d, *direct.answer),
                                                    std::holds_alternative<std::monostate>(*direct.answer), call);
    if (same && direct.claim == Claim::WrongAnswer)
        return "the server shows it too: it gives " + shown(d, call);
    std::string reason = direct.serverDiffers;
    if (reason.empty() && direct.claim == Claim::SideEffect)
        reason = "what the call did besides answering does not show in the server's answer";
    if (reason.empty() && direct.claim == Claim::Refused && direct.answer && same)
        reason = textRule(d, *direct.answer);
    if (reason.empty())
        return "the server gives " + shown(d, call) + " here, and the direct call differs for no reason the harness knows";
    return "the server gives " + shown(d, call) + " here: the direct call differs because " + reason;
}

} // namespace

std::optional<std::vector<sqlcheck::EngineQuery>> replayQueries(const Declaration& d, const thorough::Input& input)
{
    auto call = engineQuery(d, input);
    if (!call)
        return std::nullopt;
    std::vector<sqlcheck::EngineQuery> queries;
    for (std::size_t i = 0; i < input.size() && i < d.signature.parameters.size(); ++i) {
        if (d.returnsParameter == static_cast<int>(i + 1) || std::holds_alternative<std::monostate>(input[i]))
            continue;
        if (auto argument = argumentQuery(d, input, i))
            queries.push_back(std::move(*argument));
    }
    queries.push_back(std::move(*call));
    return queries;
}

std::string serverSentence(const Declaration& d, const DirectFinding& direct,
                           const std::optional<std::vector<EngineAnswer>>& answers)
{
    if (!answers || answers->empty())
        return "the server cannot be given this input: a query holds no NaN or infinity";
    const EngineAnswer& call = answers->back();
    switch (call.end) {
    case EngineEnd::NotAsked:
        return "not replayed through the server: "
               + (call.message.empty() ? std::string("its engine stopped before this query") : call.message);
    case EngineEnd::Died:
        return "the server shows it too: " + lowerFirst(call.message);
    case EngineEnd::Hung:
        return "the server shows it too: " + call.message;
    case EngineEnd::Raised:
        // An argument the engine will not take is no call of the function.
        for (std::size_t i = 0; i + 1 < answers->size(); ++i)
            if ((*answers)[i].end == EngineEnd::Raised)
                return "the server cannot be given this input: " + (*answers)[i].message;
        // A refusal the server shares; of a call that faulted, hung or
        // answered directly, the server's own error.
        if (direct.claim == Claim::Refused)
            return "the server shows it too: it raised: " + call.message;
        return (direct.claim == Claim::Ends || direct.claim == Claim::Hangs
                    ? "the server gives no answer either: it raised: "
                    : "the server gives no answer here: it raised: ")
               + call.message;
    case EngineEnd::Answered:
        break;
    }
    return answeredSentence(d, direct, call);
}

ReplayRun replayFindings(const std::vector<Replay>& replays, double queryLimit, const std::string& moduleFile)
{
    ReplayRun replayed{std::vector<std::string>(replays.size()), std::vector<bool>(replays.size(), false)};
    std::vector<std::string>& sentences = replayed.sentences;
    sqlcheck::EngineQuestion question;
    question.queryLimit = queryLimit;
    std::map<const Declaration*, std::size_t> declared; // each declaration once, by its statement's index
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> asked(replays.size()); // first query, count
    for (std::size_t r = 0; r < replays.size(); ++r) {
        const Declaration& d = *replays[r].declaration;
        if (declared.try_emplace(&d, question.declarations.size()).second)
            question.declarations.push_back(declarationSql(d));
        if (question.udfDirectory.empty())
            question.udfDirectory = std::filesystem::path(d.moduleName).parent_path().string();
        if (auto queries = replayQueries(d, replays[r].input)) {
            asked[r] = std::pair{question.queries.size(), queries->size()};
            question.queries.insert(question.queries.end(), queries->begin(), queries->end());
            question.functions.insert(question.functions.end(), queries->size(), declared[&d]);
        }
    }
    sqlcheck::EngineRun run;
    try {
        if (!question.queries.empty())
            run = sqlcheck::askEngine(question, moduleFile.empty() ? sqlcheck::ModuleFile : moduleFile);
    } catch (const Failure& failure) {
        for (std::string& sentence : sentences)
            sentence = std::string("not replayed through the server: ") + failure.what();
        return replayed;
    }
    for (std::size_t r = 0; r < replays.size(); ++r) {
        const Declaration& d = *replays[r].declaration;
        if (const std::string& refused = run.declarationErrors.empty() ? std::string() : run.declarationErrors[declared[&d]];
            !refused.empty()) {
            sentences[r] = "not replayed through the server: it refuses the declaration: " + refused;
            continue;
        }
        std::optional<std::vector<EngineAnswer>> answers;
        if (asked[r]) {
            const auto [first, count] = *asked[r];
            answers.emplace(run.answers.begin() + static_cast<std::ptrdiff_t>(first),
                            run.answers.begin() + static_cast<std::ptrdiff_t>(first + count));
        }
        sentences[r] = serverSentence(d, replays[r].direct, answers);
        replayed.hung[r] = answers && answers->back().end == EngineEnd::Hung;
    }
    return replayed;
}

std::vector<std::string> replayThroughEngine(const std::vector<Replay>& replays, double queryLimit, const std::string& moduleFile)
{
    return replayFindings(replays, queryLimit, moduleFile).sentences;
}

// Why the server answers where the direct call faulted, when the finding says.
std::string whyServerAnswers(const thorough::Finding& finding)
{
    if (finding.needsEarlierCalls)
        return "it faulted only after the calls before it: alone, in a fresh process, it does not either";
    // The harness ends each argument's buffer at an unreadable page; the
    // server's buffers lie among its own memory.
    if (finding.claim == thorough::Claim::Ends && finding.message.find("Access violation") != std::string::npos)
        return "the server's memory goes on past the end of an argument's buffer, where the direct call meets an unreadable "
               "page: a read there finds the server's own bytes";
    // The query's time limit is the direct call's and a second more.
    if (finding.claim == thorough::Claim::Hangs)
        return "the call outlasted the direct call's time limit, and the server's query, given a second more, ended";
    return {};
}

DirectFinding directOf(const thorough::Finding& finding) { return {finding.claim, finding.answer, whyServerAnswers(finding)}; }

FindingReplay::FindingReplay(std::vector<Declaration> declarations, double queryLimit)
    : declarations_(std::move(declarations)), queryLimit_(queryLimit)
{
}

std::string FindingReplay::operator()(const bindings::Signature& signature, const thorough::Finding& finding) const
{
    if (!finding.input)
        return {};
    for (const Declaration& d : declarations_) {
        if (d.signature.name != signature.name || !d.unsupported.empty())
            continue;
        {
            const std::lock_guard lock(hung_->mutex);
            if (hung_->functions.contains(d.signature.name))
                return "not replayed through the server: an earlier replay of the function did not return within "
                       + supervisor::secondsText(queryLimit_);
        }
        const ReplayRun replayed = replayFindings({{&d, *finding.input, directOf(finding)}}, queryLimit_);
        if (replayed.hung.front()) {
            const std::lock_guard lock(hung_->mutex);
            hung_->functions.insert(d.signature.name);
        }
        return replayed.sentences.front();
    }
    return {};
}

FindingReplay declaredReplay(const std::vector<const Declaration*>& declarations, const std::string& library,
                             double queryLimit)
{
    std::vector<Declaration> withPaths;
    for (const Declaration* d : declarations) {
        Declaration& copy = withPaths.emplace_back(*d);
        std::error_code error;
        const std::filesystem::path module = std::filesystem::absolute(modulePath(library, d->moduleName), error);
        copy.moduleName = sqlcheck::engineLibraryPath(module.string());
    }
    return FindingReplay(std::move(withPaths), queryLimit);
}

FindingReplay tableReplay(const std::vector<bindings::Signature>& table, const std::string& libraryFile, double queryLimit)
{
    return FindingReplay(readDeclarations(declarationScript(table, libraryFile), false).declarations, queryLimit);
}

} // namespace declarations
