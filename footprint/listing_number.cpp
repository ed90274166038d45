#include "footprint/listing_number.h"

namespace footprint {

bool read_listing_hex(std::string_view text, std::uint32_t& value) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return false;
    }
    while (text.size() > 1 && text.front() == '0') {
        text.remove_prefix(1);
    }
    if (text.size() > 8) {
        return false;
    }
    std::uint32_t total = 0;
    for (char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = unsigned(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = unsigned(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = unsigned(c - 'A' + 10);
        } else {
            return false;
        }
        total = total << 4 | digit;
    }
    value = total;
    return true;
}

bool read_listing_size(std::string_view text, std::uint32_t& value) {
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') {
        return read_listing_hex(text, value);
    }
    if (text.empty()) {
        return false;
    }
    std::uint64_t total = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        total = total * 10 + unsigned(c - '0');
        if (total > UINT32_MAX) {
            return false;
        }
    }
    value = static_cast<std::uint32_t>(total);
    return true;
}

}  // namespace footprint
