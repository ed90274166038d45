/*
 * Tests in one pass, without a regular expression, whether a line holds the word sequence of a
 * section header. Two flags carry what the previous words were, so no word is looked at again
 * later.
 */
#include "placeplan/section_line_filter.h"

#include <cstddef>

namespace placeplan {

namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool all_hex(std::string_view text) {
    for (char c : text) {
        if (!is_hex(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool may_be_section_line(std::string_view line) {
    bool after_first = false;   // the previous word ends with eight hexadecimal digits
    bool after_second = false;  // the previous word is all digits and follows such a word
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (true) {
        while (i < n && is_blank(line[i])) {
            ++i;
        }
        if (i == n) {
            return false;
        }
        const std::size_t begin = i;
        while (i < n && !is_blank(line[i])) {
            ++i;
        }
        const std::string_view word = line.substr(begin, i - begin);
        // The length test comes first, since `substr` would quietly return fewer than six
        // characters.
        if (after_second && word.size() >= 6 && all_hex(word.substr(0, 6))) {
            return true;
        }
        // This must run before `after_first` is replaced, as it needs the value of the previous
        // word. One word can set both flags: in "00400000 00001000 0005a0" the second does, and
        // the third returns true.
        after_second = after_first && all_hex(word);
        after_first = word.size() >= 8 && all_hex(word.substr(word.size() - 8));
    }
}

}  // namespace placeplan
