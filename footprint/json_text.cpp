/*
 * Spells strings, numbers, percentages and keys as JSON and appends them to the caller's string.
 * Strings go through append_json_escaped, which relies on plain() to tell the bytes that stand for
 * themselves from those that need an escape; the other methods append their text directly.
 */
#include "footprint/json_text.h"

#include <charconv>
#include <cstdio>

namespace footprint {

namespace {

bool plain(char ch, bool for_html) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte >= 0x20 && byte < 0x7F && ch != '"' && ch != '\\' &&
           !(for_html && (ch == '<' || ch == '>' || ch == '&'));
}

}  // namespace

void append_json_escaped(std::string& out, std::string_view bytes, bool for_html) {
    static constexpr char hex[] = "0123456789abcdef";
    // Most names need no escape: they go over in one piece.
    std::size_t run = 0;
    // Stops at the first byte that needs an escape, or at the end; the loop below then starts from
    // there, byte by byte.
    while (run < bytes.size() && plain(bytes[run], for_html)) {
        ++run;
    }
    out.append(bytes.substr(0, run));
    for (const char ch : bytes.substr(run)) {
        // Unsigned, so that a byte from 0x80 on gives a table index of 8 to 15 below and not a
        // negative one.
        const auto byte = static_cast<unsigned char>(ch);
        if (plain(ch, for_html)) {
            out += ch;
            continue;
        }
        switch (ch) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        const char escape[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
        out.append(escape, sizeof escape);
    }
}

json_text& json_text::string(std::string_view bytes) {
    out_ += '"';
    append_json_escaped(out_, bytes, for_html_);
    out_ += '"';
    return *this;
}

json_text& json_text::number(std::int64_t value) {
    // The longest value, the smallest 64-bit integer, takes 20 characters with its sign, so the
    // conversion cannot run out of room.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out_.append(text, end);
    return *this;
}

json_text& json_text::percent(const std::optional<float>& value) {
    if (!value) {
        return null();
    }
    // Even the largest float, with 39 digits before the point, fits with its sign and two
    // decimals.
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%.2f", static_cast<double>(*value));
    out_.append(text, static_cast<std::size_t>(length));
    return *this;
}

// The name is not escaped, so it must hold no quote, backslash or control character.
json_text& json_text::key(std::string_view name) {
    out_ += '"';
    out_.append(name);
    out_ += "\": ";
    return *this;
}

}  // namespace footprint
