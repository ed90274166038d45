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

char* put_address(char* out, std::uint32_t value) {
    // Two digits per byte: the reports write several addresses per symbol.
    static const auto pairs = [] {
        struct table {
            char text[512];
        } t{};
        for (int i = 0; i < 256; ++i) {
            t.text[2 * i] = digits[i >> 4];
            t.text[2 * i + 1] = digits[i & 0xF];
        }
        return t;
    }();
    out[0] = '0';
    out[1] = 'x';
    for (int i = 8; i >= 2; i -= 2) {
        const unsigned byte = value & 0xFF;
        out[i] = pairs.text[2 * byte];
        out[i + 1] = pairs.text[2 * byte + 1];
        value >>= 8;
    }
    return out + 10;
}

void append_short_hex(std::string& out, std::uint32_t value) {
    char text[8];
    int first = 8;
    do {
        text[--first] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    out.append(text + first, static_cast<std::size_t>(8 - first));
}

}  // namespace footprint
