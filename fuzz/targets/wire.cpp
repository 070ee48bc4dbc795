// The wire decoder on bytes a library may have written or overwritten: the
// first field picks a routine of the table, the second is the record key
// (empty: the keyless channel), the rest is the child's output. Whatever the
// bytes, decoding ends without a fault, and what it decodes encodes to a
// record that decodes to the same record.
#include "Expect.h"
#include "FuzzInput.h"
#include "thorough/Wire.h"

#include <string>

// Dates are told by the database client's own routines, as in the harness.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ibase::bindClientLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto& table = bindings::tarnwellSignatures();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto field = [&bytes] {
        const std::size_t split = bytes.find('\0');
        const std::string_view f = bytes.substr(0, split);
        bytes.remove_prefix(split == std::string_view::npos ? bytes.size() : split + 1);
        return f;
    };
    const auto& signature = table[std::hash<std::string_view>{}(field()) % table.size()];
    const thorough::RecordKey key{std::string(field())};
    const std::string_view text = bytes;

    const std::string rest = thorough::withoutRecords(text, key);
    expect(rest.size() <= text.size(), "withoutRecords", "more text than was written");
    if (const auto input = thorough::decodeInput(signature, text)) {
        const std::string encoded = thorough::encodeInput(signature, *input);
        const auto again = thorough::decodeInput(signature, encoded);
        expect(again.has_value(), "encodeInput", "an encoded input does not decode");
        expect(thorough::encodeInput(signature, *again) == encoded, "encodeInput", "an input changed on the way");
    }
    if (const auto outcomes = thorough::decodeOutcomes(signature, text, key).outcomes) {
        const std::string encoded = thorough::encodeOutcomes(signature, *outcomes, key);
        const auto again = thorough::decodeOutcomes(signature, encoded, key);
        expect(again.outcomes.has_value() && !again.damaged, "encodeOutcomes", "an encoded record does not decode");
        expect(thorough::encodeOutcomes(signature, *again.outcomes, key) == encoded, "encodeOutcomes",
               "a record changed on the way");
        expect(thorough::withoutRecords(encoded, key).empty(), "withoutRecords", "a whole record is left as text");
    }
    return 0;
}
