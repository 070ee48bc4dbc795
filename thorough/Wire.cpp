#include "thorough/Wire.h"

#include "support/Failure.h"
#include "thorough/ValueText.h"

#include <charconv>
#include <cstdint>
#include <random>
#include <cstring>

namespace thorough {
namespace {

constexpr std::string_view Start = "\n\x1e" "thorough-record\x1f";
// The literal is split because a hex escape takes in every hex digit after it: written in one
// piece, the "e" of "end" would become part of the escape.
constexpr std::string_view End = "\x1e" "end\x1f\n";

std::string hexOf(const unsigned char* bytes, std::size_t size)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += Hex[bytes[i] >> 4];
        text += Hex[bytes[i] & 15];
    }
    return text;
}

// Where a record under `key` begins.
std::string startOf(const RecordKey& key) { return std::string(Start) + key.text + "\x1f"; }

// 64-bit FNV-1a of the key and the body, as 16 hexadecimal digits: no
// secret, but no accident writes the right one.
std::string checksumOf(const RecordKey& key, std::string_view body)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    const auto mix = [&](std::string_view bytes) {
        for (const char c : bytes) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ull;
        }
    };
    mix(key.text);
    mix(std::string_view("\0", 1));
    mix(body);
    unsigned char bytes[8];
    for (int i = 7; i >= 0; --i, hash >>= 8)
        bytes[i] = static_cast<unsigned char>(hash & 0xff);
    return hexOf(bytes, sizeof bytes);
}

// Netstrings: "5:hello".
void put(std::string& out, std::string_view field)
{
    // The length is in bytes and comes first, so a field may hold colons, newlines or further
    // fields without any escaping. An empty field is "0:".
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

void putNumber(std::string& out, double value)
{
    char buffer[64];
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // which need far less than 64 characters.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    put(out, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // From "5:hello3:abc" this reads length 5, finds the colon at index 1, returns the five bytes
    // from index 2 and leaves "3:abc". On malformed input it returns none and leaves the text as
    // it was.
    std::optional<std::string_view> field()
    {
        std::size_t length = 0;
        const auto [stop, error] = std::from_chars(text_.data(), text_.data() + text_.size(), length);
        // The end test must come before the look at *stop, since a text made of digits alone
        // leaves stop one past its last byte.
        if (error != std::errc{} || stop == text_.data() + text_.size() || *stop != ':')
            return std::nullopt;
        const std::size_t at = static_cast<std::size_t>(stop - text_.data()) + 1;
        // Comparing with what is left, instead of adding at and length, keeps a huge length from
        // overflowing. The subtraction cannot wrap, because the colon just found lies inside the
        // text.
        if (text_.size() - at < length)
            return std::nullopt;
        const std::string_view value = text_.substr(at, length);
        text_.remove_prefix(at + length);
        return value;
    }

    template <class T>
    std::optional<T> number()
    {
        const auto text = field();
        if (!text)
            return std::nullopt;
        T value{};
        const auto [stop, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        // The number must fill its field: "12x" is refused instead of being read as 12.
        if (error != std::errc{} || stop != text->data() + text->size())
            return std::nullopt;
        return value;
    }

    bool atEnd() const { return text_.empty(); }
    std::string_view rest() const { return text_; }

private:
    std::string_view text_;
};

} // namespace

std::string encodeInput(const bindings::Signature& signature, const Input& input)
{
    std::string out;
    for (std::size_t i = 0; i < input.size() && i < signature.parameters.size(); ++i) {
        // Each value takes two fields, a kind and a word. A null followed by the whole number 3
        // gives "1:n0:1:v1:3", while an empty text gives "1:v0:", so the kind is what tells it
        // from null.
        const bool null = std::holds_alternative<std::monostate>(input[i]);
        put(out, null ? "n" : "v");
        put(out, null ? "" : argumentWord(input[i], signature.parameters[i].type));
    }
    return out;
}

std::optional<Input> decodeInput(const bindings::Signature& signature, std::string_view text)
{
    Reader reader(text);
    Input input;
    for (const bindings::Parameter& parameter : signature.parameters) {
        const auto kind = reader.field();
        const auto word = reader.field();
        if (!kind || !word)
            return std::nullopt;
        if (*kind == "n") {
            input.emplace_back(std::monostate{});
            continue;
        }
        try {
            // parseArgument throws on a word that does not suit the parameter's type; here that
            // only means the text is not an input of this signature.
            input.push_back(parseArgument(std::string(*word), parameter.type));
        } catch (const Failure&) {
            return std::nullopt;
        }
    }
    // Fields left over mean the text holds more values than the signature has parameters.
    if (!reader.atEnd())
        return std::nullopt;
    return input;
}

namespace {

// A result travels as the one argument of a signature that takes it.
bindings::Signature resultOnly(const bindings::Signature& signature)
{
    bindings::Signature only;
    only.parameters = {signature.result};
    return only;
}

} // namespace

RecordKey RecordKey::fresh()
{
    unsigned char bytes[16]{};
    std::random_device device;
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(device());
    return RecordKey{hexOf(bytes, sizeof bytes)};
}

std::string encodeOutcomes(const bindings::Signature& signature, const std::vector<NamedOutcome>& outcomes,
                           const RecordKey& key)
{
    std::string body;
    put(body, std::to_string(outcomes.size()));
    for (const NamedOutcome& named : outcomes) {
        const PartOutcome& outcome = named.outcome;
        put(body, named.part);
        put(body, std::to_string(outcome.cases));
        put(body, outcome.fault ? "1" : "0");
        if (outcome.fault) {
            put(body, outcome.fault->message);
            put(body, outcome.fault->input ? "1" : "0");
            if (outcome.fault->input)
                put(body, encodeInput(signature, *outcome.fault->input));
            put(body, std::to_string(outcome.fault->routines.size()));
            for (const std::string& routine : outcome.fault->routines)
                put(body, routine);
            put(body, std::to_string(static_cast<int>(outcome.fault->claim)));
            put(body, outcome.fault->answer ? "1" : "0");
            if (outcome.fault->answer)
                put(body, encodeInput(resultOnly(signature), {*outcome.fault->answer}));
            const std::optional<Environment>& environment = outcome.fault->environment;
            put(body, environment ? "1" : "0");
            if (environment) {
                put(body, environment->timeZone);
                put(body, environment->locale);
            }
            put(body, outcome.fault->at ? std::to_string(*outcome.fault->at) : std::string());
        }
        put(body, std::to_string(outcome.warnings.size()));
        for (const std::string& warning : outcome.warnings)
            put(body, warning);
        put(body, encodeFields(outcome.marks));
        put(body, std::to_string(outcome.figures.size()));
        for (const auto& [name, value] : outcome.figures) {
            put(body, name);
            putNumber(body, value);
        }
    }
    std::string record = startOf(key);
    put(record, body);
    put(record, checksumOf(key, body));
    record += End;
    return record;
}

namespace {

// The outcomes a record's body holds; none when it does not read.
std::optional<std::vector<NamedOutcome>> outcomesOf(const bindings::Signature& signature, std::string_view body)
{
    Reader reader(body);
    const auto count = reader.number<std::size_t>();
    if (!count)
        return std::nullopt;
    std::vector<NamedOutcome> outcomes;
    for (std::size_t n = 0; n < *count; ++n) {
        NamedOutcome named;
        const auto part = reader.field();
        const auto cases = reader.number<uint64_t>();
        const auto faulty = reader.field();
        if (!part || !cases || !faulty)
            return std::nullopt;
        named.part = *part;
        named.outcome.cases = *cases;
        if (*faulty == "1") {
            const auto message = reader.field();
            const auto hasInput = reader.field();
            if (!message || !hasInput)
                return std::nullopt;
            Finding finding{std::string(*message), std::nullopt};
            if (*hasInput == "1") {
                const auto input = reader.field();
                if (!input)
                    return std::nullopt;
                finding.input = decodeInput(signature, *input);
            }
            const auto routines = reader.number<std::size_t>();
            if (!routines)
                return std::nullopt;
            for (std::size_t r = 0; r < *routines; ++r) {
                const auto routine = reader.field();
                if (!routine)
                    return std::nullopt;
                finding.routines.emplace_back(*routine);
            }
            const auto claim = reader.number<int>();
            const auto hasAnswer = reader.field();
            if (!claim || *claim < static_cast<int>(Claim::Ends) || *claim > static_cast<int>(Claim::SideEffect) || !hasAnswer)
                return std::nullopt;
            finding.claim = static_cast<Claim>(*claim);
            if (*hasAnswer == "1") {
                const auto answer = reader.field();
                if (!answer)
                    return std::nullopt;
                if (const auto decoded = decodeInput(resultOnly(signature), *answer); decoded && decoded->size() == 1)
                    finding.answer = decoded->front();
            }
            const auto hasEnvironment = reader.field();
            if (!hasEnvironment)
                return std::nullopt;
            if (*hasEnvironment == "1") {
                const auto zone = reader.field();
                const auto locale = reader.field();
                if (!zone || !locale)
                    return std::nullopt;
                finding.environment = Environment{std::string(*zone), std::string(*locale)};
            }
            const auto at = reader.field();
            if (!at)
                return std::nullopt;
            if (!at->empty()) {
                clockcontrol::Seconds seconds = 0;
                if (std::from_chars(at->data(), at->data() + at->size(), seconds).ec != std::errc{})
                    return std::nullopt;
                finding.at = seconds;
            }
            named.outcome.fault = std::move(finding);
        }
        const auto warnings = reader.number<std::size_t>();
        if (!warnings)
            return std::nullopt;
        for (std::size_t w = 0; w < *warnings; ++w) {
            const auto warning = reader.field();
            if (!warning)
                return std::nullopt;
            named.outcome.warnings.emplace_back(*warning);
        }
        const auto marks = reader.field();
        if (!marks)
            return std::nullopt;
        auto decodedMarks = decodeFields(*marks);
        if (!decodedMarks)
            return std::nullopt;
        named.outcome.marks = std::move(*decodedMarks);
        const auto figures = reader.number<std::size_t>();
        if (!figures)
            return std::nullopt;
        for (std::size_t f = 0; f < *figures; ++f) {
            const auto name = reader.field();
            const auto value = reader.number<double>();
            if (!name || !value)
                return std::nullopt;
            named.outcome.figures.emplace_back(std::string(*name), *value);
        }
        outcomes.push_back(std::move(named));
    }
    return outcomes;
}

} // namespace

std::string encodeFields(const std::vector<std::string>& fields)
{
    std::string out;
    put(out, std::to_string(fields.size()));
    for (const std::string& field : fields)
        put(out, field);
    return out;
}

std::optional<std::vector<std::string>> decodeFields(std::string_view text)
{
    Reader reader(text);
    const auto count = reader.number<std::size_t>();
    if (!count)
        return std::nullopt;
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < *count; ++i) {
        const auto field = reader.field();
        if (!field)
            return std::nullopt;
        fields.emplace_back(*field);
    }
    if (!reader.atEnd())
        return std::nullopt;
    return fields;
}

ReceivedOutcomes decodeOutcomes(const bindings::Signature& signature, std::string_view text, const RecordKey& key)
{
    const std::string start = startOf(key);
    const std::size_t at = text.rfind(start);
    if (at == std::string_view::npos)
        return {};
    ReceivedOutcomes received;
    received.damaged = true;
    Reader outer(text.substr(at + start.size()));
    const auto body = outer.field();
    const auto checksum = outer.field();
    if (!body || !checksum || *checksum != checksumOf(key, *body) || !outer.rest().starts_with(End))
        return received;
    received.outcomes = outcomesOf(signature, *body);
    received.damaged = !received.outcomes;
    return received;
}

std::string withoutRecords(std::string_view text, const RecordKey& key)
{
    const std::string marker = startOf(key);
    std::string rest;
    while (!text.empty()) {
        const std::size_t start = text.find(marker);
        rest += text.substr(0, start);
        if (start == std::string_view::npos)
            break;
        // A whole record ends where its length says: its fields may hold
        // the end mark themselves.
        const std::size_t bodyAt = start + marker.size();
        std::size_t end = std::string_view::npos;
        Reader record(text.substr(bodyAt));
        const auto body = record.field();
        if (const auto checksum = body ? record.field() : std::nullopt) {
            const auto after = static_cast<std::size_t>(checksum->data() + checksum->size() - text.data());
            if (text.substr(after).starts_with(End))
                end = after;
        }
        if (end == std::string_view::npos)
            end = text.find(End, bodyAt);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + End.size());
    }
    return rest;
}

} // namespace thorough
