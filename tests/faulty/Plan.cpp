#include "tests/faulty/Plan.h"

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <limits>
#include <utility>
#include <vector>

namespace faulty {

std::optional<Id> idOf(std::string_view name)
{
    for (std::size_t i = 0; i < RoutineCount; ++i)
        if (name == Names[i])
            return static_cast<Id>(i);
    return std::nullopt;
}


namespace {

// Splits at unescaped `separator`, keeping escapes for the value parser.
std::vector<std::string> splitItems(std::string_view plan)
{
    std::vector<std::string> items(1);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (plan[i] == '\\' && i + 1 < plan.size()) {
            items.back() += plan.substr(i, 2);
            ++i;
        } else if (plan[i] == ';') {
            items.emplace_back();
        } else {
            items.back() += plan[i];
        }
    }
    return items;
}

std::string unescape(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (s[++i]) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        default: out += s[i]; break;
        }
    }
    return out;
}

bool parseInteger(std::string_view s, int64_t& value)
{
    if (s.empty())
        return false;
    const std::string copy(s);
    char* end = nullptr;
    value = std::strtoll(copy.c_str(), &end, 10);
    return *end == '\0';
}

bool parseDouble(std::string_view s, double& value)
{
    if (s.empty())
        return false;
    const std::string copy(s);
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    return *end == '\0';
}

} // namespace

bool parseIscDate(std::string_view s, ISC_QUAD& date)
{
    unsigned m = 0, d = 0;
    int y = 0;
    char tail = 0;
    const std::string copy(s);
    if (std::sscanf(copy.c_str(), "%u/%u/%d%c", &m, &d, &y, &tail) != 3)
        return false;
    using namespace std::chrono;
    const year_month_day ymd{year{y}, month{m}, day{d}};
    if (!ymd.ok())
        return false;
    date.date = static_cast<int32_t>((sys_days{ymd} - sys_days{year{1858} / November / 17}).count());
    date.time = 0;
    return true;
}


namespace {

// A load action: "static", "crossed", "leak:B", "slow:US", "locked" or "quadratic".
bool parseLoad(std::string_view action, Load& load)
{
    int64_t amount = 0;
    if (action == "static") load = {Burden::Static, 0};
    else if (action == "crossed") load = {Burden::Crossed, 0};
    else if (action == "locked") load = {Burden::Locked, 0};
    else if (action == "coldtable") load = {Burden::ColdTable, 0};
    else if (action == "quadratic") load = {Burden::Quadratic, 0};
    else if (action == "byaddress") load = {Burden::ByAddress, 0};
    else if (action == "overrun") load = {Burden::Overrun, 24};
    else if (action.starts_with("overrun:") && parseInteger(action.substr(8), amount) && amount > 0 && amount <= 4096)
        load = {Burden::Overrun, static_cast<uint64_t>(amount)};
    else if (action.starts_with("leak:") && parseInteger(action.substr(5), amount) && amount > 0)
        load = {Burden::Leak, static_cast<uint64_t>(amount)};
    else if (action.starts_with("slow:") && parseInteger(action.substr(5), amount) && amount > 0)
        load = {Burden::Slow, static_cast<uint64_t>(amount)};
    else
        return false;
    return true;
}

enum class ResultKind { Integer, Number, Text, Date };

constexpr std::array<ResultKind, RoutineCount> ResultKinds = {
#define TARNWELL_ROUTINE(result, name, params, args)                                  \
    isText<result>                       ? ResultKind::Text                           \
    : isDate<result>                     ? ResultKind::Date                           \
    : std::is_same_v<result, double>     ? ResultKind::Number                         \
                                         : ResultKind::Integer,
#include "bindings/TarnwellRoutines.def"
};

bool parseValue(Kind kind, std::string_view value, Fault& fault)
{
    int64_t integer = 0;
    fault.kind = kind;
    switch (kind) {
    case Kind::Int:
        if (!parseInteger(value, integer) || integer < std::numeric_limits<int32_t>::min()
            || integer > std::numeric_limits<int32_t>::max())
            return false;
        fault.integer = static_cast<int32_t>(integer);
        return true;
    case Kind::Double: return parseDouble(value, fault.number);
    case Kind::Text: fault.text = unescape(value); return true;
    case Kind::Overlong:
        if (!parseInteger(value, integer) || integer < 0 || integer > (1 << 24))
            return false;
        fault.integer = static_cast<int32_t>(integer);
        return true;
    case Kind::Date: return parseIscDate(value, fault.date);
    case Kind::Delay:
        if (!parseInteger(value, integer) || integer < 0)
            return false;
        fault.milliseconds = integer;
        return true;
    default: return false;
    }
}

bool parseEndAction(std::string_view action, Fault& fault)
{
    static constexpr std::pair<std::string_view, EndKind> Words[] = {
        {"abort", EndKind::Abort}, {"threadexit", EndKind::ThreadExit}, {"closestdout", EndKind::CloseStdout},
        {"resethandlers", EndKind::ResetHandlers}, {"cliff", EndKind::Cliff}, {"forge", EndKind::Forge},
    };
    for (const auto& [word, end] : Words)
        if (action == word) {
            fault.end = end;
            return true;
        }
    int64_t code = 0;
    if (action.starts_with("exit:") && parseInteger(action.substr(5), code) && code >= 0 && code <= 255) {
        fault.end = EndKind::Exit;
        fault.exitCode = static_cast<int>(code);
        return true;
    }
    return false;
}

// Parses "action[@N]" for routine `id`.
bool parseAction(Id id, std::string_view action, Fault& fault, std::string& why)
{
    // A trailing unescaped "@digits" picks the first faulty call.
    if (const auto at = action.rfind('@'); at != std::string_view::npos && (at == 0 || action[at - 1] != '\\')) {
        int64_t from = 0;
        if (parseInteger(action.substr(at + 1), from) && from >= 1) {
            fault.fromCall = static_cast<uint64_t>(from);
            action = action.substr(0, at);
        }
    }
    static constexpr std::pair<std::string_view, Kind> Keywords[] = {
        {"wrong", Kind::Wrong}, {"null", Kind::Null},   {"nan", Kind::Nan},   {"time", Kind::Time},
        {"segv", Kind::Segv},   {"bus", Kind::Bus},     {"fpe", Kind::Fpe},   {"ill", Kind::Ill},
        {"overflow", Kind::Overflow}, {"hang", Kind::Hang}, {"wild", Kind::Wild}, {"throw", Kind::Throw},
    };
    for (const auto& [word, kind] : Keywords)
        if (action == word) {
            fault.kind = kind;
            return true;
        }
    if (parseEndAction(action, fault))
        return true;
    static constexpr std::pair<std::string_view, Setting> Settings[] = {
        {"localenumber", Setting::LocaleNumber}, {"ctype", Setting::Ctype}, {"localday", Setting::LocalDay},
        {"cachedtmp", Setting::CachedTmp}, {"truncating", Setting::Truncating}, {"clock", Setting::Clock},
        {"clockcount", Setting::ClockCount}, {"processid", Setting::ProcessId},
    };
    for (const auto& [word, setting] : Settings)
        if (action == word) {
            fault.setting = setting;
            return true;
        }
    static constexpr std::pair<std::string_view, Kind> Prefixed[] = {
        {"int:", Kind::Int}, {"double:", Kind::Double}, {"text:", Kind::Text},
        {"overlong:", Kind::Overlong}, {"date:", Kind::Date}, {"delay:", Kind::Delay},
    };
    for (const auto& [prefix, kind] : Prefixed)
        if (action.starts_with(prefix)) {
            if (parseValue(kind, action.substr(prefix.size()), fault))
                return true;
            why = "bad value in \"" + std::string(action) + "\"";
            return false;
        }
    if (parseLoad(action, fault.load)) {
        fault.kind = Kind::None;
        return true;
    }
    // A bare value of the routine's own result kind.
    static constexpr Kind BareKinds[] = {Kind::Int, Kind::Double, Kind::Text, Kind::Date};
    if (parseValue(BareKinds[static_cast<int>(ResultKinds[static_cast<std::size_t>(id)])], action, fault))
        return true;
    why = "unknown action \"" + std::string(action) + "\"";
    return false;
}

// Splits "action[@N]?[!]COND" into the action and the condition.
bool parseCondition(std::string_view& action, Condition& when, std::string& why)
{
    std::size_t mark = std::string_view::npos;
    for (std::size_t i = 0; i < action.size(); ++i) {
        if (action[i] == '\\')
            ++i;
        else if (action[i] == '?')
            mark = i;
    }
    if (mark == std::string_view::npos)
        return true;
    std::string_view test = action.substr(mark + 1);
    action = action.substr(0, mark);
    if (test.starts_with('!')) {
        when.negated = true;
        test.remove_prefix(1);
    }
    static constexpr std::pair<std::string_view, Test> Plain[] = {
        {"monthend", Test::MonthEnd}, {"leapday", Test::LeapDay}, {"negative", Test::Negative}, {"zero", Test::Zero}};
    for (const auto& [word, kind] : Plain)
        if (test == word) {
            when.test = kind;
            return true;
        }
    static constexpr std::pair<std::string_view, Test> Valued[] = {
        {"before:", Test::Before}, {"int:", Test::Integer}, {"long:", Test::Longer}, {"text:", Test::Text}, {"has:", Test::Has},
        {"tz:", Test::Zone}};
    for (const auto& [prefix, kind] : Valued) {
        if (!test.starts_with(prefix))
            continue;
        when.test = kind;
        const std::string_view value = test.substr(prefix.size());
        if (kind == Test::Text || kind == Test::Has || kind == Test::Zone) {
            when.text = unescape(value);
            return true;
        }
        if (parseInteger(value, when.number))
            return true;
        why = "bad number in condition \"" + std::string(test) + "\"";
        return false;
    }
    why = "unknown condition \"" + std::string(test) + "\"";
    return false;
}

// "canned", "overread", "pastvalue", "zeroafter", "pastdeclared" and
// "scribble", with an optional "@N".
bool parseExtra(std::string_view action, InputFault& input, Fault& fault)
{
    const std::size_t at = action.rfind('@');
    int64_t from = 1;
    if (at != std::string_view::npos && (!parseInteger(action.substr(at + 1), from) || from < 1))
        return false;
    const std::string_view word = action.substr(0, at);
    if (word == "canned")
        input.extra = Extra::Canned;
    else if (word == "overread")
        input.extra = Extra::Overread;
    else if (word == "pastvalue")
        input.extra = Extra::PastValue;
    else if (word == "zeroafter")
        input.extra = Extra::ZeroAfter;
    else if (word == "pastdeclared")
        input.extra = Extra::PastDeclared;
    else if (word == "scribble")
        input.extra = Extra::Scribble;
    else if (word == "scribbleafter")
        input.extra = Extra::ScribbleAfter;
    else if (word == "sticky")
        input.extra = Extra::Sticky;
    else
        return false;
    fault = Fault{};
    fault.fromCall = static_cast<uint64_t>(from);
    return true;
}

} // namespace

bool parsePlan(std::string_view plan, Config& config, std::string& why)
{
    for (const std::string& item : splitItems(plan)) {
        if (item.empty())
            continue;
        if (item == "shared") {
            config.sharedBuffer = true;
            continue;
        }
        const auto eq = item.find('=');
        if (eq == std::string::npos) {
            why = "no \"=\" in \"" + item + "\"";
            return false;
        }
        const std::string_view target = std::string_view(item).substr(0, eq);
        std::string_view action = std::string_view(item).substr(eq + 1);
        InputFault input;
        if (!parseCondition(action, input.when, why))
            return false;
        const auto parseFor = [&](Id id) {
            const std::size_t i = static_cast<std::size_t>(id);
            config.inputFaults[i] = input;
            if (parseExtra(action, config.inputFaults[i], config.faults[i]))
                return true;
            return parseAction(id, action, config.faults[i] = Fault{}, why);
        };
        if (target == "*") {
            for (std::size_t i = 0; i < RoutineCount; ++i)
                if (!parseFor(static_cast<Id>(i)))
                    return false;
            continue;
        }
        const auto id = idOf(target);
        if (!id) {
            why = "unknown routine \"" + std::string(target) + "\"";
            return false;
        }
        if (!parseFor(*id))
            return false;
    }
    return true;
}

bool planReads(std::string_view plan, std::string& why)
{
    Config config;
    return parsePlan(plan, config, why);
}

} // namespace faulty
