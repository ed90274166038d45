// Batch runs through the server: output streaming, interrupts, the tool's working
// directory and arguments, wrong start lines, crashes, tools that cannot start, and runs
// requested while another is active.
#include "kelvo_session.h"
#include "server_under_test.h"
#include "support/file_text.h"
#include "support/program_run.h"
#include "test_client.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace kelvo_client;

namespace fs = std::filesystem;
using type = server_message::type;

namespace {

using client = test_client;

// Googletest builds a new fixture for each TEST_F, so these tests share no server: directories and
// runs left by one are not seen by the next. Tests that need their own options use plain TEST and
// build the server themselves.
class KelvoserverRun : public testing::Test {
  protected:
    // A fatal failure in SetUp makes googletest skip the test body, so the bodies need not check
    // the start again.
    void SetUp() override { ASSERT_EQ(server.start_error(), ""); }
    server_under_test server;
};

TEST_F(KelvoserverRun, OutputStreamsBackThenFinished) {
    client c(server);
    ASSERT_NE(c.connection, nullptr);
    // Text from the tool's error stream is expected in its place between the other lines, not
    // apart from them.
    EXPECT_EQ(c.run("echo hello\nstderr on the error stream\nunknown words\nbytes 100\n"),
              "hello\non the error stream\nunknown command: unknown words\n" + wire::pattern(100));
    EXPECT_EQ(c.run("echo second run\n"), "second run\n");
    ASSERT_TRUE(c.session.ping()) << c.session.error();
}

TEST_F(KelvoserverRun, ToolRunsInTheWorkingDirectoryWithItsArguments) {
    client c(server);
    ASSERT_NE(c.connection, nullptr);
    // No working directory has been made yet, so the tool is expected in the server's own. Both
    // expected paths are made canonical, because the tool's pwd may print a path with symbolic
    // links resolved.
    EXPECT_EQ(c.run("pwd\n"), "pwd: " + fs::canonical(server.cwd_path()).string() + "\n");
    ASSERT_TRUE(c.session.make_work_dir());
    ASSERT_TRUE(c.session.upload("in.txt", "uploaded\n"));
    const std::string dir = fs::canonical(server.work_dirs()[0]).string();
    // The first parent_path drops the program's name, the other two go up two directories:
    // /a/b/bin/kelvoserver gives /a/Provena.
    const std::string resource =
        fs::path(test_support::program("kelvoserver")).parent_path().parent_path().parent_path() /
        "Provena";
    EXPECT_EQ(c.run("pwd\nargs\ncat in.txt\n"),
              "pwd: " + dir + "\narg: -x\narg: -r=" + resource + "\nuploaded\n");
}

TEST_F(KelvoserverRun, ScriptEndsAtItsFirstNulByte) {
    client c(server);
    ASSERT_NE(c.connection, nullptr);
    // The length 25 is 10 characters, the NUL, 13 more and the literal's own closing NUL. Without
    // an explicit length the string would stop at the first NUL and the test would send nothing
    // after it.
    EXPECT_EQ(c.run(std::string("echo kept\n\0echo dropped\n", 25)), "kept\n");
}

TEST_F(KelvoserverRun, AScriptWithoutALastLineEndStillEnds) {
    client c(server);
    ASSERT_NE(c.connection, nullptr);
    // The quit command used to join the last line, and the tool waited for ever.
    EXPECT_EQ(c.run("echo one\necho two"), "one\ntwo\n");
    // A lone carriage return does not count as a line end: it stays in the echoed text and the
    // line feed follows it. With \r\n already there, no further line end shows up in the output.
    EXPECT_EQ(c.run("echo three\r"), "three\r\n");
    EXPECT_EQ(c.run("echo four\r\n"), "four\r\n");
    EXPECT_EQ(c.run(""), "");
    // Both cases at once: the part before the NUL has no line end of its own. 23 is 9 characters,
    // the NUL and 13 more.
    EXPECT_EQ(c.run(std::string("echo five\0echo not sent", 23)), "five\n");
}

TEST_F(KelvoserverRun, AReplacedWorkingDirectoryStaysUntilItsRunHasEnded) {
    client c(server);
    ASSERT_NE(c.connection, nullptr);
    ASSERT_TRUE(c.session.make_work_dir());
    ASSERT_TRUE(c.session.upload("in.txt", "still here\n"));
    // Taken before the second make_work_dir, while the list has one entry; afterwards index 0 need
    // not be this directory.
    const std::string first = server.work_dirs().at(0);
    // The run waits for an interrupt, so it is surely still active when the directory is
    // replaced, however slow the machine.
    ASSERT_TRUE(c.session.start_run("cat in.txt\ninterrupts 1\n"));
    std::string out;
    ASSERT_TRUE(c.output_until("waiting for 1 interrupts\n", out)) << c.connection->error();
    ASSERT_TRUE(c.session.make_work_dir());
    ASSERT_EQ(server.work_dirs().size(), 2u) << "the run's directory went while it ran";
    EXPECT_EQ(test_support::read_file(first + "/in.txt"), "still here\n");
    ASSERT_TRUE(c.session.interrupt("go")) << c.session.error();
    ASSERT_TRUE(c.session.wait_finished([&](std::string_view chunk) { out.append(chunk); }))
        << c.session.error();
    EXPECT_EQ(out, "still here\nwaiting for 1 interrupts\ninterrupt: go\n");
    // Finished may reach the client before the directory is gone, so the removal is polled for up
    // to 10 seconds.
    EXPECT_TRUE(eventually([&] { return !fs::exists(first); }, 10000));
    EXPECT_EQ(server.work_dirs().size(), 1u) << "the new one is the connection's";
}

TEST_F(KelvoserverRun, InterruptsReachTheToolInOrder) {
    client c(server);
    ASSERT_NE(c.connection, nullptr);
    // This text must not be kept for the next run: it would use up one of the three interrupts
    // awaited below and appear in the output.
    ASSERT_TRUE(c.session.interrupt("before any run")) << "only acknowledged";
    ASSERT_TRUE(c.session.start_run("echo started\ninterrupts 3\n"));
    std::string out;
    ASSERT_TRUE(c.output_until("waiting for 3 interrupts\n", out)) << c.connection->error();
    for (const char* text : {"first", "second", "third"}) {
        ASSERT_TRUE(c.session.interrupt(text)) << c.session.error();
    }
    ASSERT_TRUE(c.session.wait_finished([&](std::string_view chunk) { out.append(chunk); }))
        << c.session.error();
    EXPECT_EQ(out,
              "started\nwaiting for 3 interrupts\n"
              "interrupt: first\ninterrupt: second\ninterrupt: third\n");
}

TEST_F(KelvoserverRun, ACrashingToolEndsItsRun) {
    client c(server);
    ASSERT_NE(c.connection, nullptr);
    // The output before the crash still arrives, and the run after it shows that the connection
    // remains usable.
    EXPECT_EQ(c.run("echo before\ncrash\necho after\n"), "before\n");
    EXPECT_EQ(c.run("echo again\n"), "again\n");
}

TEST_F(KelvoserverRun, RunKelvoDuringARunWaitsForIt) {
    client c(server);
    ASSERT_NE(c.connection, nullptr);
    ASSERT_TRUE(c.session.start_run("echo first\ninterrupts 1\n"));
    std::string first;
    ASSERT_TRUE(c.output_until("waiting for 1 interrupts\n", first));
    ASSERT_TRUE(c.session.start_run("echo second\n"));
    // The second request must have been read before the interrupt releases the first run.
    // Otherwise it could arrive after that run's end, and the test would pass without any overlap.
    ASSERT_TRUE(wire::server_has_read(*c.connection));
    ASSERT_TRUE(c.session.interrupt("go")) << c.session.error();
    ASSERT_TRUE(c.session.wait_finished([&](std::string_view chunk) { first.append(chunk); }))
        << c.session.error();
    // The interrupt went to the active run although it was sent after the second request, and none
    // of the second run's output is mixed in.
    EXPECT_EQ(first, "first\nwaiting for 1 interrupts\ninterrupt: go\n");
    std::string second;
    ASSERT_TRUE(c.session.wait_finished([&](std::string_view chunk) { second.append(chunk); }))
        << c.session.error();
    EXPECT_EQ(second, "second\n");
    ASSERT_TRUE(c.session.ping()) << "no third end of run before the Pong";
}

TEST(KelvoserverRunVariants, AWrongStartLineForwardsNothing) {
    server_under_test::options opts;
    opts.env = {"KELVO_STANDIN_START_LINE=<KELVO>"};
    server_under_test server(opts);
    ASSERT_EQ(server.start_error(), "");
    client c(server);
    ASSERT_NE(c.connection, nullptr);
    // Gives ran.txt a place where the test can find it.
    ASSERT_TRUE(c.session.make_work_dir());
    // 200000 bytes are more than a Linux pipe holds by default (65536), so a tool writing to a
    // pipe that nobody reads would block before its end. Output that is withheld must still be
    // consumed.
    EXPECT_EQ(c.run("echo hidden\nwrite ran.txt yes\nbytes 200000\n"), "");
    // The run went on to its end all the same.
    EXPECT_TRUE(fs::exists(server.work_dirs()[0] + "/ran.txt"));
}

TEST(KelvoserverRunVariants, OutputInTheStartLineWriteIsNotLost) {
    server_under_test::options opts;
    opts.env = {"KELVO_STANDIN_ONE_WRITE=1"};
    server_under_test server(opts);
    ASSERT_EQ(server.start_error(), "");
    client c(server);
    ASSERT_NE(c.connection, nullptr);
    // The start line itself must not appear, yet the text right behind it must. The pattern has no
    // line end, so omega follows its last byte directly.
    EXPECT_EQ(c.run("echo alpha\nbytes 5000\necho omega\n"),
              "alpha\n" + wire::pattern(5000) + "omega\n");
}

// A copy of the server in a directory of the test's own, with or without a tool beside it.
std::string copy_server(const std::string& root, bool with_tool) {
    // The depth matters: with root /tmp/x the server lies in /tmp/x/suite/server/bin, and its
    // resource path becomes /tmp/x/suite/Provena.
    const fs::path bin = fs::path(root) / "suite" / "server" / "bin";
    fs::create_directories(bin);
    // This overload of copy_file throws when the target exists, so a root can be used for one copy
    // only.
    fs::copy_file(test_support::program("kelvoserver"), bin / "kelvoserver");
    if (with_tool) {
        fs::copy_file(test_support::program("kelvo"), bin / "kelvo");
    }
    return (bin / "kelvoserver").string();
}

TEST(KelvoserverRunVariants, AToolThatCannotStartGivesFinishedAtOnce) {
    // Declared before the server, hence destroyed after it: the program's directory outlasts the
    // process started from it.
    test_support::temp_dir dir;
    server_under_test::options opts;
    opts.program = copy_server(dir.path(), false);
    server_under_test server(opts);
    ASSERT_EQ(server.start_error(), "");
    client c(server);
    ASSERT_NE(c.connection, nullptr);
    EXPECT_EQ(c.run("echo nothing\n"), "");
    // An interrupt is acknowledged even though no tool was ever started, and the next run request
    // is still answered.
    ASSERT_TRUE(c.session.interrupt("nobody listens")) << c.session.error();
    EXPECT_EQ(c.run("echo still nothing\n"), "");
    ASSERT_TRUE(c.session.ping()) << c.session.error();
}

TEST(KelvoserverRunVariants, TheResourceFileIsTwoLevelsAboveTheServer) {
    test_support::temp_dir dir;
    server_under_test::options opts;
    opts.program = copy_server(dir.path(), true);
    server_under_test server(opts);
    ASSERT_EQ(server.start_error(), "");
    client c(server);
    ASSERT_NE(c.connection, nullptr);
    // Nothing here creates Provena, so the argument follows from the program's place alone,
    // whether or not the file exists.
    EXPECT_EQ(c.run("args\n"), "arg: -x\narg: -r=" + dir.path() + "/suite/Provena\n");
}

}  // namespace
