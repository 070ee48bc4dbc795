#include "udr/EngineLoad.h"

#include "sql/Client.h"
#include "sql/EngineProcess.h"
#include "sql/PrivateRoot.h"
#include "sql/ScratchQueries.h"
#include "support/Failure.h"
#include "support/HeapInUse.h"
#include "support/StdFuncs.h"
#include "supervisor/Supervisor.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

namespace udr {
namespace {

using sqlcheck::Attachment;
using sqlcheck::EngineQuery;
using sqlcheck::Statement;
using sqlcheck::Transaction;
using Clock = std::chrono::steady_clock;

// One attachment's queries, each prepared once (again after an error).
class Asker {
public:
    Asker(Attachment& attachment, const std::vector<EngineQuery>& queries) : attachment_(attachment), queries_(queries) {}

    // The answer of query `index` as a word of the protocol.
    std::string ask(std::size_t index)
    {
        const EngineQuery& query = queries_[index];
        try {
            auto found = prepared_.find(query.sql);
            if (found == prepared_.end())
                found = prepared_.emplace(query.sql, std::make_unique<Statement>(attachment_, *transaction_, query.sql)).first;
            return sqlcheck::answerWord(found->second->fetchOne(*transaction_, sqlcheck::paramsOf(query)));
        } catch (const Failure& failure) {
            prepared_.erase(query.sql);
            return sqlcheck::errorWord(sqlcheck::engineWords(failure));
        }
    }
    // What the calls so far kept in the transaction is let go.
    void renew()
    {
        transaction_->commit();
        transaction_ = std::make_unique<Transaction>(attachment_);
    }

private:
    Attachment& attachment_;
    const std::vector<EngineQuery>& queries_;
    std::unique_ptr<Transaction> transaction_ = std::make_unique<Transaction>(attachment_);
    std::map<std::string, std::unique_ptr<Statement>> prepared_;
};

struct Worker {
    std::vector<std::vector<std::string>> distinct; // per query, each different answer's word
    long calls = 0;
    std::string failure;
};

void work(const std::string& database, const std::vector<EngineQuery>& queries, const sqlcheck::EngineLoad& load,
          std::size_t offset, Clock::time_point end, Worker& worker)
{
    try {
        Attachment attachment = Attachment::attach(database);
        Asker asker(attachment, queries);
        worker.distinct.resize(queries.size());
        for (long round = 0;; ++round) {
            for (std::size_t k = 0; k < queries.size(); ++k) {
                const std::size_t q = (k + offset) % queries.size();
                std::string word = asker.ask(q);
                ++worker.calls;
                auto& seen = worker.distinct[q];
                if (std::find(seen.begin(), seen.end(), word) == seen.end())
                    seen.push_back(std::move(word));
            }
            if (round + 1 >= load.rounds && Clock::now() >= end)
                break;
        }
    } catch (const Failure& failure) {
        worker.failure = sqlcheck::engineWords(failure);
    }
}

void concurrently(const std::string& database, const sqlcheck::EngineQuestion& question, const sqlcheck::EngineLoad& load,
                  std::ostream& out)
{
    const auto started = Clock::now();
    const auto end = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(load.seconds));
    std::vector<Worker> workers(static_cast<std::size_t>(load.attachments));
    {
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < workers.size(); ++t)
            threads.emplace_back(work, std::cref(database), std::cref(question.queries), std::cref(load),
                                 t * question.queries.size() / workers.size(), end, std::ref(workers[t]));
    }
    out << "W " << std::chrono::duration<double>(Clock::now() - started).count() << '\n';
    for (std::size_t t = 0; t < workers.size(); ++t) {
        for (std::size_t q = 0; q < workers[t].distinct.size(); ++q)
            for (const std::string& word : workers[t].distinct[q])
                out << "A" << t << " " << q << " " << word << '\n';
        if (!workers[t].failure.empty())
            out << "X" << t << " " << sqlcheck::errorWord(workers[t].failure) << '\n';
        out << "C" << t << " " << workers[t].calls << '\n';
    }
    out.flush();
}

void heapSamples(Attachment& attachment, const sqlcheck::EngineQuestion& question, const sqlcheck::EngineLoad& load,
                 std::ostream& out)
{
    Asker asker(attachment, question.queries);
    long calls = 0;
    const auto pass = [&] {
        for (std::size_t q = 0; q < question.queries.size(); ++q, ++calls)
            (void)asker.ask(q);
    };
    // Whatever a routine sets up once (a buffer, a cache) is set up here.
    pass();
    pass();
    asker.renew();
    out << "H" << calls << " " << heap::inUse() << '\n';
    const auto batchTime = std::chrono::duration<double>(load.seconds / std::max(load.batches, 1));
    for (int b = 0; b < load.batches; ++b) {
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(batchTime);
        do
            pass();
        while (Clock::now() < end);
        asker.renew();
        out << "H" << calls << " " << heap::inUse() << std::endl;
    }
}

int loadInCopy(const sqlcheck::PrivateRoot& root, const sqlcheck::EngineQuestion& question, const sqlcheck::EngineLoad& load,
               std::ostream& out, supervisor::Whereabouts& where)
{
    sqlcheck::silenceStandardOutput();
    root.useInThisProcess();
    Attachment attachment = Attachment::create(root.database());
    bool refused = false;
    for (std::size_t i = 0; i < question.declarations.size(); ++i) {
        try {
            Transaction transaction(attachment);
            sqlcheck::executeImmediate(attachment, transaction, question.declarations[i]);
            transaction.commit();
        } catch (const Failure& failure) {
            out << "D" << i << " " << sqlcheck::errorWord(sqlcheck::engineWords(failure)) << std::endl;
            refused = true;
        }
    }
    if (refused || question.queries.empty())
        return 0;
    out << "S" << std::endl;
    where.markCall(-1, "load");
    if (load.heap)
        heapSamples(attachment, question, load, out);
    else
        concurrently(root.database(), question, load, out);
    where.markCall(-1, nullptr);
    out << "E" << std::endl;
    return 0;
}

void readLines(const std::string& lines, sqlcheck::LoadRun& run, bool& started, bool& finished)
{
    std::istringstream in(lines);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line.substr(1));
        const char kind = line.empty() ? ' ' : line[0];
        if (kind == 'D') {
            std::size_t index = 0;
            std::string word;
            if (words >> index >> word && index < run.declarationErrors.size())
                run.declarationErrors[index] = sqlcheck::answerOfWord(word).message;
        } else if (kind == 'S') {
            started = true;
        } else if (kind == 'E') {
            finished = true;
        } else if (kind == 'W') {
            words >> run.seconds;
        } else if (kind == 'A') {
            std::size_t t = 0, q = 0;
            std::string word;
            if (words >> t >> q >> word && t < run.answers.size() && q < run.answers[t].size())
                run.answers[t][q].push_back(sqlcheck::answerOfWord(word));
        } else if (kind == 'C') {
            std::size_t t = 0;
            long calls = 0;
            if (words >> t >> calls && t < run.calls.size())
                run.calls[t] = calls;
        } else if (kind == 'X') {
            std::size_t t = 0;
            std::string word;
            if (words >> t >> word && !run.ended)
                run.ended = sqlcheck::answerOfWord(word);
        } else if (kind == 'H') {
            long calls = 0;
            long long bytes = 0;
            if (words >> calls >> bytes)
                run.heap.emplace_back(calls, bytes);
        }
    }
}

} // namespace

sqlcheck::LoadRun loadInScratchDatabase(const sqlcheck::EngineQuestion& question, const sqlcheck::EngineLoad& load)
{
    const sqlcheck::PrivateRoot root(stdfuncs::readTempPath(), sqlcheck::installedEngineRoot(), question.udfDirectory,
                                     question.udrModules);
    sqlcheck::LoadRun run;
    run.declarationErrors.resize(question.declarations.size());
    const std::size_t attachments = load.heap ? 1 : static_cast<std::size_t>(std::max(load.attachments, 1));
    run.answers.assign(attachments, std::vector<std::vector<sqlcheck::EngineAnswer>>(question.queries.size()));
    run.calls.assign(attachments, 0);
    sqlcheck::CopyLimits limits;
    // The whole load is one call: its time and a query's on top, and a
    // minute for the least rounds on a busy machine.
    limits.callLimit = load.seconds + 2 * question.queryLimit + 5 + (load.rounds > 0 ? 60 : 0);
    limits.engineDirectory = root.path();
    std::ostringstream out;
    const sqlcheck::CopyOutcome outcome = sqlcheck::runForked(
        [&](std::ostream& copyOut, supervisor::Whereabouts& where) { return loadInCopy(root, question, load, copyOut, where); },
        out, limits);
    bool started = false, finished = false;
    readLines(out.str(), run, started, finished);
    if (!started && outcome.end && std::all_of(run.declarationErrors.begin(), run.declarationErrors.end(),
                                               [](const std::string& e) { return e.empty(); }))
        throw Failure(outcome.end->text);
    if (started && !finished) {
        sqlcheck::EngineAnswer ended;
        ended.end = outcome.end && outcome.end->overLimit ? sqlcheck::EngineEnd::Hung : sqlcheck::EngineEnd::Died;
        ended.message = ended.end == sqlcheck::EngineEnd::Hung
                            ? "the load did not end within " + supervisor::secondsText(limits.callLimit)
                            : (outcome.end ? outcome.end->text : std::string("the database engine process ended"));
        run.ended = ended;
    }
    return run;
}

} // namespace udr
