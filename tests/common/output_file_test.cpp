#include "common/output_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace {

using tools::output_file;

output_file open_file(const std::string& path) {
    return output_file(path, {}, {stderr, "cannot open " + path + "\n"},
                       {stderr, "cannot write " + path + "\n"});
}

// Pieces of every size around the buffer's, so that each path of `write` is taken: into the
// buffer, through a drained buffer, and past it.
TEST(OutputFile, WritesEveryPieceInOrder) {
    const std::size_t c = output_file::capacity;
    const std::vector<std::size_t> sizes = {0,     1,     c - 1, 1,         c,     c + 1, 7,
                                            3 * c, c - 7, 2,     c / 2 + 1, c / 2, c};
    test_support::temp_dir dir;
    const std::string path = dir.file("out");
    std::string expected;
    {
        output_file out = open_file(path);
        char letter = 'a';
        for (std::size_t size : sizes) {
            const std::string piece(size, letter);
            out.write(piece);
            out.write('\n');
            expected += piece + "\n";
            // Formatting in place, as the writers of large reports do.
            char* at = out.reserve(10);
            for (int i = 0; i < 10; ++i) {
                *at++ = static_cast<char>('0' + i);
            }
            out.commit(at);
            expected += "0123456789";
            letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
        }
        out.close();
    }
    EXPECT_EQ(test_support::read_file(path), expected);
}

TEST(OutputFile, TruncatesAnExistingFile) {
    test_support::temp_dir dir;
    const std::string path = dir.file("out");
    test_support::write_file(path, std::string(100000, 'x'));
    output_file out = open_file(path);
    out.write("short\n");
    out.close();
    EXPECT_EQ(test_support::read_file(path), "short\n");
}

// The failures end the program with the caller's message and status 1.
TEST(OutputFileDeathTest, FailuresEndTheRunWithTheCallersMessage) {
    test_support::temp_dir dir;
    EXPECT_EXIT(open_file(dir.path()), testing::ExitedWithCode(1), "cannot open " + dir.path());
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EXIT(
            {
                output_file out = open_file("/dev/full");
                out.write("lost\n");
                out.close();
            },
            testing::ExitedWithCode(1), "cannot write /dev/full");
        // More than a buffer: the failure happens while writing, and is still reported.
        EXPECT_EXIT(
            {
                output_file out = open_file("/dev/full");
                out.write(std::string(3 * output_file::capacity, 'x'));
                out.write("more\n");
                out.close();
            },
            testing::ExitedWithCode(1), "cannot write /dev/full");
    }
}

// A run that ends on an error leaves what it wrote so far, as a C stream would.
TEST(OutputFileDeathTest, AnErrorLeavesWhatWasWritten) {
    test_support::temp_dir dir;
    const std::string path = dir.file("out");
    EXPECT_EXIT(
        {
            output_file out = open_file(path);
            out.write("# head\n");
            tools::fatal("Error : later");
        },
        testing::ExitedWithCode(1), "Error : later");
    EXPECT_EQ(test_support::read_file(path), "# head\n");
}

}  // namespace

// Opened ahead on a thread of its own: the file is truncated and written as at once, and
// pieces written at their offsets, in any order, land where they belong.
TEST(OutputFile, OpenedAheadAndWrittenAtOffsets) {
    test_support::temp_dir dir;
    const std::string path = dir.file("out");
    test_support::write_file(path, std::string(100000, 'x'));
    tools::output_file_opening opening(path, {dir.file("some input")});
    output_file out(opening, {stderr, "cannot open\n"}, {stderr, "cannot write\n"});
    ASSERT_TRUE(out.at_offsets());
    out.write("head\n");
    const std::uint64_t start = out.written_so_far();
    EXPECT_EQ(start, 5u);
    out.write_at(start + 4, "efgh");
    out.write_at(start, "abcd");
    out.continue_at(start + 8);
    out.write("\ntail\n");
    out.close();
    EXPECT_EQ(test_support::read_file(path), "head\nabcdefgh\ntail\n");
}

// What the open ahead found shows where the file is taken, not before; an output that is
// an input is left as it is.
TEST(OutputFileDeathTest, OpenedAheadFailsWhereTheFileIsTaken) {
    test_support::temp_dir dir;
    const std::string input = dir.file("input");
    test_support::write_file(input, "read by the run\n");
    EXPECT_EXIT(
        {
            tools::output_file_opening opening(input, {input});
            tools::print(stderr, "before the file\n");
            output_file out(opening, {stderr, "cannot open\n"}, {stderr, "cannot write\n"});
        },
        testing::ExitedWithCode(1),
        "before the file\nError : output " + input + " and input " + input +
            " are the same file; nothing written");
    EXPECT_EQ(test_support::read_file(input), "read by the run\n");
    EXPECT_EXIT(
        {
            tools::output_file_opening opening(dir.file("missing/out"), {});
            tools::print(stderr, "before the file\n");
            output_file out(opening, {stderr, "cannot open\n"}, {stderr, "cannot write\n"});
        },
        testing::ExitedWithCode(1), "before the file\ncannot open\n");
}
