#include "common/regex.h"

#include <gtest/gtest.h>

#include <string>

using tools::regex;
using tools::regex_match;

TEST(Regex, SearchAndWholeDiffer) {
    regex search("b+");
    regex whole("b+", regex::mode::whole);
    EXPECT_TRUE(search.matches("abbbc"));
    EXPECT_FALSE(whole.matches("abbbc"));
    EXPECT_TRUE(whole.matches("bbb"));
    // A whole match backtracks into other alternatives rather than failing on the first.
    EXPECT_TRUE(regex("a|ab", regex::mode::whole).matches("ab"));
}

TEST(Regex, GroupsTellUnsetFromEmpty) {
    regex r("^(a)?(b*)(c)$");
    regex_match m;
    ASSERT_TRUE(r.matches("c", m));
    EXPECT_FALSE(m.matched(1));
    EXPECT_FALSE(m.group(1).has_value());
    ASSERT_TRUE(m.group(2).has_value());
    EXPECT_EQ(*m.group(2), "");
    EXPECT_EQ(m.str(3), "c");
    EXPECT_EQ(m.size(), 4u);
}

TEST(Regex, EcmascriptBehaviour) {
    // `.` stops at carriage returns and line feeds; `$` is the end of the subject only.
    EXPECT_FALSE(regex("^a.b$").matches("a\rb"));
    EXPECT_FALSE(regex("^a.b$").matches("a\nb"));
    EXPECT_FALSE(regex("^ab$").matches("ab\n"));
    EXPECT_TRUE(regex("^[[:xdigit:]]+$").matches("09afAF"));
    EXPECT_TRUE(regex("^\\x41\\u0042$").matches("AB"));
    EXPECT_FALSE(regex("[]").matches("x"));         // an empty class matches nothing
    EXPECT_TRUE(regex("^(a)?\\1b$").matches("b"));  // an unset back-reference matches empty
}

TEST(Regex, BytesAndNulsAreSubjectText) {
    std::string subject("x\0\xff y", 5);
    regex_match m;
    ASSERT_TRUE(regex("x(.)(.) y").matches(subject, m));
    EXPECT_EQ(m.str(1), std::string(1, '\0'));
    EXPECT_EQ(m.str(2), "\xff");
}

TEST(Regex, SyntaxErrorThrowsRegexError) {
    for (const char* bad : {"(", "[a-", "a{2,1}", "*a", "(?<"}) {
        EXPECT_THROW(regex{bad}, tools::regex_error) << bad;
    }
}

TEST(Regex, LongSubjectsWithGroupRepetition) {
    // Repeated groups over a 10 MB line must neither crash nor fail.
    std::string line(10 * 1024 * 1024, ' ');
    line += "x";
    regex_match m;
    ASSERT_TRUE(regex("^(\\t| )*(x)$").matches(line, m));
    EXPECT_EQ(m.str(2), "x");
    std::string quoted = "\"" + std::string(10 * 1024 * 1024, 'a') + "\"";
    ASSERT_TRUE(regex("^\"(.*)\"$").matches(quoted, m));
    EXPECT_EQ(m.str(1).size(), 10u * 1024 * 1024);
}
