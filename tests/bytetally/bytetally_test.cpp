// Runs the built bytetally on assembly files.

#include <gtest/gtest.h>

#include <string>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

using test_support::program;
using test_support::run;

namespace {

// Total that bytetally prints with "-n" for `source`.
std::string tally(const std::string& source) {
    test_support::temp_dir dir;
    test_support::write_file(dir.file("a.s"), source);
    auto r = run({program("bytetally"), dir.file("a.s"), "-n"});
    // These checks do not stop the test, so the output is still returned and the caller's
    // comparison can name the failing case.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
}

}  // namespace

TEST(Bytetally, LineRules) {
    // Totals follow the characters as written in the assembly file. "%d and %s! end" has 14
    // characters and counts 11: the first conversion counts in full, and three characters are left
    // out at the last one. The escape in "a\n" counts as two, which makes 3.
    struct {
        const char* name;
        std::string source;
        const char* total;
    } cases[] = {
        {"empty file", "", "0\n"},
        {"label alone", "main:\n", "0\n"},
        {"label then instruction on one line", "main: addiu $sp,$sp,-8\n", "4\n"},
        {"indented label is an instruction", "  loop:\n", "4\n"},
        {"label with blank after colon", "loop: \n", "4\n"},
        {"upper-case label is nothing", "Loop: \n", "0\n"},
        {"instruction", "\taddiu\t$sp,$sp,-8\n", "4\n"},
        {"word with three values", "\t.word\t1,2,3\n", "4\n"},
        {"half", " .half 1\n", "2\n"},
        {"byte", "\t \t.byte 2\n", "1\n"},
        {"other directives count nothing",
         "\t.text\n\t.globl main\n\t.align 2\n\t.asciiz \"abc\"\n", "0\n"},
        {"upper case, digit, hash", "Foo\n1 2\n# comment\n\n", "0\n"},
        {"string", "\t.ascii\t\"Hello\"\n", "5\n"},
        {"empty string", "\t.ascii\t\"\"\n", "0\n"},
        {"escape counts as written", "\t.ascii \"a\\n\"\n", "3\n"},
        {"string with conversion", "\t.ascii \"Value: %d\"\n", "7\n"},
        {"only the last conversion is left out", "\t.ascii \"%d and %s! end\"\n", "11\n"},
        {"conversion with alternate form", "\t.ascii \"x%#x\"\n", "1\n"},
        {"any character stands for the dot", "\tXascii \"abc\"\n", "3\n"},
        {"balign without number", "\t.word 1\n\t.balign\n", "4\n"},
        {"balign with non-digits", "\t.word 1\n\t.balign x4\n", "4\n"},
        {"balign 0 leaves the total", "\t.byte 1\n\t.balign 0\n", "1\n"},
        {"balign at zero", "\t.balign 8\n", "0\n"},
        {"balign with several digits", "\t.byte 1\n\t.balign 16\n", "16\n"},
        {"balign already aligned", "\t.word 1\n\t.word 1\n\t.word 1\n\t.word 1\n\t.balign 8\n",
         "16\n"},
        {"balign beyond 32 bits wraps with the total", "\t.byte 1\n\t.balign 4294967297\n", "1\n"},
        {"CRLF lines", "main:\r\n\t.word 1\r\n\t.ascii \"ab\"\r\n", "6\n"},
        {"last line without line end", "\t.word 1\n\tnop", "8\n"},
    };
    // The `.balign` rows round the running total up: 1 byte before `.balign 16` gives 16, and 16
    // before `.balign 8` stays 16. The number 4294967297 is 2^32 + 1, which wraps to 1 in 32 bits
    // and so leaves a total of 1.
    for (const auto& c : cases) {
        EXPECT_EQ(tally(c.source), c.total) << c.name;
    }
}

TEST(Bytetally, WrittenExampleAndOutputForms) {
    // The total of 17 is built up as 4 for the instruction, 4 for the word, 2 for the half and 1
    // for the byte, which makes 11; `.balign 4` raises it to 12 and "Hello" adds 5. The labels add
    // nothing.
    test_support::temp_dir dir;
    test_support::write_file(dir.file("a.s"),
                             "main:\n\taddiu $sp,$sp,-8\n\t.word 0x12345678\n\t.half 1\n\t.byte 2\n"
                             "\t.balign 4\nmsg:\n\t.ascii \"Hello\"\n");
    // Only the exact "-n" gives the bare number. "-N" and "--n" leave the long form without an
    // error, and an argument after "-n" changes nothing.
    struct {
        std::vector<std::string> extra;
        const char* out;
    } cases[] = {
        {{}, "Size : 17 bytes\n"},     {{"-n"}, "17\n"},
        {{"-N"}, "Size : 17 bytes\n"}, {{"--n"}, "Size : 17 bytes\n"},
        {{"-n", "ignored"}, "17\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{program("bytetally"), dir.file("a.s")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(Bytetally, UsageAndUnopenableFile) {
    // Without arguments the usage text is expected on standard output, not on the error stream,
    // together with status 1.
    auto usage = run({program("bytetally")});
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.out,
              "Usage : " + program("bytetally") +
                  " [asm file] [-n]\n[asm file] : MIPS32 assembly file\n[-n] : optionnal, "
                  "print only the file's byte size as result\n");
    test_support::temp_dir dir;
    // A directory is tried as well as a missing file, since opening a directory for reading can
    // succeed on Linux and fail only at the first read.
    for (const std::string& path : {dir.file("missing.s"), dir.path()}) {
        auto r = run({program("bytetally"), path});
        EXPECT_EQ(r.status, 1) << path;
        EXPECT_EQ(r.out, "Input file did not open\n") << path;
    }
}

TEST(Bytetally, TenMegabyteLines) {
    std::string text(10 * 1024 * 1024, 'a');
    // Each string counts 10485760 bytes, as the "%d" at the end of the second is left out, so the
    // total is 20971520. A line cut into pieces would change it.
    EXPECT_EQ(tally("\t.ascii \"" + text + "\"\n\t.ascii \"" + text + "%d\"\n"),
              std::to_string(2 * text.size()) + "\n");
    // The long label counts nothing and the directive behind 10 MiB of blanks counts 4, so neither
    // a long name nor a long indent may alter how a line is classed.
    EXPECT_EQ(tally(text + ":\n" + std::string(10 * 1024 * 1024, ' ') + ".word 1\n"), "4\n");
}
