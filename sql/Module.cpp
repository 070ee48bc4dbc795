#include "sql/Module.h"

#include "bindings/Loader.h"
#include "sql/DeclaredCalls.h"
#include "sql/ModuleInterface.h"
#include "support/Failure.h"
#include "supervisor/Whereabouts.h"

#include <cstdlib>
#include <memory>
#include <utility>
#include <ostream>

namespace sqlcheck {

std::string engineLibraryPath(const std::string& boundFile)
{
    const std::unique_ptr<char, void (*)(void*)> canonical(realpath(boundFile.c_str(), nullptr), std::free);
    return canonical ? std::string(canonical.get()) : boundFile;
}

int runModule(const Options& options, std::ostream& out, const std::string& moduleFile)
{
    void* module = bindings::openLibrary(moduleFile, "engine-backed run module");
    const auto run = reinterpret_cast<TarnwellSqlRun>(
        bindings::findSymbol(module, TarnwellSqlEntryPoint, moduleFile, "entry point"));
    const TarnwellSqlOptions passed{options.library.c_str(), options.threads, options.seconds,
                                    options.engineRoot.c_str(), supervisor::Whereabouts::current()};
    const TarnwellSqlWrite write = [](void* sink, const char* data, std::size_t size) {
        static_cast<std::ostream*>(sink)->write(data, static_cast<std::streamsize>(size)).flush();
    };
    return run(&passed, write, &out);
}

EngineRun askEngine(const EngineQuestion& question, const std::string& moduleFile)
{
    void* module = bindings::openLibrary(moduleFile, "engine-backed run module");
    const auto ask = reinterpret_cast<TarnwellSqlAskEngine>(
        bindings::findSymbol(module, TarnwellSqlAskEntryPoint, moduleFile, "entry point"));

    std::vector<const char*> declarations;
    for (const std::string& declaration : question.declarations)
        declarations.push_back(declaration.c_str());
    std::vector<std::vector<TarnwellSqlParameter>> parameters;
    std::vector<TarnwellSqlQuery> queries;
    for (const EngineQuery& query : question.queries) {
        std::vector<TarnwellSqlParameter>& these = parameters.emplace_back();
        for (const QueryValue& value : query.parameters) {
            TarnwellSqlParameter p{'i', 0, 0, nullptr, 0};
            if (const auto* text = std::get_if<std::string>(&value))
                p = {'t', 0, 0, text->data(), text->size()};
            else if (const auto* number = std::get_if<double>(&value))
                p = {'d', 0, *number, nullptr, 0};
            else
                p.whole = std::get<int32_t>(value);
            these.push_back(p);
        }
        queries.push_back({query.sql.c_str(), these.data(), these.size()});
    }
    std::vector<const char*> udrModules;
    for (const std::string& module : question.udrModules)
        udrModules.push_back(module.c_str());
    const TarnwellSqlQuestion passed{question.udfDirectory.c_str(), udrModules.data(), udrModules.size(),
                                     declarations.data(), declarations.size(),
                                     queries.data(), queries.size(), question.queryLimit};

    struct Collected {
        EngineRun run;
        std::string why;
    } collected;
    collected.run.declarationErrors.resize(question.declarations.size());
    collected.run.answers.resize(question.queries.size());
    TarnwellSqlReplies replies{};
    replies.sink = &collected;
    replies.declarationRefused = [](void* sink, std::size_t index, const char* message, std::size_t size) {
        auto& run = static_cast<Collected*>(sink)->run;
        if (index < run.declarationErrors.size())
            run.declarationErrors[index].assign(message, size);
    };
    replies.answered = [](void* sink, std::size_t index, int end, int null, const char* text, std::size_t size,
                          int hasNumber, double number) {
        auto& run = static_cast<Collected*>(sink)->run;
        if (index >= run.answers.size() || end < TarnwellSqlNotAsked || end > TarnwellSqlHung)
            return;
        EngineAnswer& answer = run.answers[index];
        answer.end = static_cast<EngineEnd>(end);
        answer.null = null != 0;
        (answer.end == EngineEnd::Answered ? answer.text : answer.message).assign(text, size);
        if (hasNumber != 0)
            answer.number = number;
    };
    replies.unusable = [](void* sink, const char* message, std::size_t size) {
        static_cast<Collected*>(sink)->why.assign(message, size);
    };
    if (ask(&passed, &replies) != 0)
        throw Failure(collected.why.empty() ? "the database engine could not be asked" : collected.why);
    return std::move(collected.run);
}

} // namespace sqlcheck
