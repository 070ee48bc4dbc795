// The module's entry point: the C options and writer turned into the run's.
#include "sql/ModuleInterface.h"
#include "sql/ScratchQueries.h"
#include "udr/EngineLoad.h"
#include "sql/SqlCheck.h"
#include "supervisor/Whereabouts.h"

#include <csignal>
#include <exception>
#include <string>
#include <ostream>
#include <streambuf>

namespace {

// Unbuffered: every piece reaches the runner as it is written.
class WriterBuffer : public std::streambuf {
public:
    // No put area is set, so the stream has nowhere to hold characters and must call overflow or
    // xsputn for its output.
    WriterBuffer(TarnwellSqlWrite write, void* sink) : write_(write), sink_(sink) {}

protected:
    int_type overflow(int_type c) override
    {
        // An end-of-file argument carries no character to write; the answer must differ from eof,
        // which would signal failure.
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        write_(sink_, &byte, 1);
        return c;
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override
    {
        // The callback returns nothing, so the full size is reported; a smaller count would set
        // the stream's badbit.
        write_(sink_, data, static_cast<std::size_t>(size));
        return size;
    }

private:
    TarnwellSqlWrite write_;
    void* sink_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) int tarnwell_sql_run(const TarnwellSqlOptions* options,
                                                                       TarnwellSqlWrite write, void* sink)
{
    // This has to come before the run: SharedEntry picks up the current page when constructed and
    // otherwise makes its own, which the runner would not be watching.
    if (options->whereabouts != nullptr)
        static_cast<supervisor::Whereabouts*>(options->whereabouts)->makeCurrent();
    WriterBuffer buffer(write, sink);
    std::ostream out(&buffer);
    try {
        sqlcheck::Options run;
        run.library = options->library;
        run.threads = options->threads;
        run.seconds = options->seconds;
        run.engineRoot = options->engineRoot;
        return sqlcheck::run(run, out);
    } catch (const std::exception& error) {
        // No exception crosses the C entry point.
        out << error.what() << '\n';
        return 2;
    }
}

namespace {

sqlcheck::EngineQuestion questionOf(const TarnwellSqlQuestion& c)
{
    sqlcheck::EngineQuestion question;
    question.udfDirectory = c.udfDirectory;
    question.queryLimit = c.queryLimit;
    if (c.queryFunctions != nullptr)
        question.functions.assign(c.queryFunctions, c.queryFunctions + c.queryCount);
    for (std::size_t i = 0; i < c.udrModuleCount; ++i)
        question.udrModules.push_back({c.udrModuleFiles[i], c.udrModuleNames[i]});
    for (std::size_t i = 0; i < c.declarationCount; ++i)
        question.declarations.emplace_back(c.declarations[i]);
    for (std::size_t i = 0; i < c.queryCount; ++i) {
        sqlcheck::EngineQuery& query = question.queries.emplace_back();
        query.sql = c.queries[i].sql;
        for (std::size_t p = 0; p < c.queries[i].parameterCount; ++p) {
            const TarnwellSqlParameter& parameter = c.queries[i].parameters[p];
            if (parameter.kind == 't')
                query.parameters.emplace_back(std::string(parameter.text, parameter.size));
            else if (parameter.kind == 'd')
                query.parameters.emplace_back(parameter.number);
            else
                query.parameters.emplace_back(parameter.whole);
        }
    }
    return question;
}

void reply(const sqlcheck::EngineRun& run, const TarnwellSqlReplies& replies)
{
    for (std::size_t i = 0; i < run.declarationErrors.size(); ++i)
        if (const std::string& message = run.declarationErrors[i]; !message.empty())
            replies.declarationRefused(replies.sink, i, message.data(), message.size());
    for (std::size_t i = 0; i < run.answers.size(); ++i) {
        const sqlcheck::EngineAnswer& answer = run.answers[i];
        const std::string& text = answer.end == sqlcheck::EngineEnd::Answered ? answer.text : answer.message;
        replies.answered(replies.sink, i, static_cast<int>(answer.end), answer.null ? 1 : 0, text.data(), text.size(),
                         answer.number ? 1 : 0, answer.number.value_or(0));
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) int tarnwell_sql_ask_engine(const TarnwellSqlQuestion* question,
                                                                              const TarnwellSqlReplies* replies)
{
    int interruptedBy = 0;
    try {
        const sqlcheck::ScratchAnswers answers = sqlcheck::answerInScratchDatabase(questionOf(*question));
        reply(answers.run, *replies);
        interruptedBy = answers.interruptedBy;
    } catch (const std::exception& error) {
        const std::string why = error.what();
        replies->unusable(replies->sink, why.data(), why.size());
        return 2;
    }
    // The user's interrupt reaches the runner once the private root is gone.
    if (interruptedBy != 0)
        raise(interruptedBy);
    return 0;
}

extern "C" __attribute__((visibility("default"))) int tarnwell_sql_load_engine(const TarnwellSqlQuestion* question,
                                                                               const TarnwellSqlLoad* load,
                                                                               const TarnwellSqlLoadReplies* replies)
{
    try {
        sqlcheck::EngineLoad asked;
        asked.attachments = load->attachments;
        asked.seconds = load->seconds;
        asked.rounds = load->rounds;
        asked.heap = load->heap != 0;
        asked.batches = load->batches;
        const sqlcheck::LoadRun run = udr::loadInScratchDatabase(questionOf(*question), asked);
        for (std::size_t i = 0; i < run.declarationErrors.size(); ++i)
            if (!run.declarationErrors[i].empty())
                replies->declarationRefused(replies->sink, i, run.declarationErrors[i].data(), run.declarationErrors[i].size());
        const auto tell = [&](int attachment, std::size_t query, const sqlcheck::EngineAnswer& answer) {
            const std::string& text = answer.end == sqlcheck::EngineEnd::Answered ? answer.text : answer.message;
            replies->answered(replies->sink, attachment, query, static_cast<int>(answer.end), answer.null ? 1 : 0, text.data(),
                              text.size(), answer.number ? 1 : 0, answer.number.value_or(0));
        };
        for (std::size_t t = 0; t < run.answers.size(); ++t) {
            for (std::size_t q = 0; q < run.answers[t].size(); ++q)
                for (const sqlcheck::EngineAnswer& answer : run.answers[t][q])
                    tell(static_cast<int>(t), q, answer);
            replies->calls(replies->sink, static_cast<int>(t), run.calls[t]);
        }
        replies->seconds(replies->sink, run.seconds);
        for (const auto& [calls, bytes] : run.heap)
            replies->heap(replies->sink, calls, bytes);
        if (run.ended)
            replies->ended(replies->sink, static_cast<int>(run.ended->end), run.ended->message.data(), run.ended->message.size());
    } catch (const std::exception& error) {
        const std::string why = error.what();
        replies->unusable(replies->sink, why.data(), why.size());
        return 2;
    }
    return 0;
}
