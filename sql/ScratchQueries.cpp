#include "sql/ScratchQueries.h"

#include "sql/Client.h"
#include "sql/EngineProcess.h"
#include "sql/PrivateRoot.h"
#include "support/Failure.h"
#include "support/StdFuncs.h"
#include "supervisor/Supervisor.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sqlcheck {
namespace {

namespace fs = std::filesystem;

// The name a query's call is marked with on the supervisor's page.
constexpr const char* QueryCall = "query";

// Answers travel from the copy as lines: "D<index> <hex>" for a declaration
// the engine refused, "A<index> N", "A<index> T<hex>", "A<index> F<hex>"
// or "A<index> E<hex>"; "S<index>" before a query is asked.
std::string hex(const std::string& bytes)
{
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += Digits[c >> 4];
        text += Digits[c & 15];
    }
    return text;
}

std::string unhex(const std::string& text)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

} // namespace

void silenceStandardOutput()
{
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (sink >= 0) {
        dup2(sink, STDOUT_FILENO);
        close(sink);
    }
}

std::string engineWords(const Failure& failure)
{
    if (const auto* engine = dynamic_cast<const EngineError*>(&failure))
        return engine->engineMessage();
    return failure.what();
}

std::string answerWord(const Cell& cell)
{
    if (cell.null)
        return "N";
    if (const auto* text = std::get_if<std::string>(&cell.value))
        return "T" + hex(*text);
    if (const auto* whole = std::get_if<int32_t>(&cell.value))
        return "T" + hex(std::to_string(*whole));
    if (const auto* number = std::get_if<double>(&cell.value))
        return "F" + hex(std::string(reinterpret_cast<const char*>(number), sizeof *number));
    return errorWord("the query's column is a timestamp");
}

std::string errorWord(const std::string& message) { return "E" + hex(message); }

std::vector<Param> paramsOf(const EngineQuery& query)
{
    std::vector<Param> parameters;
    for (const QueryValue& value : query.parameters)
        std::visit([&](const auto& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                parameters.emplace_back(std::string_view(v));
            else
                parameters.emplace_back(v);
        }, value);
    return parameters;
}

std::string installedEngineRoot()
{
    const fs::path engineRoot(SQL_ENGINE_ROOT);
    std::error_code error;
    if (!fs::is_regular_file(engineRoot / "plugins" / "libEngine12.so", error))
        throw Failure("the embedded database engine is not installed: install the Debian package firebird3.0-server-core");
    return engineRoot.string();
}

EngineAnswer answerOfWord(const std::string& word)
{
    EngineAnswer answer;
    if (word.empty())
        return answer;
    const char kind = word[0];
    const std::string rest = unhex(word.substr(1));
    answer.end = kind == 'E' ? EngineEnd::Raised : EngineEnd::Answered;
    answer.null = kind == 'N';
    if (kind == 'T') {
        answer.text = rest;
    } else if (kind == 'F' && rest.size() == sizeof(double)) {
        double number;
        std::memcpy(&number, rest.data(), sizeof number);
        answer.number = number;
    } else if (kind == 'E') {
        answer.message = rest;
    }
    return answer;
}

namespace {

std::string answerLine(std::size_t index, const Cell& cell) { return "A" + std::to_string(index) + " " + answerWord(cell); }

int askInCopy(const PrivateRoot& root, const EngineQuestion& question, const std::vector<bool>& leftOut, std::size_t from,
              bool create, std::ostream& out, supervisor::Whereabouts& where)
{
    silenceStandardOutput();
    root.useInThisProcess();
    Attachment attachment = create ? Attachment::create(root.database()) : Attachment::attach(root.database());
    for (std::size_t i = 0; create && i < question.declarations.size(); ++i) {
        try {
            Transaction transaction(attachment);
            executeImmediate(attachment, transaction, question.declarations[i]);
            transaction.commit();
        } catch (const Failure& failure) {
            out << "D" << i << " " << hex(engineWords(failure)) << std::endl;
        }
    }
    for (std::size_t i = from; i < question.queries.size(); ++i) {
        if (leftOut[i])
            continue;
        const EngineQuery& query = question.queries[i];
        out << "S" << i << std::endl;
        std::string line;
        try {
            Transaction transaction(attachment);
            Statement statement(attachment, transaction, query.sql);
            const std::vector<Param> parameters = paramsOf(query);
            where.markCall(-1, QueryCall);
            const Cell cell = statement.fetchOne(transaction, parameters);
            where.markCall(-1, nullptr);
            line = answerLine(i, cell);
        } catch (const Failure& failure) {
            where.markCall(-1, nullptr);
            line = "A" + std::to_string(i) + " " + errorWord(engineWords(failure));
        }
        out << line << std::endl;
    }
    return 0;
}

// A copy's lines read into `answers`; the index of the query under way
// when the copy ended, if any.
struct CopyReading {
    std::optional<std::size_t> underWay;
    std::size_t next = 0;
    std::string otherLine; // the first line of no query: why the copy could not set up
};

CopyReading readCopy(const std::string& lines, std::size_t next, EngineRun& run)
{
    CopyReading reading;
    reading.next = next;
    std::istringstream in(lines);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t space = line.find(' ');
        if (line.starts_with("D") && space != std::string::npos) {
            const std::size_t i = std::stoul(line.substr(1, space - 1));
            if (i < run.declarationErrors.size())
                run.declarationErrors[i] = unhex(line.substr(space + 1));
        } else if (line.starts_with("S")) {
            reading.underWay = std::stoul(line.substr(1));
        } else if (line.starts_with("A") && space != std::string::npos && space + 1 < line.size()) {
            const std::size_t i = std::stoul(line.substr(1, space - 1));
            if (i >= run.answers.size())
                continue;
            run.answers[i] = answerOfWord(line.substr(space + 1));
            reading.next = i + 1;
            reading.underWay.reset();
        } else if (reading.otherLine.empty()) {
            reading.otherLine = line;
        }
    }
    return reading;
}

// The queries after `hung` of the same function, when the question names
// functions: each would only hang again, at the cost of the limit.
void leaveOutAfter(const EngineQuestion& question, std::size_t hung, std::vector<bool>& leftOut, EngineRun& run)
{
    if (question.functions.size() != question.queries.size())
        return;
    for (std::size_t i = hung + 1; i < question.queries.size(); ++i)
        if (question.functions[i] == question.functions[hung] && !leftOut[i]) {
            leftOut[i] = true;
            run.answers[i].message = "left out: an earlier query of the function did not return within "
                                     + supervisor::secondsText(question.queryLimit);
        }
}

// The first query at or after `from` still to ask.
std::size_t firstAsked(const std::vector<bool>& leftOut, std::size_t from)
{
    while (from < leftOut.size() && leftOut[from])
        ++from;
    return from;
}

// The supervisor forwards these to the copy: the user's, not the library's.
bool interrupt(int signal) { return signal == SIGINT || signal == SIGTERM || signal == SIGHUP || signal == SIGQUIT; }

} // namespace

ScratchAnswers answerInScratchDatabase(const EngineQuestion& question)
{
    const PrivateRoot root(stdfuncs::readTempPath(), installedEngineRoot(), question.udfDirectory, question.udrModules);
    ScratchAnswers result;
    EngineRun& run = result.run;
    run.declarationErrors.resize(question.declarations.size());
    run.answers.resize(question.queries.size());
    CopyLimits limits;
    limits.callLimit = question.queryLimit;
    limits.engineDirectory = root.path();
    std::vector<bool> leftOut(question.queries.size(), false);
    std::size_t next = 0;
    bool create = true;
    while ((next = firstAsked(leftOut, next)) < question.queries.size()) {
        std::ostringstream out;
        const CopyOutcome outcome = runForked(
            [&](std::ostream& copyOut, supervisor::Whereabouts& where) {
                return askInCopy(root, question, leftOut, next, create, copyOut, where);
            },
            out, limits);
        create = false;
        const CopyReading reading = readCopy(out.str(), next, run);
        if (!reading.underWay && reading.next == next) {
            // Not one query answered: the engine could not be used.
            throw Failure(!reading.otherLine.empty() ? reading.otherLine
                          : outcome.end              ? outcome.end->text
                                                     : "the database engine stopped before the queries");
        }
        next = reading.next;
        if (!reading.underWay)
            continue;
        EngineAnswer& answer = run.answers.at(*reading.underWay);
        next = *reading.underWay + 1;
        if (outcome.end && outcome.end->overLimit) {
            answer.end = EngineEnd::Hung;
            answer.message = "the query did not return within " + supervisor::secondsText(question.queryLimit);
            leaveOutAfter(question, *reading.underWay, leftOut, run);
        } else {
            answer.end = EngineEnd::Died;
            answer.message = outcome.end ? outcome.end->text : "the database engine process ended";
            if (outcome.end && interrupt(outcome.end->signal)) {
                result.interruptedBy = outcome.end->signal;
                answer = EngineAnswer{};
                break;
            }
        }
    }
    return result;
}

} // namespace sqlcheck
