#include "sql/Module.h"

#include "bindings/Loader.h"
#include "sql/DeclaredCalls.h"
#include "sql/ModuleInterface.h"
#include "support/Failure.h"
#include "supervisor/Whereabouts.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <ostream>

namespace sqlcheck {

std::string engineLibraryPath(const std::string& boundFile)
{
    // With a null buffer realpath allocates the result by malloc, so free must release it.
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
    // Without captures the lambda converts to a C function pointer, so the stream has to travel as
    // the sink.
    const TarnwellSqlWrite write = [](void* sink, const char* data, std::size_t size) {
        static_cast<std::ostream*>(sink)->write(data, static_cast<std::streamsize>(size)).flush();
    };
    return run(&passed, write, &out);
}

namespace {

// A question in the C form the module takes, and the storage it points into.
class CQuestion {
public:
    explicit CQuestion(const EngineQuestion& question)
    {
        for (const std::string& declaration : question.declarations)
            declarations_.push_back(declaration.c_str());
        for (const EngineQuery& query : question.queries) {
            std::vector<TarnwellSqlParameter>& these = parameters_.emplace_back();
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
            queries_.push_back({query.sql.c_str(), these.data(), these.size()});
        }
        for (const UdrModule& module : question.udrModules) {
            udrFiles_.push_back(module.file.c_str());
            udrNames_.push_back(module.name.c_str());
        }
        question_ = {question.udfDirectory.c_str(), udrFiles_.data(), udrNames_.data(), udrFiles_.size(),
                     declarations_.data(), declarations_.size(), queries_.data(), queries_.size(), question.queryLimit,
                     question.functions.size() == question.queries.size() ? question.functions.data() : nullptr};
    }
    CQuestion(const CQuestion&) = delete;
    CQuestion& operator=(const CQuestion&) = delete;

    const TarnwellSqlQuestion& question() const { return question_; }

private:
    std::vector<const char*> declarations_;
    std::vector<std::vector<TarnwellSqlParameter>> parameters_;
    std::vector<TarnwellSqlQuery> queries_;
    std::vector<const char*> udrFiles_, udrNames_;
    TarnwellSqlQuestion question_{};
};

EngineAnswer answerOf(int end, int null, const char* text, std::size_t size, int hasNumber, double number)
{
    EngineAnswer answer;
    answer.end = static_cast<EngineEnd>(end);
    answer.null = null != 0;
    (answer.end == EngineEnd::Answered ? answer.text : answer.message).assign(text, size);
    if (hasNumber != 0)
        answer.number = number;
    return answer;
}

} // namespace

LoadRun loadEngine(const EngineQuestion& question, const EngineLoad& load, const std::string& moduleFile)
{
    void* module = bindings::openLibrary(moduleFile, "engine-backed run module");
    const auto run = reinterpret_cast<TarnwellSqlLoadEngine>(
        bindings::findSymbol(module, TarnwellSqlLoadEntryPoint, moduleFile, "entry point"));
    const CQuestion c(question);
    const TarnwellSqlLoad passedLoad{load.attachments, load.seconds, load.rounds, load.heap ? 1 : 0, load.batches};
    struct Collected {
        LoadRun run;
        std::string why;
        std::size_t queries;
    } collected;
    collected.queries = question.queries.size();
    collected.run.declarationErrors.resize(question.declarations.size());
    collected.run.answers.assign(static_cast<std::size_t>(std::max(load.attachments, 1)),
                                 std::vector<std::vector<EngineAnswer>>(question.queries.size()));
    collected.run.calls.assign(collected.run.answers.size(), 0);
    TarnwellSqlLoadReplies replies{};
    replies.sink = &collected;
    replies.declarationRefused = [](void* sink, std::size_t index, const char* message, std::size_t size) {
        auto& run = static_cast<Collected*>(sink)->run;
        if (index < run.declarationErrors.size())
            run.declarationErrors[index].assign(message, size);
    };
    replies.answered = [](void* sink, int attachment, std::size_t query, int end, int null, const char* text, std::size_t size,
                          int hasNumber, double number) {
        auto& run = static_cast<Collected*>(sink)->run;
        const auto a = static_cast<std::size_t>(attachment);
        if (attachment < 0 || a >= run.answers.size() || query >= run.answers[a].size() || end < TarnwellSqlNotAsked
            || end > TarnwellSqlHung)
            return;
        run.answers[a][query].push_back(answerOf(end, null, text, size, hasNumber, number));
    };
    replies.calls = [](void* sink, int attachment, long calls) {
        auto& run = static_cast<Collected*>(sink)->run;
        if (attachment >= 0 && static_cast<std::size_t>(attachment) < run.calls.size())
            run.calls[static_cast<std::size_t>(attachment)] = calls;
    };
    replies.seconds = [](void* sink, double seconds) { static_cast<Collected*>(sink)->run.seconds = seconds; };
    replies.heap = [](void* sink, long calls, long long bytes) { static_cast<Collected*>(sink)->run.heap.emplace_back(calls, bytes); };
    replies.ended = [](void* sink, int end, const char* message, std::size_t size) {
        if (end >= TarnwellSqlNotAsked && end <= TarnwellSqlHung)
            static_cast<Collected*>(sink)->run.ended = answerOf(end, 0, message, size, 0, 0);
    };
    replies.unusable = [](void* sink, const char* message, std::size_t size) {
        static_cast<Collected*>(sink)->why.assign(message, size);
    };
    if (run(&c.question(), &passedLoad, &replies) != 0)
        throw Failure(collected.why.empty() ? "the database engine could not be loaded" : collected.why);
    return std::move(collected.run);
}

EngineRun askEngine(const EngineQuestion& question, const std::string& moduleFile)
{
    void* module = bindings::openLibrary(moduleFile, "engine-backed run module");
    const auto ask = reinterpret_cast<TarnwellSqlAskEngine>(
        bindings::findSymbol(module, TarnwellSqlAskEntryPoint, moduleFile, "entry point"));

    const CQuestion c(question);
    const TarnwellSqlQuestion& passed = c.question();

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
        run.answers[index] = answerOf(end, null, text, size, hasNumber, number);
    };
    replies.unusable = [](void* sink, const char* message, std::size_t size) {
        static_cast<Collected*>(sink)->why.assign(message, size);
    };
    if (ask(&passed, &replies) != 0)
        throw Failure(collected.why.empty() ? "the database engine could not be asked" : collected.why);
    return std::move(collected.run);
}

} // namespace sqlcheck
