/*
 * Reads a plain placement line in one left-to-right pass without a regex, giving up at the first
 * character that does not fit.
 */
#include "footprint/mapping_line_filter.h"

#include <cstddef>

namespace footprint {

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t';
}

bool hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// White space as the patterns' \s and \S read it.
bool white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool mapping_line_filter::read_plain(std::string_view line, std::string_view& address,
                                     std::string_view& name) {
    std::size_t i = 0;
    const std::size_t n = line.size();
    if (n == 0 || line[0] != '=') {
        return false;
    }
    ++i;
    while (i < n && blank(line[i])) {
        ++i;
    }
    // Testing i + 1 first keeps both reads inside the line, so "=0" is refused here.
    if (i + 1 >= n || line[i] != '0' || line[i + 1] != 'x') {
        return false;
    }
    const std::size_t address_first = i;
    i += 2;
    const std::size_t digits = i;
    while (i < n && hex_digit(line[i])) {
        ++i;
    }
    // At least one digit and a blank after the digits are required: "=0x", "=0x1f" and "=0x1g a"
    // all fail.
    if (i == digits || i == n || !blank(line[i])) {
        return false;
    }
    const std::size_t address_end = i;
    while (i < n && blank(line[i])) {
        ++i;
    }
    // The name may be empty: "=0x10 " passes with i == n.
    const std::size_t name_first = i;
    for (; i < n; ++i) {
        if (white(line[i])) {
            return false;
        }
    }
    // Both outputs are set only on success and point into the caller's line, so they last no
    // longer than its buffer.
    address = line.substr(address_first, address_end - address_first);
    name = line.substr(name_first);
    return true;
}

}  // namespace footprint
