// An input as plain bytes, for the page the child shares with its parent:
// written before every call, so it must cost no more than copying the
// values; read back (and rendered as text) by the parent only when the
// child crashed or hung.
//
// Layout, per value: one byte for the value's alternative, four bytes of
// length (host order: writer and reader are the same program), the bytes.
#pragma once

#include "thorough/Inputs.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace thorough {

// How many bytes writeInputBytes needs for `input`.
std::size_t inputByteSize(const Input& input);

// Writes `input` to `to`, which holds at least inputByteSize(input) bytes.
void writeInputBytes(const Input& input, char* to);

// The input back, or none when `bytes` are not a whole input (a child that
// died in the middle of writing, a library that scribbled over the page).
std::optional<Input> readInputBytes(std::string_view bytes);

} // namespace thorough
