/*
 * Converts digit runs to decimal or shortened hexadecimal text. Leading zeros go first, so that
 * the digit count tells whether a value can fit in 64 bits.
 */
#include "placeplan/number_text.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace placeplan {

namespace {

std::string_view without_leading_zeros(std::string_view digits) {
    // The last digit stays, so "000" becomes "0"; an empty run stays empty.
    while (digits.size() > 1 && digits.front() == '0') {
        digits.remove_prefix(1);
    }
    return digits;
}

}  // namespace

std::optional<std::string> decimal_of_hex(std::string_view digits) {
    digits = without_leading_zeros(digits);
    // Sixteen hexadecimal digits fill 64 bits exactly. Eighteen digits such as
    // "00000000000000001a" still pass, as 26.
    if (digits.size() > 16) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    // `from_chars` reports an error for an empty run, so that case skips it and gives "0".
    if (!digits.empty() &&
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16).ec !=
            std::errc()) {
        return std::nullopt;
    }
    return std::to_string(value);
}

std::string hex_without_leading_zeros(std::string_view digits) {
    std::string text(without_leading_zeros(digits));
    for (char& c : text) {
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text.empty() ? "0" : text;
}

std::optional<std::string> decimal_size(std::string_view listed) {
    if (listed.size() > 2 && listed[0] == '0' && listed[1] == 'x') {
        return decimal_of_hex(listed.substr(2));
    }
    return std::string(listed);
}

}  // namespace placeplan
