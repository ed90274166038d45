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

bool mapping_line_filter::may_be_plain(std::string_view line) {
    std::size_t i = 0;
    const std::size_t n = line.size();
    if (n == 0 || line[0] != '=') {
        return false;
    }
    ++i;
    while (i < n && blank(line[i])) {
        ++i;
    }
    if (i + 1 >= n || line[i] != '0' || line[i + 1] != 'x') {
        return false;
    }
    i += 2;
    const std::size_t digits = i;
    while (i < n && hex_digit(line[i])) {
        ++i;
    }
    if (i == digits || i == n || !blank(line[i])) {
        return false;
    }
    while (i < n && blank(line[i])) {
        ++i;
    }
    for (; i < n; ++i) {
        if (white(line[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace footprint
