#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace footprint {

// A small writer of JSON text for the reports: the caller lays out the structure, this
// class spells the values into the caller's string.
//
// Names in the analysis are bytes, not text of a known encoding. Each byte is written as one
// character, U+0000 to U+00FF (the byte read as Latin-1): printable ASCII as itself, every
// other byte as a \u00XX escape. The text is therefore plain ASCII, always valid JSON, and a
// reader gets every byte back by taking each character as one byte.
class json_text {
  public:
    explicit json_text(std::string& out, bool for_html = false) : out_(out), for_html_(for_html) {}
    json_text(const json_text&) = delete;
    json_text& operator=(const json_text&) = delete;

    // Raw JSON punctuation or keys that need no escaping.
    json_text& raw(std::string_view text) {
        out_.append(text);
        return *this;
    }
    json_text& raw(char c) {
        out_ += c;
        return *this;
    }

    // A quoted, escaped string. With `for_html` set, "<", ">" and "&" are escaped too, so
    // that the text can stand inside an HTML script element.
    json_text& string(std::string_view bytes);
    json_text& string_or_null(const std::string* bytes) {
        return bytes != nullptr ? string(*bytes) : null();
    }
    json_text& number(std::int64_t value);
    json_text& boolean(bool value) { return raw(value ? "true" : "false"); }
    json_text& null() { return raw("null"); }
    json_text& number_or_null(const std::optional<std::int64_t>& value) {
        return value ? number(*value) : null();
    }
    // A percentage: two digits after the point; null when absent.
    json_text& percent(const std::optional<float>& value);

    // `"key": ` before a value.
    json_text& key(std::string_view name);
    // `, "key": ` after a value.
    json_text& next(std::string_view name) { return raw(", ").key(name); }

    bool for_html() const { return for_html_; }

  private:
    std::string& out_;
    bool for_html_;
};

// Appends `bytes` to `out` escaped as in json_text::string, without the quotes.
void append_json_escaped(std::string& out, std::string_view bytes, bool for_html);

}  // namespace footprint
