#pragma once

#include <string_view>

namespace footprint {

// Cheap tests run before the placement line patterns of the output mapping, so that each
// line meets only the pattern it can match. Each test is false only for lines its pattern
// cannot match; the patterns still decide.
class mapping_line_filter {
  public:
    // The plain line "=", blanks or tabs, "0x" and hexadecimal digits, one or more blanks
    // or tabs, and a rest without white space, with the pattern's two groups: the address
    // ("0x" and its digits) and the name. The sized and pointer lines have white space in
    // their rest, so they never pass. This test is the plain pattern itself, written out: a
    // line passes exactly when the pattern matches, and the run reads plain lines so,
    // without the pattern.
    static bool read_plain(std::string_view line, std::string_view& address,
                           std::string_view& name);

    // The sized line has a "~", the pointer line a "*".
    static bool may_be_sized(std::string_view line) {
        return line.find('~') != std::string_view::npos;
    }
    static bool may_be_pointer(std::string_view line) {
        return line.find('*') != std::string_view::npos;
    }
};

}  // namespace footprint
