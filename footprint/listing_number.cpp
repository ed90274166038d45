/*
 * Turns the digits of a listing into 32-bit numbers. Both readers settle the base from the prefix
 * and leave the digits to read_whole, which accepts a text only as a whole.
 */
#include "footprint/listing_number.h"

#include <charconv>
#include <system_error>

namespace footprint {

namespace {

// All of `text` as a number in `base`; false when a character is not a digit or the value
// does not fit.
bool read_whole(std::string_view text, int base, std::uint32_t& value) {
    const char* const last = text.data() + text.size();
    // Read into a local first, so that `value` stays untouched when the text is refused.
    std::uint32_t read = 0;
    const auto [stop, error] = std::from_chars(text.data(), last, read, base);
    // from_chars stops at the first character that is no digit: "12ab" in base 10 stops after
    // "12", short of `last`, and is refused.
    if (text.empty() || error != std::errc() || stop != last) {
        return false;
    }
    value = read;
    return true;
}

}  // namespace

bool read_listing_hex(std::string_view text, std::uint32_t& value) {
    // A bare "0x" leaves an empty text, which read_whole refuses.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    return read_whole(text, 16, value);
}

bool read_listing_size(std::string_view text, std::uint32_t& value) {
    // "0x10" gives 16 and "10" gives 10. An upper-case "0X10" goes on as decimal and is refused at
    // the 'X'.
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') {
        return read_listing_hex(text, value);
    }
    return read_whole(text, 10, value);
}

std::string beyond_32_bits(std::string_view what, std::string_view number, std::string_view element,
                           std::string_view name, std::string_view command) {
    std::string text = "ERROR : ";
    text.append(what).append(" ").append(number).append(" of ").append(element).append(" \"");
    text.append(name).append("\" does not fit in 32 bits, in the listing of command ");
    text.append(command).append("\n");
    return text;
}

}  // namespace footprint
