// footprint-diff on two JSON files of stackdepth: the depths compared, the stack's growth
// budget, and the mixes of inputs and options it refuses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

const std::string image_dir = std::string(TOOLS_BUILD_DIR) + "/examples";

// stackdepth's figures of `image` written to `path`.
std::string figures(const std::string& image, const std::string& path,
                    const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {test_support::program("stackdepth"), "--max-stack=stack",
                                     "--json", path};
    // Extra options go in before the image, which stays the last argument.
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(image);
    // The check is an EXPECT, so a failed run marks the test and still returns the path; the
    // caller then goes on with whatever file is there.
    const auto r = test_support::run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
}

// Takes the largest depth over all entry points, starting from 0. Each depth must be a number: get
// throws on the null that stackdepth writes for an unbounded stack, so this suits bounded images
// only.
std::uint64_t deepest(const std::string& path) {
    const json f = json::parse(test_support::read_file(path).value_or("{}"));
    std::uint64_t d = 0;
    for (const json& e : f["entries"]) {
        d = std::max(d, e["depth"].get<std::uint64_t>());
    }
    return d;
}

// Checks nothing itself, because the tests expect different statuses: 0 for a comparison within
// budget, 2 for an exceeded budget and 1 for refused input.
test_support::run_result diff(const std::vector<std::string>& args) {
    std::vector<std::string> all = {test_support::program("footprint-diff")};
    all.insert(all.end(), args.begin(), args.end());
    return test_support::run(all);
}

// The assembly example against the C example: both start at _reset, the C one deeper.
TEST(FootprintDiffStack, GrowthBudgetAtAndBelowTheGrowth) {
    test_support::temp_dir dir;
    const std::string old_figures = figures(image_dir + "/image/app.elf", dir.file("old.json"));
    const std::string new_figures = figures(image_dir + "/c_app/c_app.elf", dir.file("new.json"));
    const std::uint64_t old_depth = deepest(old_figures);
    const std::uint64_t new_depth = deepest(new_figures);
    // The rest of the test rests on this order. The depths are unsigned, so a smaller new depth
    // would wrap in the subtraction, and the budget one byte below the growth needs a growth of at
    // least 1.
    ASSERT_GT(new_depth, old_depth);
    const std::string growth = std::to_string(new_depth - old_depth);
    const std::string change = "+" + growth;

    // The budget equals the growth exactly, which pins the limit as inclusive: only growth beyond
    // it counts as exceeding.
    const auto within = diff(
        {"--max-stack-growth", growth, "--markdown", dir.file("s.md"), old_figures, new_figures});
    EXPECT_EQ(within.status, 0) << within.err;
    EXPECT_EQ(within.err, "");
    // rfind with position 0 can match only at the start, so this is a prefix test: the opening
    // lines must agree to the byte, while the text after them is left to the later checks.
    EXPECT_EQ(
        within.out.rfind("footprint-diff: " + old_figures + " -> " + new_figures +
                             " (stack figures of stackdepth)\nVerdict: within every "
                             "budget; stack " +
                             change + " bytes\n  within budget: stack growth " + change +
                             " bytes (deepest " + std::to_string(old_depth) + " -> " +
                             std::to_string(new_depth) + " bytes), at most " + growth + " bytes\n",
                         0),
        0u)
        << within.out;
    // _reset in both; the row of the entry point with its change.
    EXPECT_NE(within.out.find("Entry points (bytes): 1 changed, 0 unchanged\n"), std::string::npos)
        << within.out;
    // The row is compared word by word, so column widths may change without breaking the test.
    // Word 0 is the name, and words 1 to 3 are the old depth, the new depth and the change.
    std::vector<std::string> reset_row;
    for (const std::string& line : test_support::lines_of(within.out)) {
        // The blank after the name keeps out rows of longer names that merely begin with _reset.
        if (line.rfind("  _reset ", 0) == 0) {
            std::istringstream words(line);
            for (std::string w; words >> w;) {
                reset_row.push_back(w);
            }
        }
    }
    // This must be an ASSERT: with fewer than four words, begin() + 4 below would point past the
    // end of the vector.
    ASSERT_GE(reset_row.size(), 4u) << within.out;
    EXPECT_EQ(
        std::vector<std::string>(reset_row.begin() + 1, reset_row.begin() + 4),
        (std::vector<std::string>{std::to_string(old_depth), std::to_string(new_depth), change}));
    // The Markdown heading names the files by their last path component, unlike the text output,
    // which repeats the paths as they were given.
    const std::string markdown = test_support::read_file(dir.file("s.md")).value_or("");
    EXPECT_EQ(markdown.rfind("## footprint-diff: old.json -> new.json (stack)\n\n**Verdict: "
                             "within every budget; stack " +
                                 change + " bytes**\n",
                             0),
              0u)
        << markdown;

    // One byte less than the growth is the largest budget that must fail. Together with the run
    // above it fixes the limit from both sides.
    const auto over = diff({"--max-stack-growth", std::to_string(new_depth - old_depth - 1),
                            old_figures, new_figures});
    EXPECT_EQ(over.status, 2);
    EXPECT_NE(over.out.find("Verdict: 1 of 1 budget exceeded; stack " + change +
                            " bytes\n"
                            "  BUDGET EXCEEDED: stack growth " +
                            change),
              std::string::npos)
        << over.out;
    // A percentage of OLD's deepest figure, rounded down to bytes.
    const std::uint64_t hundredths = (new_depth - old_depth) * 10000 / old_depth + 100;
    // The growth is scaled to hundredths of a percent, and the added 100 is one whole percent, so
    // cutting to whole percents still leaves enough room. With 56 bytes growing to 100, 44 * 10000
    // / 56 + 100 is 7957, which gives 79%, and 56 * 79 / 100 allows 44 bytes, just the growth.
    const std::string percent = std::to_string(hundredths / 100) + "%";
    const auto share = diff({"--max-stack-growth=" + percent, old_figures, new_figures});
    EXPECT_EQ(share.status, 0) << share.out;
    // The expected byte limit is worked out from the whole percent that was passed, not from the
    // hundredths, and the integer division rounds it down as the tool must.
    EXPECT_NE(share.out.find("at most " + percent + " of OLD's deepest, " +
                             std::to_string(old_depth * (hundredths / 100) / 100) + " bytes\n"),
              std::string::npos)
        << share.out;
    // Without a budget: the change alone, status 0; the same file twice: no change.
    const auto plain = diff({old_figures, new_figures});
    EXPECT_EQ(plain.status, 0);
    EXPECT_NE(plain.out.find("\nVerdict: stack " + change + " bytes\n"), std::string::npos);
    // With one file on both sides the verdict must read "no change" and not a change of zero
    // bytes.
    const auto same = diff({old_figures, old_figures});
    EXPECT_EQ(same.status, 0);
    EXPECT_NE(same.out.find("\nVerdict: no change\n"), std::string::npos) << same.out;
}

// An unbounded stack has no growth that could be held against a number, so it must exceed the
// budget however large that is. The test also covers entry points found on one side only.
TEST(FootprintDiffStack, AnUnboundedNewStackExceedsTheBudget) {
    test_support::temp_dir dir;
    const std::string old_figures = figures(image_dir + "/image/app.elf", dir.file("old.json"));
    // A recursion without a bound in NEW: the fixture's own entry point.
    test_support::write_file(dir.file("loop.S"),
                             "        .set noreorder\n        .text\n        .globl _start\n"
                             "        .type _start, @function\n_start: addiu $sp, $sp, -8\n"
                             "        bal _start\n        nop\n        .size _start, .-_start\n");
    // The program is a single function that takes 8 bytes of stack and calls itself through bal.
    // -nostdlib keeps start-up code out, so _start is the only entry point and the name the
    // verdict must give.
    const auto as = test_support::run({"mipsel-linux-gnu-gcc", "-nostdlib", "-static", "-e",
                                       "_start", dir.file("loop.S"), "-o", dir.file("loop.elf")});
    ASSERT_EQ(as.status, 0) << as.err;
    // Unlike figures(), this run passes no --max-stack. stackdepth must then end with status 0
    // although the stack has no bound, and leave the judgement to footprint-diff.
    const auto made = test_support::run({test_support::program("stackdepth"), "--json",
                                         dir.file("new.json"), dir.file("loop.elf")});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto r = diff({"--max-stack-growth", "1000", old_figures, dir.file("new.json")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("Verdict: 1 of 1 budget exceeded; stack unbounded in NEW\n"
                         "  BUDGET EXCEEDED: the stack of NEW is unbounded (_start)\n"),
              std::string::npos)
        << r.out;
    // Entry points are paired by name. _start is only in NEW and _reset only in OLD, so neither
    // has a change to show, and each row has a dash for the missing side.
    EXPECT_NE(r.out.find("  _start    -  unbounded       -            added\n"), std::string::npos)
        << r.out;
    // Both row checks fix the column spacing as well, and this one fixes the assembly example's
    // depth at 56 bytes, so a change to that example's stack use has to be followed here.
    EXPECT_NE(r.out.find("  _reset   56          -       -            removed\n"),
              std::string::npos)
        << r.out;
}

// A file given as a pipe is read whole: stack figures, and a report of footprint as before.
TEST(FootprintDiffStack, PipesAreReadWhole) {
    test_support::temp_dir dir;
    const std::string old_figures = figures(image_dir + "/image/app.elf", dir.file("old.json"));
    const std::string new_figures = figures(image_dir + "/c_app/c_app.elf", dir.file("new.json"));
    test_support::run_options piped;
    // The old figures reach the tool through its standard input, while the new ones remain an
    // ordinary file. The header must then name the old side /dev/stdin, the path it was given.
    piped.input = test_support::read_file(old_figures).value_or("");
    const auto stack = test_support::run(
        {test_support::program("footprint-diff"), "/dev/stdin", new_figures}, piped);
    EXPECT_EQ(stack.status, 0) << stack.err;
    // The expected text stops after the plus sign: the direction of the change is checked, not its
    // size, which the budget test covers.
    EXPECT_EQ(stack.out.rfind("footprint-diff: /dev/stdin -> " + new_figures +
                                  " (stack figures of stackdepth)\nVerdict: stack +",
                              0),
              0u)
        << stack.out;
    // footprint makes a memory report here, so the second half of the test takes the tool through
    // its other kind of input.
    const auto report =
        test_support::run({test_support::program("footprint"),
                           std::string(TOOLS_SOURCE_DIR) + "/examples/image/footprint.cfg",
                           "readelf", image_dir + "/image/app.elf",
                           image_dir + "/image/app.output_mapping", "-json", dir.file("app.json")});
    ASSERT_EQ(report.status, 0) << report.out << report.err;
    piped.input = test_support::read_file(dir.file("app.json")).value_or("");
    // The same report is given as pipe and as file. A piped copy that was cut short could not
    // compare equal, so "no change" shows that all of it arrived.
    const auto memories = test_support::run(
        {test_support::program("footprint-diff"), "/dev/stdin", dir.file("app.json")}, piped);
    EXPECT_EQ(memories.status, 0) << memories.err;
    EXPECT_NE(memories.out.find("\nVerdict: no change\n"), std::string::npos) << memories.out;
}

TEST(FootprintDiffStack, MixedInputsAndOptionsAreRefused) {
    test_support::temp_dir dir;
    const std::string stack = figures(image_dir + "/image/app.elf", dir.file("app.stack.json"));
    const auto report =
        test_support::run({test_support::program("footprint"),
                           std::string(TOOLS_SOURCE_DIR) + "/examples/image/footprint.cfg",
                           "readelf", image_dir + "/image/app.elf",
                           image_dir + "/image/app.output_mapping", "-json", dir.file("app.json")});
    ASSERT_EQ(report.status, 0) << report.out << report.err;
    // One refused command line, without the program name, and the complete error text it must
    // give.
    struct refusal {
        std::vector<std::string> args;
        std::string message;
    };
    // The rows cover a stack file paired with a memory report, a memory budget on stack files,
    // JSON output asked of a stack comparison, and a stack budget on memory reports. The messages
    // repeat the file paths, so they are built from the temporary directory at run time.
    const std::vector<refusal> table = {
        {{stack, dir.file("app.json")},
         "Error : " + dir.file("app.json") +
             " is not stack figures of stackdepth: no \"format\": \"stackdepth figures\"\n"},
        {{"--max-growth", "RAM=10", stack, stack},
         "Error : --max-use, --max-growth and --require-equal-replicas budget the memories of "
         "footprint reports; " +
             stack + " and " + stack +
             " are stack figures of stackdepth (--max-stack-growth budgets them)\n"},
        {{"--json", dir.file("c.json"), stack, stack},
         "Error : --json writes comparisons of footprint reports; stack figures of stackdepth "
         "are compared as text and Markdown only\n"},
        {{"--max-stack-growth", "64", dir.file("app.json"), dir.file("app.json")},
         "Error : --max-stack-growth compares the JSON files of stackdepth; " +
             dir.file("app.json") + " and " + dir.file("app.json") +
             " are no stack figures of stackdepth\n"},
    };
    // Status 1 sets a refusal apart from the 2 of an exceeded budget. Standard output must stay
    // empty, so the tool has to refuse before it prints any part of a comparison.
    for (const refusal& c : table) {
        const auto r = diff(c.args);
        EXPECT_EQ(r.status, 1) << c.args.front();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
    }
    // The refused --json run must not leave an output file behind, not even an empty one;
    // read_file gives no value for a file that is absent.
    EXPECT_FALSE(test_support::read_file(dir.file("c.json")).has_value());
    // Here the inputs are fine and the limit's text is not. Only the start of the message is
    // compared, since the usage text follows it.
    const auto bad_limit = diff({"--max-stack-growth", "lots", stack, stack});
    EXPECT_EQ(bad_limit.status, 1);
    EXPECT_EQ(bad_limit.err.rfind("Error : --max-stack-growth: \"lots\" is not a byte count (at "
                                  "most 4294967295) or a percentage\nUsage : footprint-diff",
                                  0),
              0u)
        << bad_limit.err;
}

}  // namespace
