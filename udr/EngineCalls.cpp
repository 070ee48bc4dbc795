#include "udr/EngineCalls.h"

#include "declarations/EngineQueries.h"
#include "sql/Module.h"

#include <cmath>

namespace udr {

bool sameAnswer(const sqlcheck::EngineAnswer& a, const sqlcheck::EngineAnswer& b)
{
    if (a.end != b.end || a.null != b.null || a.text != b.text || a.message != b.message || a.number.has_value() != b.number.has_value())
        return false;
    return !a.number || *a.number == *b.number || (std::isnan(*a.number) && std::isnan(*b.number));
}

EngineCalls::EngineCalls(std::string engineModule, double queryLimit)
    : engineModule_(std::move(engineModule)), queryLimit_(queryLimit)
{
}

sqlcheck::EngineRun EngineCalls::ask(sqlcheck::EngineQuestion question) const
{
    question.queryLimit = queryLimit_;
    return engineModule_.empty() ? sqlcheck::askEngine(question) : sqlcheck::askEngine(question, engineModule_);
}

namespace {

sqlcheck::EngineQuestion questionFor(const Routine& routine)
{
    sqlcheck::EngineQuestion question;
    question.declarations = {declarations::declarationSql(*routine.declaration)};
    question.udrModules = {routine.module};
    return question;
}

void refusedCreate(const sqlcheck::EngineRun& run)
{
    if (!run.declarationErrors.empty() && !run.declarationErrors.front().empty())
        throw CreateRefused(run.declarationErrors.front());
}

} // namespace

std::vector<std::optional<Twice>> EngineCalls::callTwice(const Routine& routine, const std::vector<thorough::Input>& inputs) const
{
    sqlcheck::EngineQuestion question = questionFor(routine);
    std::vector<std::optional<std::size_t>> asked(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (auto query = declarations::engineQuery(*routine.declaration, inputs[i])) {
            asked[i] = question.queries.size();
            question.queries.push_back(*query);
            question.queries.push_back(std::move(*query));
        }
    // One function: once a query hangs, the rest would only hang again.
    question.functions.assign(question.queries.size(), 0);
    std::vector<std::optional<Twice>> answers(inputs.size());
    if (question.queries.empty())
        return answers;
    const sqlcheck::EngineRun run = ask(std::move(question));
    refusedCreate(run);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (asked[i])
            answers[i] = Twice{run.answers[*asked[i]], run.answers[*asked[i] + 1]};
    return answers;
}

sqlcheck::LoadRun EngineCalls::load(const Routine& routine, const std::vector<thorough::Input>& inputs,
                                    const sqlcheck::EngineLoad& load) const
{
    sqlcheck::EngineQuestion question = questionFor(routine);
    for (const thorough::Input& input : inputs)
        if (auto query = declarations::engineQuery(*routine.declaration, input))
            question.queries.push_back(std::move(*query));
    question.queryLimit = queryLimit_;
    sqlcheck::LoadRun run = sqlcheck::loadEngine(question, load, engineModule_.empty() ? sqlcheck::ModuleFile : engineModule_);
    if (!run.declarationErrors.empty() && !run.declarationErrors.front().empty())
        throw CreateRefused(run.declarationErrors.front());
    return run;
}

std::vector<std::optional<std::string>> EngineCalls::refusedArguments(const Routine& routine,
                                                                   const std::vector<thorough::Input>& inputs) const
{
    // The arguments alone need no function: nothing is created.
    sqlcheck::EngineQuestion question;
    std::vector<std::pair<std::size_t, std::size_t>> asked; // each input's first query and count
    for (const thorough::Input& input : inputs) {
        const std::size_t first = question.queries.size();
        for (std::size_t i = 0; i < input.size(); ++i)
            if (!std::holds_alternative<std::monostate>(input[i]))
                if (auto query = declarations::argumentQuery(*routine.declaration, input, i))
                    question.queries.push_back(std::move(*query));
        asked.emplace_back(first, question.queries.size() - first);
    }
    std::vector<std::optional<std::string>> refused(inputs.size());
    if (question.queries.empty())
        return refused;
    const sqlcheck::EngineRun run = ask(std::move(question));
    for (std::size_t i = 0; i < inputs.size(); ++i)
        for (std::size_t q = asked[i].first; q < asked[i].first + asked[i].second && !refused[i]; ++q)
            if (run.answers[q].end == sqlcheck::EngineEnd::Raised)
                refused[i] = run.answers[q].message;
    return refused;
}

} // namespace udr
