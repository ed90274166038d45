/*
 * Turns 32-bit values into lower-case hexadecimal text, at fixed width through put_address or
 * without leading zeros.
 */
#include "footprint/convert_to_string.h"

#include <charconv>

namespace footprint {

namespace {
constexpr char digits[] = "0123456789abcdef";
}

std::string convert_to_string(std::uint32_t value) {
    std::string text;
    append_address(text, value);
    return text;
}

void append_address(std::string& out, std::uint32_t value) {
    char text[10];
    out.append(text, put_address(text, value));
}

void append_short_hex(std::string& out, std::uint32_t value) {
    char text[8];
    int first = 8;
    // Fills the buffer from its end: 0x1A0 leaves first at 5, so three digits are appended.
    do {
        text[--first] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    out.append(text + first, static_cast<std::size_t>(8 - first));
}

}  // namespace footprint
