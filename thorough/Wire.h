// What a per-routine child process hands its parent: inputs as the words
// the `call` command reads, and the outcomes of its parts, framed so that
// whatever else the library writes to the same pipe is skipped.
#pragma once

#include "bindings/Signature.h"
#include "thorough/Part.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace thorough {

// The input as `call` words, in one string; and back. Returns none for a
// text that is not one of `signature`'s inputs.
std::string encodeInput(const bindings::Signature& signature, const Input& input);
std::optional<Input> decodeInput(const bindings::Signature& signature, std::string_view text);

struct NamedOutcome {
    std::string part;
    PartOutcome outcome;
};

// What marks a record as the run's own: a record is found only under its
// key, and carries a checksum of the key and its body, so that text a
// library writes by accident (into standard output, or into the runner's
// pipe) is never taken for a record. Random for a child's report; the
// empty key for a channel no library writes to.
struct RecordKey {
    std::string text;
    // 128 random bits, as hexadecimal digits.
    static RecordKey fresh();
};

// A framed record of the outcomes, to be written as it stands.
std::string encodeOutcomes(const bindings::Signature& signature, const std::vector<NamedOutcome>& outcomes,
                           const RecordKey& key);

struct ReceivedOutcomes {
    // The last record in the text under the key, when it is whole and its
    // checksum holds.
    std::optional<std::vector<NamedOutcome>> outcomes;
    // A record under the key was there but cut, changed or unreadable:
    // something wrote into it.
    bool damaged = false;
};
ReceivedOutcomes decodeOutcomes(const bindings::Signature& signature, std::string_view text, const RecordKey& key);

// Texts of any bytes in one string, and back; none for a text that is not
// one of these.
std::string encodeFields(const std::vector<std::string>& fields);
std::optional<std::vector<std::string>> decodeFields(std::string_view text);

// `text` without the records under the key: what else the child wrote.
std::string withoutRecords(std::string_view text, const RecordKey& key);

} // namespace thorough
