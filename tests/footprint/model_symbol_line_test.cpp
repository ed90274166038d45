// The reader of the usual symbol table line, against the line pattern itself on many
// generated lines: every line it reads must match the pattern with the same groups.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/regex.h"
#include "footprint/symbol_line.h"

using namespace footprint;

namespace {

// The pattern of the symbol pass, as written there.
const char* const symbol_pattern =
    "^[\\t ]*\\d+:[\\t ]+([[:xdigit:]]+)[\\t ]+(\\d+|0x[[:xdigit:]]+)[\\t ]+([A-Z]+)(?:[\\t "
    "]+[A-Z]+){2}[\\t ]+[A-Z0-9]+[\\t ]+(\\S*)\\s*$";

// Lines as readelf writes them, and lines built from the words and separators the pattern
// cares about, near misses included.
std::vector<std::string> generated_lines() {
    // Plain rows stand beside rows with a detail changed: 0x without digits, a letter g in the
    // value, no blank after the index, a second word after the name. The pattern decides at run
    // time which of them match, so no expected result is listed here.
    std::vector<std::string> lines = {
        "",
        "     0: 00000000     0 NOTYPE  LOCAL  DEFAULT  UND ",
        "     0: 00000000     0 NOTYPE  LOCAL  DEFAULT  UND",
        "     1: 9d000000     0 SECTION LOCAL  DEFAULT    1 .text",
        "   996: 9d487f2c    16 OBJECT  GLOBAL DEFAULT    6 module_0111__element_0535111",
        "1000000: a02f4d4c 0x186a0 OBJECT  GLOBAL DEFAULT   15 big",
        "    12: 9d000000     8 FUNC    GLOBAL DEFAULT    3 main  \t",
        "    12: 9d000000     8 FUNC    GLOBAL DEFAULT    3 main extra",
        "    12: 9d000000     8 FUNC    GLOBAL DEFAULT [MIPS16]  3 main",
        "    12: 9d000000     8 FUNC    GLOBAL DEFAULT    3 ma\xa0in",
        "    12: 9d000000     8 FUNC    GLOBAL DEFAULT    3 main\r",
        "    12: 9d000000     8 FUNC    GLOBAL DEFAULT    3 main\v",
        "    12: 9d000000   0x8 FUNC    GLOBAL DEFAULT    3 main",
        "    12: 9d000000   0x FUNC    GLOBAL DEFAULT    3 main",
        "    12: 9d00000g     8 FUNC    GLOBAL DEFAULT    3 main",
        "    12:9d000000     8 FUNC    GLOBAL DEFAULT    3 main",
        "   :12 9d000000     8 FUNC    GLOBAL DEFAULT    3 main",
        "x12: 9d000000     8 FUNC    GLOBAL DEFAULT    3 main",
        "    12: 9d000000     8 Func    GLOBAL DEFAULT    3 main",
        "    12: 9d000000     8 FUNC    GLOBAL DEFAULT    ABS main",
        "    12: 9d000000     8 FUNC    GLOBAL DEFAULT    a3 main",
        "    12: 9d000000     8 FUNC    GLOBAL uEFAULT    3 main",
        "    12: 9d000000     8 FUNC    GLOBAL DEFAULT    3u main",
        "    12: 9d000000   0X8 FUNC    GLOBAL DEFAULT    3 main",
    };
    // A token that fits one column, such as 0x10 as a size, fails in another, such as the type.
    // The empty word leaves two separators side by side, which the pattern takes as one gap when
    // both are blanks.
    const std::vector<std::string> words = {
        "12:",    "0:", ":",       "1",   "9d00", "0x10", "0x",    "16", "FUNC",
        "OBJECT", "F1", "UND",     "ABS", "name", "a:b",  "*",     "~",  "\xa0",
        "\r",     "x",  "DEFAULT", "-",   "",     "0X10", "GLOBAL"};
    // The empty gap glues two words together. \v and \n are white space that \s accepts at the end
    // of a line but [\t ] refuses between columns.
    const std::vector<std::string> gaps = {" ", "\t", "  ", "", " \t", "\v", "\n"};
    // The fixed seed repeats the same lines on every run with the same standard library, so a
    // failing line can be found again.
    std::mt19937 rng(20261219);
    std::uniform_int_distribution<std::size_t> word(0, words.size() - 1);
    std::uniform_int_distribution<std::size_t> gap(0, gaps.size() - 1);
    std::uniform_int_distribution<int> length(5, 10);
    std::uniform_int_distribution<int> coin(0, 3);
    // One word per column of the pattern, in order. Joined by blanks they match, with the groups
    // 9d000010, 8, FUNC and f.
    const std::vector<std::string> usual = {"7:",     "9d000010", "8", "FUNC",
                                            "GLOBAL", "DEFAULT",  "3", "f"};
    for (int i = 0; i < 200000; ++i) {
        std::string line = coin(rng) == 0 ? "" : "   ";
        // Seven words can still match when a blank follows the last one, since the name may be
        // empty. Fewer lack a column, and a ninth word with visible text spoils the end of the
        // line.
        const int n = length(rng);
        for (int w = 0; w < n; ++w) {
            // Mostly the usual word at its place, so that many lines come near the form.
            const std::string& text =
                w < 8 && coin(rng) != 0 ? usual[static_cast<std::size_t>(w)] : words[word(rng)];
            line += text;
            // Words are separated, but the last one gets a separator only one time in four, which
            // covers both line endings.
            if (w + 1 < n || coin(rng) == 0) {
                line += coin(rng) != 0 ? " " : gaps[gap(rng)];
            }
        }
        lines.push_back(line);
    }
    return lines;
}

// The check runs one way: the reader may decline a line that the pattern matches, but a line it
// reads must match, with equal groups.
TEST(SymbolLine, ReadsOnlyLinesThePatternMatchesWithItsGroups) {
    const tools::regex pattern(symbol_pattern);
    tools::regex_match m;
    int read = 0;
    int matched = 0;
    for (const std::string& line : generated_lines()) {
        const bool matches = pattern.matches(line, m);
        matched += matches ? 1 : 0;
        symbol_line::fields f;
        if (!symbol_line::read(line, f)) {
            continue;
        }
        ++read;
        // An assertion that ends the test, because without a match there are no groups to compare
        // below.
        ASSERT_TRUE(matches) << "[" << line << "]";
        EXPECT_EQ(f.value, m.str(1)) << line;
        EXPECT_EQ(f.size, m.str(2)) << line;
        EXPECT_EQ(f.type, m.str(3)) << line;
        EXPECT_EQ(f.name, m.str(4)) << line;
    }
    // The generated lines reach both sides often.
    EXPECT_GT(read, 1000);
    EXPECT_GT(matched, read / 2);
}

TEST(SymbolLine, ReadsTheLinesOfReadelf) {
    symbol_line::fields f;
    ASSERT_TRUE(symbol_line::read(
        "   996: 9d487f2c    16 OBJECT  GLOBAL DEFAULT    6 module_0111__element_0535111", f));
    EXPECT_EQ(f.value, "9d487f2c");
    EXPECT_EQ(f.size, "16");
    EXPECT_EQ(f.type, "OBJECT");
    EXPECT_EQ(f.name, "module_0111__element_0535111");
    // The blank after UND closes the index column, so the name is read as empty. The last lines of
    // this test drop that blank.
    ASSERT_TRUE(symbol_line::read("     0: 00000000     0 NOTYPE  LOCAL  DEFAULT  UND ", f));
    EXPECT_EQ(f.name, "");
    // The size comes back as its text, prefix included, not as a number. The seven-digit index
    // starts the line without a leading blank.
    ASSERT_TRUE(symbol_line::read("1000000: a02f4d4c 0x186a0 OBJECT  GLOBAL DEFAULT   15 big", f));
    EXPECT_EQ(f.size, "0x186a0");
    // Left to the pattern: no blank after the index, a processor-specific flag.
    EXPECT_FALSE(symbol_line::read("     0: 00000000     0 NOTYPE  LOCAL  DEFAULT  UND", f));
    EXPECT_FALSE(
        symbol_line::read("    12: 9d000000     8 FUNC    GLOBAL DEFAULT [MIPS16]  3 main", f));
}

}  // namespace
