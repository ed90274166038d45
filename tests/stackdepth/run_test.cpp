// stackdepth run as a user runs it: on the example image (its assembly checked by hand),
// on hand-written assembly of the frames and calls it must follow, and on every error.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixture_build.h"
#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Runs the built stackdepth program as a child process and compares its exit status, streams, JSON
// and Markdown with figures worked out by hand. Tests pass their options through one helper, then
// read the JSON report back into a map keyed by function name. The frames tests share two images,
// one per byte order, built on first use and kept until the process ends; the example tests read
// an image that must already be in the build directory. Annotations and reports go to a temporary
// directory of each test, so tests do not depend on their order. Status 0 stands for success, 1
// for an error and 2 for a budget that is not met.
const std::string example_image = std::string(TOOLS_BUILD_DIR) + "/examples/image/app.elf";

// Callers give the arguments without the program name, which is put in front as argv[0]. A failing
// status is returned like any other result, so each test decides what it expects.
test_support::run_result stackdepth(const std::vector<std::string>& args) {
    std::vector<std::string> all = {test_support::program("stackdepth")};
    all.insert(all.end(), args.begin(), args.end());
    return test_support::run(all);
}

// The violations of doc/stackdepth.schema.json in `file`, or empty.
std::string schema_violations(const std::string& file) {
    // The validator is a Python script run in a process of its own. On failure both of its streams
    // are returned, so that comparing the result with "" prints the violations in the test log.
    const auto r = test_support::run(
        {TOOLS_SYSTEM_PYTHON, std::string(TOOLS_SOURCE_DIR) + "/tests/support/validate_json.py",
         std::string(TOOLS_SOURCE_DIR) + "/doc/stackdepth.schema.json", file});
    return r.status == 0 ? "" : r.out + r.err;
}

// A missing file reads as an empty object, and malformed text gives a discarded value, because the
// last argument turns parse exceptions off. Callers therefore check the exit status first.
json read_json(const std::string& path) {
    return json::parse(test_support::read_file(path).value_or("{}"), nullptr, false);
}

// A report without "functions" gives an empty map. Two functions of the same name would leave just
// the later one, so a test that relies on this map for completeness has to check its size too.
std::map<std::string, json> by_name(const json& figures) {
    std::map<std::string, json> out;
    for (const json& f : figures.value("functions", json::array())) {
        out[f["name"].get<std::string>()] = f;
    }
    return out;
}

// frames.S assembled and linked once for the whole program (little endian), and big endian.
struct frames_images {
    // Both images are called frames.elf, so each build gets its own directory. The directories are
    // members because the image paths below are valid just as long as these objects live.
    test_support::temp_dir dir;
    test_support::temp_dir big_dir;
    std::string little;
    std::string big;
    frames_images() {
        const std::string source = test_support::stackdepth_fixture("frames.S");
        little = test_support::build_image(dir.path(), "frames.elf", {source}, {});
        big = test_support::build_image(big_dir.path(), "frames.elf", {source}, {"-EB"});
    }
};

// The local static builds the images at the first call and hands out the same object afterwards.
// Its directories are removed at normal process exit, after the tests, so the returned paths stay
// usable. Tests must treat the files as read-only, since later tests run on them too.
const frames_images& frames() {
    static const frames_images images;
    return images;
}

// The hand-written figures of frames.S, with its dynamic frame bounded and its pointer call
// given a target.
TEST(StackdepthFrames, EachFunctionAsWrittenInItsComment) {
    test_support::temp_dir dir;
    // Both notes are needed for a finite _start: fp_frame allocates an amount the code does not
    // reveal, and the target of register_call's pointer call is not in its instructions.
    test_support::write_file(dir.file("notes"), "frame fp_frame 100\ncalls register_call leaf_b\n");
    const auto r = stackdepth(
        {"--annotations", dir.file("notes"), "--json", dir.file("f.json"), frames().little});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(schema_violations(dir.file("f.json")), "");
    const auto functions = by_name(read_json(dir.file("f.json")));
    // The frame of a site is the stack in use at that call, not the function's maximum. A tail
    // call shows 0 because the caller's frame is already released: tail_jump has a frame of 8, yet
    // its depth is max(8, 0 + 48) = 48.
    struct site {
        std::string kind;
        std::uint64_t frame;
        bool dynamic;
        std::vector<std::string> targets;
    };
    struct expected {
        std::string name;
        std::uint64_t frame;
        bool dynamic;
        // Kept as json so that a row can hold either a number or nullptr, which compares equal to
        // the null reported for a function without a bound.
        json depth;
        std::vector<site> sites;
    };
    // A depth is the larger of the function's own frame and, over its calls, the frame at the site
    // plus the target's depth. For switch that is max(32, 32 + 40, 0 + 48) = 72, and for isr_tick
    // 64 + 48 = 112. The note of 100 bytes for fp_frame enters its depth and its call site, while
    // "frame" keeps the 24 found in the code. A null depth comes from recursion (self), from a
    // callee that is not analysed (to_micro calling tiny) or from a stray jump.
    const std::vector<expected> table = {
        {"steps", 48, false, 48, {{"call", 48, false, {"leaf_a"}}}},
        {"fp_frame", 24, true, 100, {{"call", 100, true, {"leaf_a"}}}},
        {"big", 74560, false, 74600, {{"call", 74560, false, {"leaf_b"}}}},
        {"pc_read", 8, false, 8, {}},
        {"delay_frame", 16, false, 56, {{"call", 16, false, {"leaf_b"}}}},
        {"register_call",
         8,
         false,
         48,
         {{"call", 8, false, {"leaf_a"}}, {"indirect_call", 8, false, {"leaf_b"}}}},
        {"likely", 8, false, 48, {{"call", 8, false, {"leaf_b"}}}},
        {"switch",
         32,
         false,
         72,
         {{"call", 32, false, {"leaf_b"}}, {"tail_call", 0, false, {"steps"}}}},
        {"tail_jump", 8, false, 48, {{"tail_call", 0, false, {"steps"}}}},
        {"leaf_a", 0, false, 0, {}},
        {"leaf_b", 40, false, 40, {}},
        {"isr_tick", 64, false, 112, {{"call", 64, false, {"steps"}}}},
        {"self", 16, false, nullptr, {{"call", 16, false, {"self"}}}},
        {"own_stack", 0, false, 40, {{"call", 0, false, {"leaf_b"}}}},
        {"dsp_branch", 8, false, 48, {{"call", 8, false, {"leaf_b"}}}},
        {"to_micro", 8, false, nullptr, {{"call", 8, false, {"tiny"}}}},
        {"stray", 0, false, nullptr, {{"stray_jump", 0, false, {}}}},
        {"_start", 0, false, 74600, {}},
    };
    for (const expected& e : table) {
        // Stops the test before the lookup below, which would throw for a missing name and hide
        // which row failed.
        ASSERT_EQ(functions.count(e.name), 1u) << e.name;
        const json& f = functions.at(e.name);
        EXPECT_EQ(f["status"], "analysed") << e.name;
        EXPECT_EQ(f["frame"], e.frame) << e.name;
        EXPECT_EQ(f["dynamic"], e.dynamic) << e.name;
        EXPECT_EQ(f["depth"], e.depth) << e.name;
        // The row for _start leaves its sites empty, so just their number is checked here. Its
        // depth still covers the calls: with a frame of 0 it equals the 74600 of big, the deepest
        // callee.
        if (e.name == "_start") {
            EXPECT_EQ(f["calls"].size(), 9u);
            continue;
        }
        // The sizes must agree before the loop indexes the report, since reading past the end of a
        // const json array is undefined.
        ASSERT_EQ(f["calls"].size(), e.sites.size()) << e.name;
        for (std::size_t i = 0; i < e.sites.size(); ++i) {
            const json& c = f["calls"][i];
            EXPECT_EQ(c["kind"], e.sites[i].kind) << e.name;
            EXPECT_EQ(c["frame"], e.sites[i].frame) << e.name;
            EXPECT_EQ(c["dynamic"], e.sites[i].dynamic) << e.name;
            // Targets are compared as an ordered array; the stray jump's row expects an empty one.
            EXPECT_EQ(c["targets"], json(e.sites[i].targets)) << e.name;
        }
    }
    // These three functions stay out of the table because its loop expects the status "analysed".
    // They must still be listed with the reason they were skipped, and to_micro's null depth above
    // depends on tiny being one of them.
    EXPECT_EQ(functions.at("broken")["status"], "invalid_instruction");
    EXPECT_EQ(functions.at("tiny")["status"], "other_isa");
    EXPECT_EQ(functions.at("tiny")["isa"], "micromips");
    EXPECT_EQ(functions.at("sixteen")["status"], "other_isa");
    EXPECT_EQ(functions.at("sixteen")["isa"], "mips16");
}

// The targets of one call site by its address, ahead of those of its function.
TEST(StackdepthFrames, TargetsOfACallSiteByAddress) {
    test_support::temp_dir dir;
    // A first run without notes finds the address of the pointer call, so the test does not fix an
    // address that would move whenever frames.S changes. It ends with 0 although _start has no
    // bound, because no budget is given.
    ASSERT_EQ(stackdepth({"--json", dir.file("plain.json"), frames().little}).status, 0);
    const auto plain = by_name(read_json(dir.file("plain.json")));
    const json& calls = plain.at("register_call")["calls"];
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[1]["kind"], "indirect_call");
    char address[16];
    // Eight hex digits with "0x" and the terminating null take 11 of the 16 bytes.
    std::snprintf(address, sizeof address, "0x%08x", calls[1]["site"].get<unsigned>());
    // The two notes disagree on purpose. Were the function's note to win, the target would be
    // leaf_a and the depth max(8, 8 + 0) = 8, far from the figure expected below.
    test_support::write_file(dir.file("notes"),
                             "frame fp_frame 100\ncalls register_call leaf_a\n"
                             "calls " +
                                 std::string(address) + " big\n");
    const auto r = stackdepth(
        {"--annotations", dir.file("notes"), "--json", dir.file("f.json"), frames().little});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto functions = by_name(read_json(dir.file("f.json")));
    const json& f = functions.at("register_call");
    // The list holds big alone: the note for the address replaces the function's targets and is
    // not merged with them.
    EXPECT_EQ(f["calls"][1]["targets"], json({"big"}));
    // 8 bytes at the site, then big's 74560 and leaf_b's 40.
    EXPECT_EQ(f["depth"], 8 + 74600);
}

TEST(StackdepthFrames, BigEndianGivesTheSameFigures) {
    test_support::temp_dir dir;
    ASSERT_EQ(stackdepth({"--json", dir.file("el.json"), frames().little}).status, 0);
    ASSERT_EQ(stackdepth({"--json", dir.file("eb.json"), frames().big}).status, 0);
    json little = read_json(dir.file("el.json"));
    json big = read_json(dir.file("eb.json"));
    // Two reports that both lack functions would compare equal, so the first must have some before
    // the comparison means anything.
    ASSERT_FALSE(little["functions"].empty());
    EXPECT_EQ(little["functions"], big["functions"]);
    EXPECT_EQ(little["entries"], big["entries"]);
}

// Each reason an entry point has no bound, with the end of its path in the table.
TEST(StackdepthFrames, UnboundedEntriesSayWhy) {
    test_support::temp_dir dir;
    // No notes are given, so that fp_frame keeps its unknown size. The ELF entry _start is
    // reported without being asked for, which makes six entry points with the five named here.
    const auto r =
        stackdepth({"--entry", "self", "--entry", "stray", "--entry", "broken", "--entry", "tiny",
                    "--entry", "sixteen", "--json", dir.file("f.json"), frames().little});
    ASSERT_EQ(r.status, 0) << r.err;
    const json figures = read_json(dir.file("f.json"));
    std::map<std::string, json> entries;
    for (const json& e : figures["entries"]) {
        entries[e["function"].get<std::string>()] = e;
    }
    struct reason_case {
        // The entry is where the path starts and the function is where the bound is lost. They
        // differ for _start, whose path ends in fp_frame. The text is a fragment, cut before
        // addresses that depend on the link.
        std::string entry;
        std::string reason;
        std::string function;
        std::string text;
    };
    const std::vector<reason_case> table = {
        {"_start", "dynamic_frame", "fp_frame", "dynamic frame of fp_frame without a bound"},
        {"self", "recursion", "self", "recursion self -> self without a bound"},
        {"stray", "stray_jump", "stray", "which is no function's start"},
        {"broken", "not_analysed", "broken", "invalid instruction at 0x"},
        {"tiny", "not_analysed", "tiny", "tiny is microMIPS code, not analysed"},
        {"sixteen", "not_analysed", "sixteen", "sixteen is MIPS16 code, not analysed"},
    };
    for (const reason_case& c : table) {
        ASSERT_EQ(entries.count(c.entry), 1u) << c.entry;
        const json& e = entries.at(c.entry);
        EXPECT_FALSE(e["bounded"].get<bool>()) << c.entry;
        EXPECT_EQ(e["unbounded"]["reason"], c.reason) << c.entry;
        EXPECT_EQ(e["unbounded"]["function"], c.function) << c.entry;
        // The same wording has to appear in the JSON and in the printed table, so a change to one
        // of these messages is checked in both places.
        EXPECT_NE(e["unbounded"]["text"].get<std::string>().find(c.text), std::string::npos)
            << e.dump();
        EXPECT_NE(r.out.find(c.text), std::string::npos) << c.entry;
    }
    // A cycle names its first function again at the end, so direct recursion gives two elements.
    EXPECT_EQ(entries.at("self")["unbounded"]["cycle"], json({"self", "self"}));
    // Each step of a path shows the function's frame and the address it was called from. Without a
    // note, fp_frame counts with the 24 bytes known from its code.
    EXPECT_NE(r.out.find("_start 0 > fp_frame 24 @0x"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nVerdict: no budget given; 6 entry points unbounded\n"),
              std::string::npos)
        << r.out;
    // The indirect call, with the site to annotate; the functions not analysed.
    EXPECT_NE(r.out.find("register_call  indirect call"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("tiny      0x"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("microMIPS code"), std::string::npos) << r.out;
}

TEST(StackdepthFrames, ARecursionBoundAndStackedInterrupts) {
    test_support::temp_dir dir;
    // Trailing comments and a comment line are part of the input under test. An interrupt line
    // without a level means level 1; functions of one level do not stack on each other, so that
    // level adds the deeper of isr_tick (112) and pc_read (8).
    test_support::write_file(dir.file("notes"),
                             "# bounds\n"
                             "recursion self 4\n"
                             "frame fp_frame 100   # the largest allocation\n"
                             "calls register_call leaf_b\n"
                             "entry self\n"
                             "interrupt isr_tick pc_read\n"
                             "interrupt leaf_b level 2\n");
    // The budget equals the stacked total, 74600 + 112 + 40 = 74752, so this run shows that
    // reaching the budget exactly still passes.
    const auto r = stackdepth({"--annotations", dir.file("notes"), "--max-stack", "74752", "--json",
                               dir.file("f.json"), frames().little});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(schema_violations(dir.file("f.json")), "");
    const json figures = read_json(dir.file("f.json"));
    // self: 3 repeated calls of 16 bytes, then its own frame of 16.
    EXPECT_EQ(by_name(figures).at("self")["depth"], 64);
    // _start 74600 + isr_tick 112 (level 1, deeper than pc_read) + leaf_b 40 (level 2).
    EXPECT_EQ(figures["stacked"]["depth"], 74752);
    EXPECT_EQ(figures["stacked"]["task"], "_start");
    // pc_read is absent from the list because isr_tick stands for level 1.
    EXPECT_EQ(figures["stacked"]["interrupts"],
              json::parse(R"([{"function":"isr_tick","level":1,"depth":112},)"
                          R"({"function":"leaf_b","level":2,"depth":40}])"));
    EXPECT_NE(r.out.find("  _start 74600 + isr_tick 112 (level 1) + leaf_b 40 (level 2) = 74752 "
                         "bytes (100.0% of the budget)\n"),
              std::string::npos)
        << r.out;
    // One byte less and the stacked check fails, the entry points' checks still pass.
    const auto over =
        stackdepth({"--annotations", dir.file("notes"), "--max-stack", "74751", frames().little});
    EXPECT_EQ(over.status, 2);
    // The six checks are the entry points _start and self, the interrupt functions isr_tick,
    // pc_read and leaf_b, and the stacked total.
    EXPECT_NE(over.out.find("Verdict: the budget of 74751 bytes (--max-stack) exceeded: 1 of 6 "
                            "checks\n"),
              std::string::npos)
        << over.out;
    // 74752 / 74751 is 100.001%, which rounds to 100.0%. The verdict thus has to come from the
    // byte counts and not from the printed percentage.
    EXPECT_NE(over.out.find("  BUDGET EXCEEDED: interrupts stacked on the deepest task 74752 of "
                            "74751 bytes (100.0%)\n"),
              std::string::npos)
        << over.out;
}

// The example image's assembly, checked by hand: _reset jumps to _start through $8 (a tail
// call), _start sets up the stack and calls main, whose 56-byte frame holds every call;
// exec_replica tail-calls reg_can__send; the small helpers are inlined in main and itr__tick.
TEST(StackdepthExample, TableWithTheStackSectionAsBudget) {
    test_support::temp_dir dir;
    // The word "stack" takes the budget from the size of the image's .stack section, here 2048
    // bytes, and 56 / 2048 is printed as 2.7%.
    const auto r = stackdepth({"--max-stack=stack", "--json", dir.file("app.json"), "--markdown",
                               dir.file("app.md"), example_image});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Kept apart because the image path depends on the build directory. The 12 call sites are
    // main's 8, one in each of the two replicas, the tail call of _reset and the call of main in
    // _start.
    const std::string head = "stackdepth: " + example_image + " (22 functions, 12 call sites)\n";
    // The whole output is compared, so any change in wording, column width or order must be
    // repeated here. The path goes on to a callee with a frame of 0, although main alone already
    // reaches the 56 bytes.
    EXPECT_EQ(r.out,
              head +
                  "Verdict: within the budget of 2048 bytes (.stack); deepest: _reset, 56 bytes "
                  "(2.7%)\n"
                  "  within budget: _reset 56 of 2048 bytes (2.7%)\n"
                  "\n"
                  "Entry points (bytes)\n"
                  "Entry   Kind       Depth  Budget  Deepest path\n"
                  "_reset  ELF entry     56    2.7%  _reset 0 > _start 0 @0xbfc00008 (tail) > "
                  "main 56 @0x9d00002c > main_component__initialisation 0 @0x9d000128\n"
                  "\n"
                  "Unreached functions (never called, no entry point): 10\n"
                  "  can_driver_read\n"
                  "  watchdog_kick\n"
                  "  speed_average__average\n"
                  "  ctx_speed__set_speed\n"
                  "  ctx_speed__get_filtered\n"
                  "  ctx_ticks__tick\n"
                  "  r2__speed_average__average\n"
                  "  r2__ctx_speed__set_speed\n"
                  "  r2__ctx_speed__get_filtered\n"
                  "  r2__ctx_ticks__tick\n");
    EXPECT_EQ(schema_violations(dir.file("app.json")), "");
    const json figures = read_json(dir.file("app.json"));
    const auto functions = by_name(figures);
    // The map drops duplicate names, so 22 entries also prove that the 22 functions counted in the
    // first line have distinct names.
    ASSERT_EQ(functions.size(), 22u);
    for (const auto& [name, f] : functions) {
        EXPECT_EQ(f["frame"], name == "main" ? 56 : 0) << name;
        EXPECT_FALSE(f["dynamic"].get<bool>()) << name;
    }
    EXPECT_EQ(functions.at("main")["calls"].size(), 8u);
    // Both replicas end in a jump to the same function, which must be reported as a tail call with
    // a known target. Using at() makes a missing call throw instead of reading outside the array.
    for (const char* replica : {"exec_replica", "r2__exec_replica"}) {
        const json& call = functions.at(replica)["calls"].at(0);
        EXPECT_EQ(call["kind"], "tail_call");
        EXPECT_EQ(call["targets"], json({"reg_can__send"}));
    }
    EXPECT_EQ(figures["budget"], json::parse(R"({"bytes":2048,"source":".stack"})"));
    const std::string markdown = test_support::read_file(dir.file("app.md")).value_or("");
    // A result of 0 from rfind with position 0 means the text starts with this prefix. Markdown
    // names the image without its directory and escapes underscores, hence \_reset.
    EXPECT_EQ(markdown.rfind("## stackdepth: app.elf\n\n**Verdict: within the budget of 2048 "
                             "bytes (.stack); deepest: \\_reset, 56 bytes (2.7%)**\n",
                             0),
              0u)
        << markdown;
    EXPECT_NE(markdown.find("| Entry | Kind | Depth | Budget | Deepest path |\n"
                            "|---|---|---:|---:|---|\n"
                            "| \\_reset | ELF entry | 56 | 2.7% | "),
              std::string::npos)
        << markdown;
}

// The exit status of a budget at, below and without a bound.
TEST(StackdepthBudget, StatusTwoWhenExceededOrUnbounded) {
    struct budget_case {
        std::vector<std::string> args;
        int status;
        std::string verdict;
    };
    // Covers both spellings of the option and a hexadecimal value, 0x38 = 3 * 16 + 8 = 56. A
    // budget equal to the depth passes and one byte less gives 2. An unbounded _start fails even
    // the largest accepted budget, 4294967295, yet ends with 0 when no budget is set.
    const std::vector<budget_case> table = {
        {{"--max-stack", "56", example_image}, 0, "within the budget of 56 bytes (--max-stack)"},
        {{"--max-stack=0x38", example_image}, 0, "within the budget of 56 bytes (--max-stack)"},
        {{"--max-stack=55", example_image},
         2,
         "the budget of 55 bytes (--max-stack) exceeded: 1 of 1 check"},
        {{example_image}, 0, "no budget given; deepest: _reset, 56 bytes"},
        {{"--max-stack", "4294967295", frames().little},
         2,
         "the budget of 4294967295 bytes (--max-stack) exceeded: 1 of 1 check"},
        {{frames().little}, 0, "no budget given; 1 entry point unbounded"},
    };
    for (const budget_case& c : table) {
        const auto r = stackdepth(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.front() << r.err;
        EXPECT_NE(r.out.find("Verdict: " + c.verdict), std::string::npos) << r.out;
    }
}

TEST(StackdepthUsage, HelpVersionAndUsageErrors) {
    // This run comes first because its output is reused below: a usage error prints its message
    // followed by the same help text.
    const auto help = stackdepth({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage : stackdepth [OPTION]... IMAGE.elf\n", 0), 0u);
    EXPECT_EQ(help.err, "");
    const auto version = stackdepth({"--version"});
    EXPECT_EQ(version.status, 0);
    // Just the start is compared, so a new version number does not break the test.
    EXPECT_EQ(version.out.rfind("stackdepth ", 0), 0u);
    struct usage_case {
        std::vector<std::string> args;
        std::string message;
    };
    // The files a.elf and b.elf are never created, so these errors must be found before an image
    // is opened. 4294967296 is one above the largest value a budget can take.
    const std::vector<usage_case> table = {
        {{}, "Error : an image is needed\n"},
        {{"a.elf", "b.elf"}, "Error : more than one image given\n"},
        {{"--frobnicate", "a.elf"}, "Error : unknown option --frobnicate\n"},
        {{"a.elf", "--entry"}, "Error : --entry needs a value\n"},
        {{"--max-stack=lots", "a.elf"},
         "Error : --max-stack: \"lots\" is neither a number of bytes (at most 4294967295) nor "
         "\"stack\"\n"},
        {{"--max-stack=4294967296", "a.elf"},
         "Error : --max-stack: \"4294967296\" is neither a number of bytes (at most "
         "4294967295) nor \"stack\"\n"},
    };
    for (const usage_case& c : table) {
        const auto r = stackdepth(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message + help.out) << r.err;
    }
}

// Each error: status 1, its message on standard error, nothing on standard output and no
// file written.
TEST(StackdepthErrors, EachEndsWithStatusOneAndWritesNothing) {
    test_support::temp_dir dir;
    test_support::write_file(dir.file("text.elf"), "not an image\n");
    // A stripped copy and an object file of the frames.
    const auto strip = test_support::run(
        {"mipsel-linux-gnu-strip", "-o", dir.file("stripped.elf"), frames().little});
    ASSERT_EQ(strip.status, 0) << strip.err;
    // The fixture build leaves this object file beside the linked image, and the Relocatable case
    // depends on it.
    const std::string object = frames().dir.file("frames.o");
    struct error_case {
        std::string name;
        std::vector<std::string> args;
        std::string annotations;  // written to dir/notes and given when not empty
        std::string message;
    };
    const std::string notes = dir.file("notes");
    const std::vector<error_case> table = {
        {"NotElf",
         {dir.file("text.elf")},
         "",
         "Error : " + dir.file("text.elf") + " is not an ELF file\n"},
        {"NotMips32",
         {test_support::program("stackdepth")},
         "",
         "Error : " + test_support::program("stackdepth") +
             " is not a MIPS32 image (ELF machine 62, 64-bit)\n"},
        {"Stripped",
         {dir.file("stripped.elf")},
         "",
         "Error : " + dir.file("stripped.elf") +
             " has no symbol table (stripped): its functions cannot be found\n"},
        {"Relocatable",
         {object},
         "",
         "Error : " + object + " is a relocatable object, not a linked image\n"},
        {"Missing",
         {dir.file("none.elf")},
         "",
         "Error : " + dir.file("none.elf") + " cannot be opened: No such file or directory\n"},
        {"NoStackSection",
         {"--max-stack=stack", frames().little},
         "",
         "Error : " + frames().little + " has no .stack section (--max-stack=stack)\n"},
        {"EntryMatchesNothing",
         {"--entry", "isr_nothing*", frames().little},
         "",
         "Error : --entry isr_nothing*: no function of " + frames().little + " matches\n"},
        {"UnknownAnnotation",
         {frames().little},
         "# fine\nrecurse self 3\n",
         "Error : " + notes +
             ":2: unknown annotation \"recurse\" (calls, recursion, frame, entry or interrupt)\n"},
        {"CallsWithoutTarget",
         {frames().little},
         "calls register_call\n",
         "Error : " + notes + ":1: calls needs a function or an address and at least one target\n"},
        {"RecursionOfZero",
         {frames().little},
         "recursion self 0\n",
         "Error : " + notes + ":1: \"0\" is not a count from 1 to 1000000000\n"},
        {"FrameNotANumber",
         {frames().little},
         "frame fp_frame 1k\n",
         "Error : " + notes + ":1: \"1k\" is not a number of bytes from 1 to 4294967295\n"},
        {"FrameWithoutBytes",
         {frames().little},
         "frame fp_frame\n",
         "Error : " + notes + ":1: frame needs a function and a number of bytes\n"},
        {"GlobMatchesNothing",
         {frames().little},
         "\n\ncalls register_call leaf_*\ncalls register_call op_*\n",
         "Error : " + notes + ":4: no function matches \"op_*\"\n"},
        {"NotAnIndirectCall",
         {frames().little},
         "calls 0x00000004 leaf_a\n",
         "Error : " + notes + ":1: 0x00000004 is no indirect call of the image\n"},
        {"BadAddress",
         {frames().little},
         "calls 0xg leaf_a\n",
         "Error : " + notes + ":1: \"0xg\" is not an address\n"},
        {"LevelTooHigh",
         {frames().little},
         "interrupt isr_tick level 256\n",
         "Error : " + notes + ":1: \"256\" is not a level from 1 to 255\n"},
        {"InterruptWithoutFunction",
         {frames().little},
         "interrupt level 2\n",
         "Error : " + notes + ":1: interrupt needs at least one function\n"},
        {"EntryWithoutFunction",
         {frames().little},
         "entry   # none\n",
         "Error : " + notes + ":1: entry needs at least one function\n"},
        {"ControlCharacterShown",
         {frames().little},
         "calls register_call op\x01\n",
         "Error : " + notes + ":1: no function matches \"op\\x01\"\n"},
    };
    for (const error_case& c : table) {
        std::vector<std::string> args = c.args;
        if (!c.annotations.empty()) {
            test_support::write_file(notes, c.annotations);
            // Inserted in front because a case's own arguments end with the image. The output
            // options then go before these, which gives outputs, notes, and the case's arguments.
            args.insert(args.begin(), {"--annotations", notes});
        }
        // Files are named after the case, so a report left by one case cannot be taken for the
        // output of another.
        const std::string json_file = dir.file(c.name + ".json");
        args.insert(args.begin(), {"--json", json_file, "--markdown", dir.file(c.name + ".md")});
        const auto r = stackdepth(args);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.message) << c.name;
        EXPECT_FALSE(test_support::read_file(json_file).has_value()) << c.name;
        EXPECT_FALSE(test_support::read_file(dir.file(c.name + ".md")).has_value()) << c.name;
    }
    // Stands outside the table because the loop creates the notes file for each case that uses
    // annotations, while here the file has to be absent.
    const auto unreadable = stackdepth({"--annotations", dir.file("absent"), frames().little});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.err, "Error : cannot read the annotations file " + dir.file("absent") +
                                  ": No such file or directory\n");
}

TEST(StackdepthErrors, OutputsThatAreInputsOrTheSameFile) {
    test_support::temp_dir dir;
    test_support::write_file(dir.file("notes"), "entry self\n");
    // The content is kept so that the check after the refused run can show the notes were neither
    // truncated nor replaced.
    const std::string before = test_support::read_file(dir.file("notes")).value_or("");
    // The clash must be found before either report is opened, which is why x may not exist
    // afterwards.
    const auto same =
        stackdepth({"--json", dir.file("x"), "--markdown", dir.file("x"), frames().little});
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(same.err, "Error : --markdown and --json name the same file " + dir.file("x") + "\n");
    EXPECT_FALSE(test_support::read_file(dir.file("x")).has_value());
    const auto over_input = stackdepth(
        {"--annotations", dir.file("notes"), "--json", dir.file("notes"), frames().little});
    EXPECT_EQ(over_input.status, 1);
    EXPECT_EQ(over_input.out, "");
    EXPECT_NE(over_input.err.find(dir.file("notes")), std::string::npos) << over_input.err;
    EXPECT_EQ(test_support::read_file(dir.file("notes")).value_or(""), before);
    // The parent directories do not exist and are not created for the user. The failure must also
    // leave standard output empty, so no table appears beside a report that could not be written.
    const auto no_dir = stackdepth({"--json", dir.file("no/such/dir.json"), frames().little});
    EXPECT_EQ(no_dir.status, 1);
    EXPECT_EQ(no_dir.out, "");
    EXPECT_EQ(no_dir.err, "Error : cannot write the JSON file " + dir.file("no/such/dir.json") +
                              ": No such file or directory\n");
}

}  // namespace
