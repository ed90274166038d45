// Unit tests of valuehdr's reader and its two string helpers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/temp_dir.h"
#include "valuehdr/model_data_group.h"
#include "valuehdr/string_helpers.h"

using valuehdr::endWith;
using valuehdr::split;

// Feeds small inputs to valuehdr's suffix test, its splitter and its configuration reader, and
// compares the exact results. The helpers run on strings alone, while the reader gets a file
// written to a temporary directory.
TEST(ValuehdrHelpers, EndWith) {
    struct {
        std::string text, suffix;
        bool expected;
    } cases[] = {
        {"cst_i", "_i", true},  {"_i", "_i", true},      {"i", "_i", false}, {"", "_i", false},
        {"cst_I", "_i", false}, {"cst_i ", "_i", false}, {"", "", true},     {"abc", "", true},
        {"abc", "abc", true},   {"abc", "xabc", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(endWith(c.text, c.suffix), c.expected) << c.text << " / " << c.suffix;
    }
}

// Runs of the delimiter, also at either end, give no empty fields; order and duplicates are kept.
// Other white space is ordinary text, so a tab stays inside "a\tb".
TEST(ValuehdrHelpers, Split) {
    struct {
        std::string text;
        std::vector<std::string> expected;
    } cases[] = {
        {"", {}},
        {" ", {}},
        {"   ", {}},
        {"a", {"a"}},
        {" a b", {"a", "b"}},
        {"a  b ", {"a", "b"}},
        {"  a\tb  c", {"a\tb", "c"}},
        {"x x", {"x", "x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split(c.text, ' '), c.expected) << "[" << c.text << "]";
    }
    EXPECT_EQ(split(",a,,b,", ','), (std::vector<std::string>{"a", "b"}));
}

TEST(ValuehdrReader, KeepsTheLastAcceptedLine) {
    test_support::temp_dir dir;
    // The indented line replaces a_i b_i, and its carriage return is dropped from d. Neither the
    // later line with two spaces between names nor %constantsX replaces it.
    test_support::write_file(dir.file("mdg.cfg"),
                             "# comment\n%constants a_i b_i\n\t%constants c_i c_i d\r\n"
                             "%constants e_i  f_i\n%constantsX g_i\n%safety_data h_i\n");
    valuehdr::model_data_group groups(dir.file("mdg.cfg"));
    EXPECT_EQ(groups.get_constants(), (std::vector<std::string>{"c_i", "c_i", "d"}));
}
