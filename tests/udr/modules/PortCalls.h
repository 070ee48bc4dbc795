// The bundled routines the UDR port hands its calls to, compiled into the
// port from the library's own sources. A text argument is read as the
// library reads a CSTRING: up to its first zero byte.
#pragma once

#include <cstdint>
#include <string>

namespace port {

std::string left(const std::string& s, int32_t n);
std::string properCase(const std::string& s);
int32_t stringLength(const std::string& s);
int32_t subStr(const std::string& sub, const std::string& s);
int32_t modulo(int32_t a, int32_t b);
std::string fixedPoint(double v, int32_t decimals);

} // namespace port
