// The deadline of test_support::run: a program that hangs fails the test instead of blocking
// the suite.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace {

test_support::run_result hung_run;

void run_with_short_deadline(const std::string& script) {
    test_support::run_options options;
    options.deadline_seconds = 1;
    hung_run = test_support::run({"sh", "-c", script}, options);
}

TEST(ProgramRun, AHungProgramIsKilledAtTheDeadlineAndFailsTheTest) {
    // Still writing, holding its streams through a child, or with its streams closed.
    const std::vector<std::string> scripts = {"while :; do echo tick; sleep 0.1; done",
                                              "sleep 30 & wait", "exec >&- 2>&-; sleep 30"};
    for (const auto& script : scripts) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_NONFATAL_FAILURE(run_with_short_deadline(script), "did not end within 1 s");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << script;
        EXPECT_EQ(hung_run.status, 128 + 9) << script;
    }
}

TEST(ProgramRun, AProgramThatEndsInTimeKeepsItsStatusAndStreams) {
    const auto result = test_support::run({"sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "out\n");
    EXPECT_EQ(result.err, "err\n");
}

TEST(ProgramRun, ATestsOwnEnvironmentEntryReplacesAnInheritedOne) {
    ASSERT_EQ(setenv("PROGRAM_RUN_SETTING", "inherited", 1), 0);
    ASSERT_EQ(setenv("PROGRAM_RUN_KEPT", "inherited", 1), 0);
    test_support::run_options options;
    options.env = {"PROGRAM_RUN_SETTING=own"};
    // env lists every entry, a duplicate too.
    const auto result = test_support::run({"sh", "-c", "env | grep ^PROGRAM_RUN_ | sort"}, options);
    unsetenv("PROGRAM_RUN_SETTING");
    unsetenv("PROGRAM_RUN_KEPT");
    EXPECT_EQ(result.out, "PROGRAM_RUN_KEPT=inherited\nPROGRAM_RUN_SETTING=own\n");
}

}  // namespace
