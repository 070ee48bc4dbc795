#include "sql/DeclaredCalls.h"

#include "sql/Client.h"
#include "sql/EngineProcess.h"
#include "sql/PrivateRoot.h"
#include "support/Failure.h"
#include "support/StdFuncs.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <sstream>

namespace sqlcheck {
namespace {

namespace fs = std::filesystem;

// Answers travel from the copy as lines: "D<index> <hex>" for a declaration
// the engine refused, "A<index> N", "A<index> T<hex>" or
// "A<index> E<hex>"; "S<index>" before a query is asked.
std::string hex(const std::string& bytes)
{
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    // Unsigned, so that c >> 4 stays between 0 and 15; a negative char would index before the
    // table. Two digits per byte also keep line breaks in a text from splitting an answer: "A" and
    // a newline become "410a".
    for (unsigned char c : bytes) {
        text += Digits[c >> 4];
        text += Digits[c & 15];
    }
    return text;
}

// Reverses hex. An empty text gives no bytes, and a single digit left at the end is ignored.
std::string unhex(const std::string& text)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

// Runs inside the copy. A Failure while opening the database is not caught here and leaves the
// function; one from a declaration or a query is written as a line, and the work goes on.
int askInCopy(const PrivateRoot& root, const std::vector<std::string>& declarations, const std::vector<EngineQuery>& queries,
              std::size_t from, bool create, std::ostream& out)
{
    root.useInThisProcess();
    Attachment attachment = create ? Attachment::create(root.database()) : Attachment::attach(root.database());
    for (std::size_t i = 0; create && i < declarations.size(); ++i) {
        try {
            // Each declaration is committed on its own, so a refused one does not undo the others,
            // and later copies find the accepted ones in the database.
            Transaction transaction(attachment);
            executeImmediate(attachment, transaction, declarations[i]);
            transaction.commit();
        } catch (const Failure& failure) {
            out << "D" << i << " " << hex(failure.what()) << std::endl;
        }
    }
    for (std::size_t i = from; i < queries.size(); ++i) {
        // Written and flushed before the engine is touched: if the function ends the process, this
        // line tells the parent which query was under way.
        out << "S" << i << std::endl;
        std::string line = "A" + std::to_string(i) + " ";
        try {
            // The order of these locals matters: the statement is freed first, then the
            // transaction rolled back, so each query starts from a new transaction.
            Transaction transaction(attachment);
            Statement statement(attachment, transaction, queries[i].sql);
            std::vector<Param> parameters;
            // Texts are passed as views into queries, which outlives the fetch.
            for (const QueryValue& value : queries[i].parameters) {
                if (const auto* text = std::get_if<std::string>(&value))
                    parameters.emplace_back(std::string_view(*text));
                else if (const auto* whole = std::get_if<int32_t>(&value))
                    parameters.emplace_back(*whole);
                else
                    parameters.emplace_back(std::get<double>(value));
            }
            const Cell cell = statement.fetchOne(transaction, parameters);
            // A whole number travels as its decimal text, 42 as "T3432". A double travels as its
            // raw bytes, so no digit is lost on the way.
            if (cell.null)
                line += "N";
            else if (const auto* text = std::get_if<std::string>(&cell.value))
                line += "T" + hex(*text);
            else if (const auto* whole = std::get_if<int32_t>(&cell.value))
                line += "T" + hex(std::to_string(*whole));
            else if (const auto* number = std::get_if<double>(&cell.value))
                line += "F" + hex(std::string(reinterpret_cast<const char*>(number), sizeof *number));
            else
                line += "E" + hex("the query's column is a timestamp");
        } catch (const Failure& failure) {
            line += "E" + hex(failure.what());
        }
        out << line << std::endl;
    }
    return 0;
}

} // namespace

EngineRun askEngine(const std::string& udfDirectory, const std::vector<std::string>& declarations,
                    const std::vector<EngineQuery>& queries)
{
    const fs::path engineRoot(SQL_ENGINE_ROOT);
    std::error_code error;
    if (!fs::is_regular_file(engineRoot / "plugins" / "libEngine12.so", error))
        throw Failure("the embedded database engine is not installed: install the Debian package firebird3.0-server-core");
    const PrivateRoot root(stdfuncs::readTempPath(), engineRoot.string(), udfDirectory);
    EngineRun run;
    run.declarationErrors.resize(declarations.size());
    std::vector<EngineAnswer>& answers = run.answers;
    answers.resize(queries.size());
    std::size_t next = 0;
    bool create = true;
    while (next < queries.size()) {
        std::ostringstream out;
        std::string ended;
        const int code = runForked(
            root.path(), [&](std::ostream& copyOut) { return askInCopy(root, declarations, queries, next, create, copyOut); }, out,
            [&](const std::string& how) { ended = how; return how; });
        create = false;
        std::istringstream lines(out.str());
        std::string line;
        constexpr std::size_t None = static_cast<std::size_t>(-1);
        std::size_t underWay = None;
        while (std::getline(lines, line)) {
            if (line.starts_with("D")) {
                const std::size_t space = line.find(' ');
                run.declarationErrors.at(std::stoul(line.substr(1, space - 1))) = unhex(line.substr(space + 1));
            } else if (line.starts_with("S")) {
                underWay = std::stoul(line.substr(1));
            } else if (line.starts_with("A")) {
                const std::size_t space = line.find(' ');
                const std::size_t i = std::stoul(line.substr(1, space - 1));
                EngineAnswer& answer = answers.at(i);
                answer.asked = true;
                const char kind = line[space + 1];
                const std::string rest = unhex(line.substr(space + 2));
                answer.null = kind == 'N';
                if (kind == 'T') {
                    answer.text = rest;
                } else if (kind == 'F' && rest.size() == sizeof(double)) {
                    double number;
                    std::memcpy(&number, rest.data(), sizeof number);
                    answer.number = number;
                } else if (kind == 'E') {
                    answer.error = rest;
                }
                next = i + 1;
                underWay = None;
            } else if (underWay == None && next == 0 && code != 0) {
                // The copy could not set up: the engine's message.
                throw Failure(line);
            }
        }
        if (underWay != None) {
            EngineAnswer& answer = answers.at(underWay);
            answer.asked = true;
            answer.error = ended.empty() ? "the engine's process ended" : ended;
            next = underWay + 1;
        } else if (next < queries.size()) {
            throw Failure(ended.empty() ? "the database engine stopped before the queries" : ended);
        }
    }
    return run;
}

} // namespace sqlcheck
