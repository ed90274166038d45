/*
 * Runs real child programs through tools::readelf_runner: the system's readelf on the example
 * image, and small shell scripts with a known output. The calls follow one order: start() with a
 * program and its arguments, next() until it returns false, then finish(), after which the same
 * runner may start again. Several cases run once with the pipe and once with the memory file,
 * since both must give the same lines.
 */
#include "common/readelf_runner.h"
#include "common/readelf_memory_file.h"
#include "common/readelf_pipe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/temp_dir.h"

namespace {

using lines = std::vector<std::string>;

const std::string example_image = std::string(TOOLS_BUILD_DIR) + "/examples/image/app.elf";

// Takes the rest of the output, copying each view before the next call to `next`. It does not call
// finish(); that is left to the caller.
lines read_all(tools::readelf_runner& runner) {
    lines got;
    std::string_view line;
    while (runner.next(line)) {
        got.emplace_back(line);
    }
    return got;
}

// The two ways of running readelf, behind their one interface.
std::unique_ptr<tools::readelf_runner> make_runner(bool memory_file) {
    if (memory_file) {
        return std::make_unique<tools::readelf_memory_file>();
    }
    return std::make_unique<tools::readelf_pipe>();
}

bool contains_line_with(const lines& got, const std::string& text) {
    for (const auto& l : got) {
        if (l.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A stand-in for readelf that prints each of its arguments on a line of its own.
std::string make_echo_program(const std::string& path) {
    // printf with a fixed format prints backslashes and words such as -s as they are, which echo
    // may not, and an empty argument still gives an empty line.
    test_support::write_file(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
    chmod(path.c_str(), 0755);
    return path;
}

}  // namespace

TEST(ReadelfRunner, ListsSectionsAndSymbolsOfTheExampleImage) {
    tools::readelf_pipe runner;
    ASSERT_TRUE(runner.start("readelf", {example_image, "-S", "-W"}));
    lines sections = read_all(runner);
    runner.finish();
    EXPECT_TRUE(contains_line_with(sections, ".R1_CHK_VAR"));
    EXPECT_TRUE(contains_line_with(sections, ".FREE_FLASH"));
    // A symbol's name is absent from the section listing, so finding the sections above is not the
    // effect of a listing that holds everything.
    EXPECT_FALSE(contains_line_with(sections, "calibration_table"));

    ASSERT_TRUE(runner.start("readelf", {example_image, "-s", "-W"}));
    lines symbols = read_all(runner);
    // 0x1d4c0 is 120000: readelf turns to hexadecimal for sizes of more than five digits, so a
    // reader of this column has to take both forms.
    EXPECT_TRUE(contains_line_with(symbols, "0x1d4c0 OBJECT  GLOBAL DEFAULT"));
    EXPECT_TRUE(contains_line_with(symbols, " main_component__initialisation"));
    EXPECT_FALSE(contains_line_with(symbols, "Section Headers:"));
}

TEST(ReadelfRunner, ArgumentsReachTheProgramUnchanged) {
    test_support::temp_dir dir;
    std::string weird_dir = dir.file("dir with blanks $(touch pwned) `touch pwned2`");
    ASSERT_EQ(mkdir(weird_dir.c_str(), 0755), 0);
    std::string program = make_echo_program(weird_dir + "/read;elf & | <x>");
    // Words that a shell would split, expand or unquote. They must arrive as the very strings
    // given here, the empty one included, in the same number and order.
    const lines args = {
        "image $(touch " + dir.file("pwned3") + ").elf",
        "a b",
        "'single' \"double\" \\back",
        "*.elf ; echo hi",
        "",
        "-s",
        "\"half quoted",
    };
    for (const bool memory_file : {false, true}) {
        const auto runner = make_runner(memory_file);
        ASSERT_TRUE(runner->start(program, args));
        EXPECT_EQ(read_all(*runner), args) << memory_file;
        runner->finish();
    }
    for (const char* name : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(test_support::read_file(dir.file(name)).has_value()) << name;
    }
}

TEST(ReadelfRunner, QuotedWordsLoseTheirQuotes) {
    test_support::temp_dir dir;
    std::string program = make_echo_program(dir.file("my readelf"));
    struct {
        std::string word;
        std::string expected;
    } cases[] = {
        {"\"a b.elf\"", "a b.elf"}, {"\"\"", ""},           {"\"x\"y\"", "x\"y"},
        {"\"open", "\"open"},       {"close\"", "close\""}, {"in\"side\"", "in\"side\""},
    };
    for (const auto& c : cases) {
        tools::readelf_pipe runner;
        // The program's path holds a blank and is quoted too, so it starts only if the enclosing
        // pair is taken off the program as well as off the arguments.
        ASSERT_TRUE(runner.start("\"" + program + "\"", {c.word})) << c.word;
        EXPECT_EQ(read_all(runner), lines{c.expected}) << c.word;
    }
}

TEST(ReadelfRunner, ProgramThatCannotStart) {
    test_support::temp_dir dir;
    std::string not_executable = dir.file("readelf");
    test_support::write_file(not_executable, "#!/bin/sh\necho no\n");
    // Without an execute bit the start fails even for root, so the case holds whoever runs the
    // tests.
    chmod(not_executable.c_str(), 0644);
    const std::string programs[] = {
        dir.file("missing-readelf"),
        not_executable,
        dir.path(),
        "no-such-readelf-in-path-at-all",
        "",
    };
    for (const bool memory_file : {false, true}) {
        for (const auto& p : programs) {
            const auto runner = make_runner(memory_file);
            EXPECT_FALSE(runner->start(p, {"x.elf", "-S", "-W"})) << p;
            EXPECT_FALSE(runner->failure().empty()) << p;
            std::string_view line;
            EXPECT_FALSE(runner->next(line)) << p;
            // finish() must also be harmless after a start that failed, so callers need no
            // separate path for it.
            runner->finish();
        }
    }
}

TEST(ReadelfRunner, LongLinesComeWhole) {
    test_support::temp_dir dir;
    // One line of over 200000 characters, one that ends in CRLF and one that ends with the output:
    // each must come as a single line without its line end.
    std::string long_name(200000, 'n');
    std::string listing = "   1: 9d000000     4 OBJECT  GLOBAL DEFAULT    2 " + long_name + "\n" +
                          std::string(511, 'a') + "\r\n" + "last line without a line feed";
    test_support::write_file(dir.file("listing"), listing);
    std::string program = dir.file("fake-readelf");
    test_support::write_file(program, "#!/bin/sh\ncat \"$1\"\n");
    chmod(program.c_str(), 0755);

    for (const bool memory_file : {false, true}) {
        const auto runner = make_runner(memory_file);
        ASSERT_TRUE(runner->start(program, {dir.file("listing")}));
        lines got = read_all(*runner);
        ASSERT_EQ(got.size(), 3u) << memory_file;
        EXPECT_EQ(got[0], "   1: 9d000000     4 OBJECT  GLOBAL DEFAULT    2 " + long_name);
        EXPECT_EQ(got[1], std::string(511, 'a'));
        EXPECT_EQ(got[2], "last line without a line feed");
    }
}

TEST(ReadelfRunner, FinishWithoutReadingAndStartAgain) {
    test_support::temp_dir dir;
    std::string program = dir.file("chatty");
    // More output than a pipe holds: finish() must drain it, not hang or leave a zombie.
    test_support::write_file(program,
                             "#!/bin/sh\ni=0\nwhile [ $i -lt 20000 ]; do echo \"line $i of output "
                             "that fills the pipe\"; i=$((i+1)); done\necho gone >&2\nexit 3\n");
    chmod(program.c_str(), 0755);
    tools::readelf_pipe runner;
    ASSERT_TRUE(runner.start(program, {}));
    std::string_view line;
    ASSERT_TRUE(runner.next(line));
    EXPECT_EQ(line, "line 0 of output that fills the pipe");
    runner.finish();
    // The 19999 lines left unread are gone after finish(); next() must not hand out leftovers of
    // the ended run.
    EXPECT_FALSE(runner.next(line));

    // Starting the same runner again begins at the first line, so all 20000 are counted.
    ASSERT_TRUE(runner.start(program, {}));
    EXPECT_EQ(read_all(runner).size(), 20000u);  // the exit status is not examined
}
