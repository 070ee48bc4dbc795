// The value descriptor of the server's external-function interface, as its
// documented layout has it: what a function declared BY DESCRIPTOR gets.
#pragma once

#include <cstdint>

namespace bindings {

struct ValueDescriptor {
    uint8_t dtype;
    int8_t scale; // negative for digits after the point
    uint16_t length;
    int16_t subType;
    uint16_t flags;
    unsigned char* address;
};

namespace dtype {
inline constexpr uint8_t None = 0, Text = 1, CString = 2, Varying = 3, Short = 8, Long = 9, Real = 11, Double = 12,
                         SqlDate = 14, SqlTime = 15, Timestamp = 16, Blob = 17, Int64 = 19;
}
inline constexpr uint16_t DescriptorNull = 1, DescriptorNullable = 4;

} // namespace bindings
