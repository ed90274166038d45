/*
 * Checks how the line reader splits a file into lines, copes with very long ones and refuses what
 * it can't open. The content cases go through lines_of, which writes a temporary file and reads it
 * back to the end.
 */
#include "common/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/temp_dir.h"

namespace {

// Each view is copied into a string, so the result does not depend on the reader or its file.
std::vector<std::string> lines_of(const std::string& content) {
    test_support::temp_dir dir;
    test_support::write_file(dir.file("f"), content);
    tools::line_reader reader;
    EXPECT_TRUE(reader.open(dir.file("f")));
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.next(line)) {
        lines.emplace_back(line);
    }
    return lines;
}

using lines = std::vector<std::string>;

}  // namespace

TEST(LineReader, LineEnds) {
    struct {
        std::string content;
        lines expected;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a\nb\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},        // last line without a line feed
        {"a\r\nb\r\n", {"a", "b"}},  // CRLF
        {"a\rb\n", {"a\rb"}},        // a lone CR stays in the line
        {"a\r\r\n", {"a\r"}},        // only the CR right before the LF goes
        {"\n\n", {"", ""}},
        {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lines_of(c.content), c.expected) << testing::PrintToString(c.content);
    }
}

TEST(LineReader, LinesOfAnyLength) {
    // Ten MiB per line, once ended by CRLF and once by the end of the file.
    std::string big(10 * 1024 * 1024, 'x');
    lines got = lines_of("short\n" + big + "\r\n" + big + "y");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "short");
    EXPECT_EQ(got[1], big);
    EXPECT_EQ(got[2], big + "y");
}

TEST(LineReader, OpenFailsOnMissingFileAndDirectory) {
    test_support::temp_dir dir;
    tools::line_reader reader;
    EXPECT_FALSE(reader.open(dir.file("missing")));
    // On POSIX systems a directory can be opened for reading, so it is tested apart from the
    // missing file.
    EXPECT_FALSE(reader.open(dir.path()));
    // Left closed: there is nothing to read.
    std::string_view line;
    EXPECT_FALSE(reader.next(line));
}
