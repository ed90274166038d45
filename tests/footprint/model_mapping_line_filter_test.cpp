// The tests run before the output mapping's placement line patterns, against the patterns
// themselves on many generated lines: a test must never turn away a line its pattern
// matches.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/regex.h"
#include "footprint/mapping_line_filter.h"

using namespace footprint;

namespace {

// The patterns of parse_output_mapping, as written there.
const char* const plain_pattern = "^=[\\t ]*(0x[[:xdigit:]]+)[\\t ]+(\\S*)$";
const char* const sized_pattern = "^=[\\t ]*(0x[[:xdigit:]]+)[\\t ]+~[\\t ]+(\\d+)[\\t ]+(\\S*)$";
const char* const pointer_pattern = "^=[\\t ]*(0x[[:xdigit:]]+)[\\t ]+\\*[\\t ]+(\\S*)$";

// Lines built from the pieces the patterns care about, near misses included.
std::vector<std::string> generated_lines() {
    const std::vector<std::string> pieces = {"=",  " ",    "\t", "0x",   "0X",     "0",  "7",  "a",
                                             "F",  "g",    "x",  "~",    "*",      "\v", "\f", "\r",
                                             "12", "\xa0", "_",  "name", "0x9D00", "  ", "-",  "="};
    std::mt19937 rng(20261218);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 9);
    std::vector<std::string> lines = {"",
                                      "=",
                                      "= 0x1 a",
                                      "=0x1\tb",
                                      "= 0x1 ",
                                      "= 0x1",
                                      "= 0x9D000000  _start",
                                      "= 0x1 ~ 4 o",
                                      "= 0x1 * p",
                                      "= 0x1 ~",
                                      "= 0x1 *",
                                      "= 0x1 a b",
                                      "= 0x1 a\r"};
    for (int i = 0; i < 300000; ++i) {
        const char* const starts[] = {"",         "=",     "= 0x", "= 0xA ~ ", "=\t0x1\t~\t12 ",
                                      "= 0xA * ", "= 0x9 "};
        std::string line = starts[i % 7];
        for (int n = length(rng); n > 0; --n) {
            line += pieces[piece(rng)];
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(MappingLineFilter, NeverTurnsAwayALineItsPatternMatches) {
    const tools::regex plain(plain_pattern);
    const tools::regex sized(sized_pattern);
    const tools::regex pointer(pointer_pattern);
    int plain_lines = 0;
    int sized_lines = 0;
    int pointer_lines = 0;
    for (const std::string& line : generated_lines()) {
        tools::regex_match m;
        const bool is_plain = plain.matches(line, m);
        const bool is_sized = sized.matches(line);
        const bool is_pointer = pointer.matches(line);
        plain_lines += is_plain;
        sized_lines += is_sized;
        pointer_lines += is_pointer;
        // The plain test is exact: it is the pattern itself, written out.
        std::string_view address;
        std::string_view name;
        ASSERT_EQ(mapping_line_filter::read_plain(line, address, name), is_plain)
            << "[" << line << "]";
        if (is_plain) {
            ASSERT_EQ(address, m.str(1)) << "[" << line << "]";
            ASSERT_EQ(name, m.str(2)) << "[" << line << "]";
        }
        if (is_sized) {
            ASSERT_TRUE(mapping_line_filter::may_be_sized(line)) << "[" << line << "]";
        }
        if (is_pointer) {
            ASSERT_TRUE(mapping_line_filter::may_be_pointer(line)) << "[" << line << "]";
        }
    }
    // The generated lines reach every pattern often, so the comparisons above mean something.
    EXPECT_GT(plain_lines, 1000);
    EXPECT_GT(sized_lines, 100);
    EXPECT_GT(pointer_lines, 100);
}

}  // namespace
