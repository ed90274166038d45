// Unit tests of placeplan's classes and helpers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/regex.h"
#include "placeplan/config.h"
#include "placeplan/model_data_group.h"
#include "placeplan/number_text.h"
#include "placeplan/section_line_filter.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

using test_support::write_file;

// Each expected string is the rest of the line after its keyword, with the leading blank kept and
// the CR dropped. A repeated keyword replaces the earlier line, but only when its names are well
// formed: a double blank, a tab between names, a trailing blank or a hyphen leaves the earlier
// value in place. After "%constants a", the line "%constants b  c" therefore still gives " a".
TEST(PlaceplanModelDataGroup, GroupLines) {
    struct {
        const char* name;
        std::string file;
        std::string constants, safety, no_checked;
    } cases[] = {
        {"as pragmascan writes it",
         "# Model Data Group\n#\n%constants a b\n\n%no_checked_data c\n%safety_data d e.f\n"
         "%pic_register g",
         " a b", " d e.f", " c"},
        {"empty groups", "%constants\n%no_checked_data\n%safety_data", "", "", ""},
        {"leading blanks and tabs, CRLF",
         " \t%constants x_1\r\n\t%no_checked_data y\r\n"
         "%safety_data z\r\n",
         " x_1", " z", " y"},
        {"the last line of a group counts",
         "%constants a\n%constants b c\n%no_checked_data\n"
         "%safety_data s\n%safety_data t\n",
         " b c", " t", ""},
        {"refused member lists keep the earlier line",
         "%constants a\n%constants b  c\n%constants b\tc\n%constants b \n%constants b-c\n"
         "%no_checked_data n\n%safety_data s\n",
         " a", " s", " n"},
        {"other keywords are skipped",
         "%constantsX q\n%constants k\n%no_checked_dataY r\n%no_checked_data n\n%safety_data s\n"
         "% w\n%%constants v\n",
         " k", " s", " n"},
    };
    for (const auto& c : cases) {
        test_support::temp_dir dir;
        write_file(dir.file("g.cfg"), c.file);
        placeplan::model_data_group group(dir.file("g.cfg"));
        EXPECT_EQ(group.constants(), c.constants) << c.name;
        EXPECT_EQ(group.safety_data(), c.safety) << c.name;
        EXPECT_EQ(group.no_checked_data(), c.no_checked) << c.name;
    }
}

// The first key comes twice and the later value wins, so .old must be gone. Blanks or tabs around
// the colon, trailing blanks and a CR are not part of the value. The colon cases show how a line
// is split: "STRUCT_GLOBAL_CONSTANTS : g:c" keeps the colon in its value, while
// "STRUCT_SAFETY_VARIABLES_SIZE:a:b" becomes another key and sets nothing.
TEST(PlaceplanConfig, KeysAndPaths) {
    test_support::temp_dir dir;
    write_file(dir.file("c.cfg"),
               "R1_CHK_VAR_SECTION : .old\n"
               "R1_CHK_VAR_SECTION\t:\t.R1_CHK_VAR\r\n"
               "R1_NCHK_VAR_SECTION:.R1_NCHK_VAR   \n"
               "R1_FN_SECTION : .R1_FN\n"
               "STRUCT_GLOBAL_CONSTANTS : g:c\n"     // split at the blank before the colon
               "STRUCT_SAFETY_VARIABLES_SIZE:a:b\n"  // split at the last colon: key a:b
               "STRUCT_SAFETY_VARIABLES_SIZE : g_sizes\n"
               "STRUCT_SAFETY_VARIABLES_ARRAY : g_array\n"
               "SYMBOL_REGEX : ^x$\n"
               "SYMBOL_PTR_REGEX : p (\\w+)\n"  // a value with a blank is no value
               "UNKNOWN : y\n");
    placeplan::config cfg(dir.file("c.cfg"), "my groups.cfg", "C:\\Program Files\\readelf.exe",
                          "\"my image.elf\"");
    EXPECT_EQ(cfg.r1_chk_var_section, ".R1_CHK_VAR");
    EXPECT_EQ(cfg.r1_nchk_var_section, ".R1_NCHK_VAR");
    EXPECT_EQ(cfg.r1_fn_section, ".R1_FN");
    EXPECT_EQ(cfg.struct_global_constants, "g:c");
    EXPECT_EQ(cfg.struct_safety_variables_size, "g_sizes");
    EXPECT_EQ(cfg.struct_safety_variables_array, "g_array");
    EXPECT_TRUE(cfg.symbol_regex_defined);
    EXPECT_EQ(cfg.symbol_regex, "^x$");
    // A refused value leaves the flag false, just as if the key had not been in the file.
    EXPECT_FALSE(cfg.symbol_ptr_regex_defined);
    // Just the blank is put in quotes, not the whole path, and an argument that already comes in
    // quotes is left alone. The given_ members keep the arguments exactly as they were passed.
    EXPECT_EQ(cfg.readelf_path, "C:\\Program\" \"Files\\readelf.exe");
    EXPECT_EQ(cfg.elf_path, "\"my image.elf\"");
    EXPECT_EQ(cfg.model_data_group_path, "my\" \"groups.cfg");
    EXPECT_EQ(cfg.given_readelf_path, "C:\\Program Files\\readelf.exe");
    EXPECT_EQ(cfg.given_elf_path, "\"my image.elf\"");
    EXPECT_EQ(cfg.given_model_data_group_path, "my groups.cfg");
}

// The decimal result is empty once the value needs more than 64 bits. Sixteen f digits give
// 18446744073709551615, the largest value that fits, and a 1 followed by sixteen zeros is one
// more. The limit is on the value and not on the digit count, so four leading zeros before the f
// digits change nothing. The hexadecimal text has no such limit; it comes back in lower case, and
// zero keeps one digit.
TEST(PlaceplanNumberText, Conversions) {
    struct {
        std::string digits;
        std::optional<std::string> decimal;
        std::string hex;
    } cases[] = {
        {"0", "0", "0"},
        {"00000000", "0", "0"},
        {"00000400", "1024", "400"},
        {"A0001000", "2684358656", "a0001000"},
        {"000200", "512", "200"},
        {"1000000", "16777216", "1000000"},
        {"ffffffffffffffff", "18446744073709551615", "ffffffffffffffff"},
        {"0000ffffffffffffffff", "18446744073709551615", "ffffffffffffffff"},
        {"10000000000000000", std::nullopt, "10000000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(placeplan::decimal_of_hex(c.digits), c.decimal) << c.digits;
        EXPECT_EQ(placeplan::hex_without_leading_zeros(c.digits), c.hex) << c.digits;
    }
    EXPECT_EQ(placeplan::decimal_size("24"), "24");
    EXPECT_EQ(placeplan::decimal_size("0024"), "0024");  // decimal sizes are copied
    // The 0x prefix selects the conversion: 0x1d4c0 is 65536 + 53248 + 1024 + 192 = 120000.
    EXPECT_EQ(placeplan::decimal_size("0x1d4c0"), "120000");
    EXPECT_EQ(placeplan::decimal_size("0x10000000000000000"), std::nullopt);
}

// The filter must let through every line that the section header pattern matches.
TEST(PlaceplanSectionLineFilter, PassesEveryLineThePatternMatches) {
    // Needs eight hexadecimal digits, a second hexadecimal number and a third of at least six
    // digits, with blanks or tabs between them. Nothing has to stand before the eight digits, so
    // they may be the tail of a longer word such as x9d000200. The first group takes a name that
    // starts with a dot, if there is one.
    const tools::regex pattern(
        "^(?:(?:.*?(\\.\\S+).*)|(?:.*))([A-Fa-f0-9]{8})[\\t ]+[A-Fa-f0-9]+[\\t ]+"
        "([A-Fa-f0-9]{6,})");
    // The words lie around the limits of the pattern: runs of two, five, six, seven and eight
    // hexadecimal digits, one with a letter in front, and words that are not hexadecimal at all.
    const std::vector<std::string> words = {
        ".R1_FN", "9d000200", "x9d000200", "0001ac", "1000000", "00",  "AX",
        "zz",     "AAAAAAAA", "CC",        "DDDDDD", "12345",   "[9]", "abcdefg:"};
    const std::vector<std::string> gaps = {" ", "\t", "  ", " \t"};
    std::size_t matched = 0;
    std::size_t filtered = 0;
    std::vector<std::size_t> at(4, 0);
    // With 14 words, lengths one to four give 14 + 196 + 2744 + 38416 = 41370 lines, each tested
    // in two forms.
    for (std::size_t n = 1; n <= 4; ++n) {
        std::fill(at.begin(), at.end(), 0);
        for (bool done = false; !done;) {
            std::string line = (n % 2 == 0) ? "  " : "";
            for (std::size_t k = 0; k < n; ++k) {
                line += words[at[k]];
                // The gap depends on both the position and the word, which mixes blanks and tabs
                // without another loop over the gaps.
                line += gaps[(k + at[k]) % gaps.size()];
            }
            // Each line is tried as built and without its last blank or tab, so that the last word
            // also stands at the very end.
            for (const std::string& text : {line, line.substr(0, line.size() - 1)}) {
                const bool matches = pattern.matches(text);
                const bool passes = placeplan::may_be_section_line(text);
                // This holds in one direction: the filter may let through a line that the pattern
                // refuses, but must not drop one that it matches.
                ASSERT_TRUE(!matches || passes) << "[" << text << "]";
                matched += matches;
                filtered += !passes;
            }
            // `at` counts like an odometer in base 14 with its first place fastest. For n = 2,
            // {13, 0} is followed by {0, 1}; after {13, 13} the carry runs out at k = 2 and the
            // length is finished.
            std::size_t k = 0;
            while (k < n && ++at[k] == words.size()) {
                at[k++] = 0;
            }
            done = k == n;
        }
    }
    // The generated lines include both kinds.
    EXPECT_GT(matched, 0u);
    // Without a match and a filtered line, the check in the loop could hold without having tested
    // anything.
    EXPECT_GT(filtered, 0u);

    // For these lines the filter and the pattern must agree exactly. "9d000200 1 12345" fails on
    // its third number, which has five digits instead of six, and "9d00020 010200 0001ac" on its
    // first, which has seven instead of eight. In the symbol lines, the x of 0x1d4c0 or the word
    // FUNC breaks the row of three numbers.
    const struct {
        std::string line;
        bool passes;
    } cases[] = {
        {"  [ 3] .R1_FN             PROGBITS        9d000200 010200 0001ac 00  AX  0   0  4", true},
        {"    44: 9d000590 0x1d4c0 OBJECT  GLOBAL DEFAULT    8 calibration_table", false},
        {"    27: 9d0002e4    44 FUNC    GLOBAL DEFAULT    3 itr__can_rx", false},
        {"AAAAAAAA BBBBBBBB CC DDDDDD", true},
        {"9d000200\t1\t123456", true},
        {"9d000200 1 12345", false},
        {"9d00020 010200 0001ac", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(placeplan::may_be_section_line(c.line), c.passes) << c.line;
        EXPECT_EQ(pattern.matches(c.line), c.passes) << c.line;
    }
}
