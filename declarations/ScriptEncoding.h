// How a script's bytes are text: UTF-8, with its byte-order mark passed
// over, or something the reader refuses with a clear line.
#pragma once

#include "declarations/Declarations.h"

#include <optional>
#include <string_view>

namespace declarations {

struct ScriptText {
    std::string_view text;          // the script without a UTF-8 byte-order mark
    std::optional<Problem> problem; // set when the script is not UTF-8 text
};

ScriptText scriptText(std::string_view script);

} // namespace declarations
