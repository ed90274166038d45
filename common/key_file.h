#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/key_value_syntax.h"

namespace tools {

// The one reader of the key/value configuration files (footprint's and placeplan's): the
// program gives its key table and, for lines of another form, a reader of its own; then the
// keys are checked in the order the program gives.
class key_file {
  public:
    using key_entry = key_value_syntax::key_entry;
    // A key checked after reading: `name` is what the message calls it.
    struct presence {
        std::string_view name;
        bool defined;
        bool required;
    };

    // Reads every line of `path`: a key/value line into `keys` (a key not in the table is
    // skipped), any other line to `other_line` when there is one. A file that cannot be read
    // ends the program with "Couldn't open [input.map_gen] file, at <path>" on standard output.
    static void read(const std::string& path, std::span<const key_entry> keys,
                     const std::function<void(std::string_view)>& other_line = {});

    // In order: a required key missing ends the program with "Error : <name> not defined in
    // <path>" on standard error; an optional one missing is told, "Info : <name> not defined
    // in <path>" on standard output.
    static void check(const std::string& path, std::span<const presence> keys);
};

}  // namespace tools
