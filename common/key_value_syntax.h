#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/regex.h"

namespace tools {

// The key/value line syntax of the configuration files: the key starts the line, then
// optional blanks and tabs, ":", optional blanks and tabs, the value, then only white
// space. Key and value are runs of non-white-space characters, so a line with a colon
// in an unspaced value splits at the last colon.
class key_value_syntax {
  public:
    key_value_syntax();

    // True when `line` is a key/value line; `key` and `value` then view into `line`.
    bool parse(std::string_view line, std::string_view& key, std::string_view& value) const;

    // A key of a reader's table: where its value goes and the flag that says it was read.
    struct key_entry {
        std::string_view key;
        std::string* value;
        bool* defined;
    };
    // For a key/value line whose key is in `keys` (compared exactly, in table order): stores
    // the value and sets the flag; a later line with the same key replaces the value. True
    // when `line` is a key/value line, known key or not.
    bool read(std::string_view line, std::span<const key_entry> keys) const;

  private:
    regex pattern_;
    mutable regex_match match_;
};

}  // namespace tools
