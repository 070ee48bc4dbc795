// The bytes of heap this process has in use: the C library's accounting,
// or the sanitizer's when the process runs under one.
#pragma once

namespace heap {

long long inUse();

// Whether the process runs under a sanitizer, whose heap and speed are its own.
bool underSanitizer();

} // namespace heap
