#include "thorough/ReportWire.h"

#include <cstdint>
#include <cstring>

namespace thorough {
namespace {

// Fields as length-prefixed byte strings; numbers as their bytes.
class Writer {
public:
    void text(std::string_view field)
    {
        number(static_cast<uint64_t>(field.size()));
        out_.append(field);
    }
    template <class T>
    void number(T value)
    {
        out_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void optionalText(const std::optional<std::string>& field)
    {
        number(static_cast<uint8_t>(field ? 1 : 0));
        if (field)
            text(*field);
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}

    template <class T>
    bool number(T& value)
    {
        if (in_.size() < sizeof value)
            return false;
        std::memcpy(&value, in_.data(), sizeof value);
        in_.remove_prefix(sizeof value);
        return true;
    }
    bool text(std::string& field)
    {
        uint64_t size = 0;
        if (!number(size) || size > in_.size())
            return false;
        field.assign(in_.substr(0, size));
        in_.remove_prefix(size);
        return true;
    }
    bool optionalText(std::optional<std::string>& field)
    {
        uint8_t present = 0;
        if (!number(present))
            return false;
        if (present == 0) {
            field.reset();
            return true;
        }
        field.emplace();
        return text(*field);
    }
    bool atEnd() const { return in_.empty(); }

private:
    std::string_view in_;
};

} // namespace

std::string encodeReport(const bindings::Signature& signature, const RoutineReport& report)
{
    Writer out;
    out.text(report.name);
    out.number(report.cases);
    out.optionalText(report.fault);
    out.optionalText(report.reproduce);
    for (const std::vector<std::string>* list : {&report.warnings, &report.implicated, &report.notes, &report.marks}) {
        out.number(static_cast<uint64_t>(list->size()));
        for (const std::string& line : *list)
            out.text(line);
    }
    out.number(report.seconds);
    // No library writes to a lane's channel: the empty key does.
    out.text(report.parts.empty() ? std::string() : encodeOutcomes(signature, report.parts, {}));
    return out.take();
}

std::optional<RoutineReport> decodeReport(const bindings::Signature& signature, std::string_view bytes)
{
    Reader in(bytes);
    RoutineReport report;
    if (!in.text(report.name) || !in.number(report.cases) || !in.optionalText(report.fault)
        || !in.optionalText(report.reproduce))
        return std::nullopt;
    for (std::vector<std::string>* list : {&report.warnings, &report.implicated, &report.notes, &report.marks}) {
        uint64_t lines = 0;
        if (!in.number(lines))
            return std::nullopt;
        for (uint64_t i = 0; i < lines; ++i)
            if (!in.text(list->emplace_back()))
                return std::nullopt;
    }
    std::string parts;
    if (!in.number(report.seconds) || !in.text(parts) || !in.atEnd())
        return std::nullopt;
    if (!parts.empty()) {
        std::optional<std::vector<NamedOutcome>> decoded = decodeOutcomes(signature, parts, {}).outcomes;
        if (!decoded)
            return std::nullopt;
        report.parts = std::move(*decoded);
    }
    return report;
}

} // namespace thorough
