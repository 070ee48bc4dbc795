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

// A framed record of the outcomes, to be written as it stands.
std::string encodeOutcomes(const bindings::Signature& signature, const std::vector<NamedOutcome>& outcomes);
// The last record in `text`, or none when there is none whole.
std::optional<std::vector<NamedOutcome>> decodeOutcomes(const bindings::Signature& signature, std::string_view text);

// Texts of any bytes in one string, and back; none for a text that is not
// one of these.
std::string encodeFields(const std::vector<std::string>& fields);
std::optional<std::vector<std::string>> decodeFields(std::string_view text);

// `text` without the records: what else the child wrote.
std::string withoutRecords(std::string_view text);

} // namespace thorough
