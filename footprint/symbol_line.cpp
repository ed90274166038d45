#include "footprint/symbol_line.h"

#include <cstddef>

namespace footprint {

namespace {

// What each character can be, as bits: one look-up per character, and a word's bits are
// those all its characters share.
enum : unsigned char {
    blank = 1,       // ' ', '\t'
    word = 2,        // printable ASCII without white space
    digit = 4,       // 0-9
    hex_digit = 8,   // 0-9, a-f, A-F
    upper = 16,      // A-Z
    index_char = 32  // A-Z, 0-9
};

struct char_classes {
    unsigned char of[256] = {};
    constexpr char_classes() {
        of[static_cast<unsigned char>(' ')] = blank;
        of[static_cast<unsigned char>('\t')] = blank;
        for (int c = '!'; c <= '~'; ++c) {
            of[c] = word;
        }
        for (int c = '0'; c <= '9'; ++c) {
            of[c] |= digit | hex_digit | index_char;
        }
        for (int c = 'a'; c <= 'f'; ++c) {
            of[c] |= hex_digit;
        }
        for (int c = 'A'; c <= 'Z'; ++c) {
            of[c] |= upper | index_char | (c <= 'F' ? hex_digit : 0);
        }
    }
};

constexpr char_classes classes;

unsigned char class_of(char c) {
    return classes.of[static_cast<unsigned char>(c)];
}

}  // namespace

bool symbol_line::read(std::string_view line, fields& out) {
    // The line cut into its words (at most eight), with the classes each word's characters
    // share.
    std::string_view words[8];
    unsigned char shared[8] = {};
    std::size_t count = 0;
    std::size_t i = 0;
    const std::size_t n = line.size();
    const char* const text = line.data();
    bool blank_after_last = false;
    while (i < n) {
        while (i < n && class_of(text[i]) == blank) {
            ++i;
        }
        if (i == n) {
            blank_after_last = true;
            break;
        }
        if (count == 8) {
            return false;
        }
        const std::size_t first = i;
        unsigned char all = word | digit | hex_digit | upper | index_char;
        unsigned char c = class_of(text[i]);
        do {
            all &= c;
            ++i;
        } while (i < n && (c = class_of(text[i])) != blank);
        if ((all & word) == 0) {
            return false;  // white space or a character outside printable ASCII
        }
        words[count] = std::string_view(text + first, i - first);
        shared[count] = all;
        ++count;
    }
    if (count == 7) {
        // No name: the index must be followed by a blank or tab.
        if (!blank_after_last) {
            return false;
        }
    } else if (count != 8) {
        return false;
    }
    const std::string_view number = words[0];
    if (number.size() < 2 || number.back() != ':') {
        return false;
    }
    for (std::size_t k = 0; k + 1 < number.size(); ++k) {
        if ((class_of(number[k]) & digit) == 0) {
            return false;
        }
    }
    if ((shared[1] & hex_digit) == 0) {
        return false;
    }
    const std::string_view size = words[2];
    if ((shared[2] & digit) == 0) {
        if (size.size() <= 2 || size[0] != '0' || size[1] != 'x') {
            return false;
        }
        for (std::size_t k = 2; k < size.size(); ++k) {
            if ((class_of(size[k]) & hex_digit) == 0) {
                return false;
            }
        }
    }
    if ((shared[3] & shared[4] & shared[5] & upper) == 0 || (shared[6] & index_char) == 0) {
        return false;
    }
    out.value = words[1];
    out.size = size;
    out.type = words[3];
    out.name = count == 8 ? words[7] : std::string_view(text + n, 0);
    return true;
}

}  // namespace footprint
