// The fuzz input as a sequence of NUL-separated fields. A routine's text
// arguments cannot hold a NUL, so the NUL is free to separate them; numbers
// are fields written in decimal, which keeps seed files readable and lets
// the fuzzer's comparison tracing reach boundary values. Fields past the end
// of the input read as empty.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

    // The next field; its c_str() is the NUL-terminated argument.
    std::string text() { return std::string(field()); }

    // The next field as a whole number, saturated to int32; 0 when it is not one.
    int32_t integer()
    {
        const std::string_view f = field();
        int64_t v = 0;
        const auto [ptr, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
        if (ec == std::errc::result_out_of_range)
            return !f.empty() && f[0] == '-' ? std::numeric_limits<int32_t>::min()
                                             : std::numeric_limits<int32_t>::max();
        if (ec != std::errc())
            return 0;
        if (v < std::numeric_limits<int32_t>::min())
            return std::numeric_limits<int32_t>::min();
        if (v > std::numeric_limits<int32_t>::max())
            return std::numeric_limits<int32_t>::max();
        return static_cast<int32_t>(v);
    }

    // The next field as a decimal number ("inf" and "nan" included); 0 when it is not one.
    double real()
    {
        const std::string_view f = field();
        double v = 0;
        const auto [ptr, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
        return ec == std::errc() ? v : 0.0;
    }

private:
    std::string_view field()
    {
        const size_t end = rest_.find('\0');
        const std::string_view f = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return f;
    }

    std::string_view rest_;
};
