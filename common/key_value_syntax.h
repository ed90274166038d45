#pragma once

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

  private:
    regex pattern_;
    mutable regex_match match_;
};

}  // namespace tools
