#include "udr/Against.h"

#include "bindings/FaultGuard.h"
#include "declarations/EngineQueries.h"
#include "declarations/Library.h"
#include "declarations/Subjects.h"
#include "sql/Module.h"
#include "supervisor/Supervisor.h"
#include "thorough/Shrink.h"
#include "thorough/ValueText.h"
#include "udr/Findings.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace udr {
namespace {

using declarations::Declaration;
using thorough::Input;

// The alternative of bindings::Value a parameter's values take.
std::size_t alternative(bindings::Type type)
{
    switch (type) {
#define TARNWELL_TYPE(name, sql, storage, ffi, descriptor, alt, kind)                                                   \
    case bindings::Type::name: return bindings::Value(alt{}).index();
#include "bindings/Types.def"
    }
    return 0;
}

// The UDF's input for the UDR's: a place for what RETURNS PARAMETER names.
Input udfInput(const Declaration& udf, const Input& input)
{
    Input out;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (udf.returnsParameter == static_cast<int>(i + 1))
            out.emplace_back(std::monostate{});
        out.push_back(input[i]);
    }
    if (udf.returnsParameter == static_cast<int>(input.size() + 1))
        out.emplace_back(std::monostate{});
    return out;
}

// Whether the UDF can be given the input as the UDR is: no NULL where the
// UDF's declaration lets none arrive, no text longer than it declares.
bool givable(const Declaration& udf, const Input& input)
{
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (udf.returnsParameter == static_cast<int>(i + 1))
            continue;
        const bindings::Parameter& p = udf.signature.parameters[i];
        if (std::holds_alternative<std::monostate>(input[i])
            && !(udf.arguments[i].nullAllowed || p.passing == bindings::Passing::Descriptor))
            return false;
        if (const auto* text = std::get_if<std::string>(&input[i]); text && p.length > 0 && text->size() > static_cast<std::size_t>(p.length))
            return false;
    }
    return true;
}

struct Direct {
    bool answered = false;
    bool null = false;
    std::string text; // engineText of the answer, or what went wrong
};

std::string hex(const std::string& bytes)
{
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes)
        text += std::string{Digits[c >> 4], Digits[c & 15]};
    return text;
}

std::string unhex(const std::string& text)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

// The UDF called directly on each input, in a supervised child: a fault or
// a hang costs the calls from it on, which are told so.
std::vector<Direct> callDirectly(const Port& port, const std::vector<Input>& inputs, double timeout)
{
    supervisor::Supervision how;
    how.command = "udr --against";
    how.callLimit = timeout;
    std::ostringstream lines;
    const supervisor::Outcome outcome = supervisor::runSupervised(
        how,
        [&](std::ostream& out, supervisor::Whereabouts& where) {
            const declarations::DeclaredSubjects subjects({port.udf}, port.library, "");
            if (subjects.all().empty()) {
                out << "X " << hex(subjects.uncalled().empty() ? "not bound" : subjects.uncalled().front().why) << '\n';
                return 0;
            }
            bindings::prepareFaultGuard();
            const thorough::Callee callee = subjects.all().front().libraryCallee();
            const auto frame = callee.frame(false);
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                const Input input = udfInput(*port.udf, inputs[i]);
                out << "S" << i << std::endl;
                where.markCall(-1, port.udf->signature.name.c_str());
                try {
                    frame->place(input);
                    const bindings::Value answer = frame->call();
                    where.markCall(-1, nullptr);
                    const bool null = std::holds_alternative<std::monostate>(answer);
                    out << "A" << i << " " << (null ? "N" : "T" + hex(declarations::engineText(*port.udf, answer))) << '\n';
                } catch (const Failure& failure) {
                    where.markCall(-1, nullptr);
                    out << "A" << i << " F" << hex(failure.what()) << '\n';
                }
            }
            return 0;
        },
        lines);
    std::vector<Direct> direct(inputs.size(), Direct{false, false, "not called: an earlier call ended the process"});
    std::istringstream in(lines.str());
    std::string line;
    constexpr std::size_t None = static_cast<std::size_t>(-1);
    std::size_t underWay = None;
    while (std::getline(in, line)) {
        if (line.starts_with("X ")) {
            for (Direct& d : direct)
                d.text = "the UDF cannot be bound: " + unhex(line.substr(2));
        } else if (line.starts_with("S")) {
            underWay = std::stoul(line.substr(1));
        } else if (line.starts_with("A")) {
            const std::size_t space = line.find(' ');
            const std::size_t i = std::stoul(line.substr(1, space - 1));
            if (i >= direct.size() || space + 1 >= line.size())
                continue;
            const char kind = line[space + 1];
            direct[i] = kind == 'N' ? Direct{true, true, ""}
                        : kind == 'T' ? Direct{true, false, unhex(line.substr(space + 2))}
                                      : Direct{false, false, "faulted: " + unhex(line.substr(space + 2))};
            underWay = None;
        }
    }
    if (underWay < direct.size())
        direct[underWay].text = outcome.line.empty() ? "ended the process" : outcome.line;
    return direct;
}

// The UDF through the engine: declared from its module's full path, in a
// root that lets the engine load UDFs from that directory alone.
std::vector<std::optional<sqlcheck::EngineAnswer>> throughEngine(const Port& port, const EngineCalls& engine,
                                                                 const std::vector<Input>& inputs)
{
    Declaration udf = *port.udf;
    std::error_code error;
    const std::filesystem::path module = std::filesystem::absolute(declarations::modulePath(port.library, udf.moduleName), error);
    udf.moduleName = sqlcheck::engineLibraryPath(module.string());
    sqlcheck::EngineQuestion question;
    question.udfDirectory = std::filesystem::path(udf.moduleName).parent_path().string();
    question.declarations = {declarations::declarationSql(udf)};
    std::vector<std::optional<std::size_t>> asked(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (auto query = declarations::engineQuery(udf, udfInput(udf, inputs[i]))) {
            asked[i] = question.queries.size();
            question.queries.push_back(std::move(*query));
        }
    std::vector<std::optional<sqlcheck::EngineAnswer>> answers(inputs.size());
    if (question.queries.empty())
        return answers;
    const sqlcheck::EngineRun run = engine.ask(std::move(question));
    if (!run.declarationErrors.empty() && !run.declarationErrors.front().empty())
        throw Failure("the engine refuses the UDF's declaration: " + run.declarationErrors.front());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (asked[i])
            answers[i] = run.answers[*asked[i]];
    return answers;
}

std::optional<double> numberOf(const sqlcheck::EngineAnswer& a)
{
    if (a.number)
        return a.number;
    char* end = nullptr;
    const double value = std::strtod(a.text.c_str(), &end);
    if (a.text.empty() || end != a.text.c_str() + a.text.size())
        return std::nullopt;
    return value;
}

// Two answers of the engine, of functions whose result types may differ
// (a CSTRING and a VARCHAR, a NUMERIC and a DOUBLE): the same text, or the
// same number; both errors agree.
bool agree(const sqlcheck::EngineAnswer& a, const sqlcheck::EngineAnswer& b)
{
    if (a.end != b.end)
        return false;
    if (a.end != sqlcheck::EngineEnd::Answered)
        return a.end == sqlcheck::EngineEnd::Raised;
    if (a.null || b.null)
        return a.null == b.null;
    if (!a.number && !b.number && a.text == b.text)
        return true;
    const auto x = numberOf(a), y = numberOf(b);
    return x && y && (*x == *y || (std::isnan(*x) && std::isnan(*y)));
}

std::string said(const sqlcheck::EngineAnswer& a)
{
    switch (a.end) {
    case sqlcheck::EngineEnd::Answered: return answerText(a);
    case sqlcheck::EngineEnd::Raised: return "an error (" + a.message + ")";
    case sqlcheck::EngineEnd::Died: return "the engine's death (" + a.message + ")";
    case sqlcheck::EngineEnd::Hung: return "a hang (" + a.message + ")";
    case sqlcheck::EngineEnd::NotAsked: break;
    }
    return "nothing";
}

std::string saidDirectly(const Direct& d)
{
    if (!d.answered)
        return d.text;
    return d.null ? "NULL" : thorough::sqlText(bindings::Value(d.text), bindings::Type::VarChar);
}

// The first input on which the three disagree, as a finding.
std::optional<PortFinding> firstDisagreement(const Routine& routine, const EngineCalls& engine, const Port& port,
                                             const std::vector<Input>& inputs,
                                             const std::vector<sqlcheck::EngineAnswer>& udrAnswers, double timeout)
{
    const std::vector<Direct> direct = callDirectly(port, inputs, timeout);
    const auto udfEngine = throughEngine(port, engine, inputs);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!udfEngine[i])
            continue;
        const sqlcheck::EngineAnswer& udr = udrAnswers[i];
        const bool directAgrees = direct[i].answered
                                  && declarations::engineAgrees(*port.udf, direct[i].text, direct[i].null, udr);
        if (agree(udr, *udfEngine[i]) && directAgrees)
            continue;
        return PortFinding{inputs[i], callOf(*routine.declaration, inputs[i]) + ": the UDR gives " + said(udr) + "; the UDF gives "
                                          + saidDirectly(direct[i]) + " called directly and " + said(*udfEngine[i])
                                          + " through the engine"};
    }
    return std::nullopt;
}

} // namespace

std::string notComparable(const Declaration& udr, const Declaration& udf)
{
    const std::size_t udfArguments = udf.signature.parameters.size() - (udf.returnsParameter > 0 ? 1 : 0);
    if (udfArguments != udr.signature.parameters.size())
        return "the UDR takes " + std::to_string(udr.signature.parameters.size()) + " arguments, the UDF "
               + std::to_string(udfArguments);
    for (std::size_t i = 0, r = 0; i < udf.signature.parameters.size(); ++i) {
        if (udf.returnsParameter == static_cast<int>(i + 1))
            continue;
        const bindings::Parameter& u = udf.signature.parameters[i];
        const bindings::Parameter& p = udr.signature.parameters[r++];
        if (alternative(u.type) != alternative(p.type) || udf.arguments[i].scale != udr.arguments[r - 1].scale)
            return "argument " + std::to_string(r) + " is " + declarations::typeText(p, udr.arguments[r - 1]) + " in the UDR and "
                   + declarations::typeText(u, udf.arguments[i]) + " in the UDF";
    }
    if (!udf.unsupported.empty())
        return "the UDF cannot be called: " + udf.unsupported;
    return {};
}

std::optional<PortFinding> disagreement(const Routine& routine, const EngineCalls& engine, const Port& port, const Input& input,
                                        const sqlcheck::EngineAnswer& udrAnswer, double timeout)
{
    return firstDisagreement(routine, engine, port, {input}, {udrAnswer}, timeout);
}

std::optional<PortFinding> checkPort(const Routine& routine, const EngineCalls& engine, const Port& port,
                                     const std::vector<Answered>& answered, double timeout)
{
    std::vector<Input> inputs;
    std::vector<sqlcheck::EngineAnswer> udrAnswers;
    for (const Answered& a : answered)
        if (givable(*port.udf, udfInput(*port.udf, a.first))) {
            inputs.push_back(a.first);
            udrAnswers.push_back(a.second);
        }
    std::optional<PortFinding> finding = firstDisagreement(routine, engine, port, inputs, udrAnswers, timeout);
    if (!finding)
        return std::nullopt;
    const auto firstFailing = [&](const std::vector<Input>& candidates) -> std::optional<std::size_t> {
        std::vector<Input> givableOnes;
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (givable(*port.udf, udfInput(*port.udf, candidates[i]))) {
                givableOnes.push_back(candidates[i]);
                at.push_back(i);
            }
        if (givableOnes.empty())
            return std::nullopt;
        const auto twice = engine.callTwice(routine, givableOnes);
        std::vector<Input> asked;
        std::vector<sqlcheck::EngineAnswer> answers;
        std::vector<std::size_t> askedAt;
        for (std::size_t i = 0; i < givableOnes.size(); ++i)
            if (twice[i] && twice[i]->first.end == sqlcheck::EngineEnd::Answered) {
                asked.push_back(givableOnes[i]);
                answers.push_back(twice[i]->first);
                askedAt.push_back(at[i]);
            }
        if (asked.empty())
            return std::nullopt;
        if (auto again = firstDisagreement(routine, engine, port, asked, answers, timeout)) {
            finding = again;
            for (std::size_t i = 0; i < asked.size(); ++i)
                if (thorough::sameInput(asked[i], again->input))
                    return askedAt[i];
        }
        return std::nullopt;
    };
    thorough::shrinkInSteps(finding->input, firstFailing, thorough::Clock::now() + std::chrono::seconds(15), 300);
    return finding;
}

} // namespace udr
