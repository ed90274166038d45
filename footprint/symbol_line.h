#pragma once

#include <string_view>

namespace footprint {

// The fields of a symbol table line of readelf's listing in its usual form, read without the
// line pattern: most of the time of reading a million-symbol listing went into the pattern.
class symbol_line {
  public:
    // The pattern's four groups.
    struct fields {
        std::string_view value;
        std::string_view size;
        std::string_view type;
        std::string_view name;
    };

    // True when `line` is of the usual form: leading blanks or tabs, then words separated by
    // blanks or tabs, each of printable ASCII characters: the entry number with ":", the
    // value (hexadecimal digits), the size (decimal digits, or "0x" and hexadecimal digits),
    // three words of upper-case letters, the section index (upper-case letters and digits),
    // then either the name and optional blanks or tabs, or at least one blank or tab and no
    // name. Such a line matches the pattern, and `out` gets the same groups. False for every
    // other line, which the pattern decides.
    static bool read(std::string_view line, fields& out);
};

}  // namespace footprint
