// What a run and a connection may take: runs at once in the whole server, a run's time,
// memory and largest file, what uploads may put into a working directory, and how long a
// connection may stay idle. Each limit is reached, then the run, the client and the
// directory are looked at.
#include "kelvo_session.h"
#include "server_under_test.h"
#include "support/file_text.h"
#include "test_client.h"
#include "wire.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace kelvo_client;

namespace fs = std::filesystem;
using type = server_message::type;

namespace {

// Starts a server for each test through one helper, which puts the limit under test between --log
// and the two plain arguments, as options have to come first. A client then drives a run, an
// upload or a pause up to the limit. What the client receives is compared with the server's log,
// where lines are found by the client's peer name, and with the files left in the working
// directory. Log lines and the removal of directories are waited for, since they may come later
// than the client's reply.
server_under_test::options with(std::vector<std::string> options) {
    server_under_test::options opts;
    opts.args = std::move(options);
    opts.args.insert(opts.args.begin(), "--log");
    opts.args.insert(opts.args.end(), {"127.0.0.1", "4"});
    return opts;
}

using client = test_client;

TEST(KelvoserverLimits, MaxRunsStartsWaitingRunsInOrderAndNeverMore) {
    // The tools' own record of each start and end, in the order they happened.
    test_support::temp_dir record_dir;
    // The path reaches the tools through the server's environment; the file is read after the last
    // run has ended.
    const std::string record = record_dir.file("record");
    server_under_test::options opts = with({"--max-runs=2"});
    opts.env.push_back("KELVO_STANDIN_RECORD=" + record);
    server_under_test server(opts);
    ASSERT_EQ(server.start_error(), "");
    std::vector<std::unique_ptr<client>> clients;
    // Clients 0 and 1 take the two places. From client 2 on, the log must give i - 1 as the number
    // waiting: client 2 makes it 1, client 4 makes it 3.
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<client>(server));
        ASSERT_NE(clients.back()->connection, nullptr);
        // This script stays until its interrupt comes, so a run holds its place until the test
        // calls release().
        ASSERT_TRUE(clients.back()->session.start_run("interrupts 1\n"));
        if (i < 2) {
            ASSERT_TRUE(clients.back()->output_until("waiting for 1 interrupts\n")) << i;
        } else {
            // Each waits before the next asks, so that the order of the line is known.
            ASSERT_TRUE(logged(server, "run for " + peer_of(*clients.back()->connection) +
                                           " waits for its turn: 2 runs at once at most, " +
                                           std::to_string(i - 1) + " waiting"))
                << server.error_output();
        }
    }
    // Each ending run lets the oldest waiting one start, and only that one.
    for (int i = 0; i < 3; ++i) {
        // Releasing client 0 lets client 2 start, 1 lets 3 start and 2 lets 4 start.
        ASSERT_TRUE(clients[i]->release()) << i;
        ASSERT_TRUE(clients[i + 2]->output_until("waiting for 1 interrupts\n")) << i + 2;
        // Taken once client i + 2 is known to run. Clients behind it must have no start line yet:
        // for i = 0 these are 3 and 4, for i = 2 there are none left to check.
        const std::string log = server.error_output();
        for (int later = i + 3; later < 5; ++later) {
            EXPECT_EQ(log.find("run started for " + peer_of(*clients[later]->connection)),
                      std::string::npos)
                << later << " started before " << i + 2;
        }
    }
    // The loop above released clients 0 to 2; the last two still run and would keep the server's
    // children from going away.
    for (int i = 3; i < 5; ++i) {
        ASSERT_TRUE(clients[i]->release()) << i;
    }
    // The record is complete once no tool is left, so reading it earlier could miss an "end" line.
    EXPECT_TRUE(eventually([&] { return server.children().empty(); }, 20000));
    int running = 0, most = 0, starts = 0, ends = 0;
    for (const std::string& line :
         test_support::lines_of(test_support::read_file(record).value_or(""))) {
        if (line.rfind("start ", 0) == 0) {
            ++starts;
            // Counts up before taking the maximum: start, start, end, start makes running 1, 2, 1,
            // 2 and most 2.
            most = std::max(most, ++running);
        } else if (line.rfind("end ", 0) == 0) {
            ++ends;
            --running;
        }
    }
    EXPECT_EQ(starts, 5);
    EXPECT_EQ(ends, 5);
    // The first two ran together, and never a third beside them.
    EXPECT_EQ(most, 2);
}

// Both scripts print something before a sleep far longer than the limit. The expected output
// therefore shows that text sent before the limit still arrives, and the missing "after" shows
// that the tool did not get past its sleep.
struct time_case {
    const char* name;
    std::string script;
    std::string out;  // what the client gets
    std::string end;  // how the log says the run ended
};

// GoogleTest finds this overload by the argument's type and names the case in its messages instead
// of dumping the bytes of the struct.
void PrintTo(const time_case& c, std::ostream* os) {
    *os << c.name;
}

// Carries the parameter and no server: the test body starts one per case, so a log holds nothing
// from another case.
class KelvoserverRunTime : public testing::TestWithParam<time_case> {};

// Both cases must log SIGTERM at the limit; they differ in the signal that ends the tool in the
// end.
TEST_P(KelvoserverRunTime, EndsTheToolAtTheLimit) {
    server_under_test server(with({"--run-time-limit=1"}));
    ASSERT_EQ(server.start_error(), "");
    client c(server);
    ASSERT_TRUE(c.session.make_work_dir());
    ASSERT_TRUE(c.session.upload("kept.txt", "kept\n"));
    EXPECT_EQ(c.run(GetParam().script), GetParam().out);
    const std::string peer = peer_of(*c.connection);
    EXPECT_TRUE(logged(server, "limit reached for " + peer + ": run time limit of 1 s; SIGTERM"))
        << server.error_output();
    // Waiting for the "run ended" line lets the next check read the log without a wait of its own.
    EXPECT_TRUE(logged(server, "run ended for " + peer + ": pid ")) << server.error_output();
    EXPECT_NE(server.error_output().find(GetParam().end), std::string::npos)
        << server.error_output();
    // The connection and its directory go on.
    std::string content;
    EXPECT_EQ(c.session.get_file("kept.txt", content), kelvo_session::fetch::content);
    EXPECT_EQ(content, "kept\n");
    EXPECT_TRUE(server.children().empty());
}

// The second script ignores SIGTERM before it sleeps, so the server has to follow up with SIGKILL.
INSTANTIATE_TEST_SUITE_P(
    Tools, KelvoserverRunTime,
    testing::Values(time_case{"ThatEndsAtSigterm", "echo before\nsleep 60000\necho after\n",
                              "before\n", "ended by SIGTERM, sent by the server (run time limit)"},
                    time_case{"ThatIgnoresSigterm",
                              "noterm\necho before\nsleep 60000\necho after\n",
                              "ignoring SIGTERM\nbefore\n",
                              "ended by SIGKILL, sent by the server (run time limit)"}),
    [](const testing::TestParamInfo<time_case>& info) { return std::string(info.param.name); });

// The limit of 256M lies between the two requests: 1048576 bytes (1 MiB) fit, 1073741824 (1 GiB)
// do not. The refused request is reported by the tool and the script goes on to "after", so
// reaching this limit does not end the run.
TEST(KelvoserverLimits, MemoryLimitBoundsTheToolsAddressSpace) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than a memory limit leaves";
#endif
    server_under_test server(with({"--run-memory-limit=256M"}));
    ASSERT_EQ(server.start_error(), "");
    client c(server);
    EXPECT_EQ(c.run("alloc 1048576\nalloc 1073741824\necho after\n"),
              "allocated 1048576\ncannot allocate 1073741824\nafter\n");
}

// The limit itself is still allowed: 1000 bytes are filled and reported. The 5000 bytes pass it
// and end the run, so neither "filled big.txt" nor "after" appears.
TEST(KelvoserverLimits, FileLimitBoundsTheToolsLargestFile) {
    server_under_test server(with({"--run-file-limit=1000"}));
    ASSERT_EQ(server.start_error(), "");
    client c(server);
    ASSERT_TRUE(c.session.make_work_dir());
    EXPECT_EQ(c.run("fill small.txt 1000\nfill big.txt 5000\necho after\n"), "filled small.txt\n");
    const std::string peer = peer_of(*c.connection);
    EXPECT_TRUE(logged(server, "limit reached for " + peer + ": run file limit of 1000 bytes"))
        << server.error_output();
    // The kernel raises SIGXFSZ when a write passes the file size limit, which is why the log must
    // not count it as sent by the server.
    EXPECT_NE(server.error_output().find("ended by SIGXFSZ, not sent by the server"),
              std::string::npos)
        << server.error_output();
    ASSERT_EQ(server.work_dirs().size(), 1u);
    EXPECT_EQ(fs::file_size(server.work_dirs()[0] + "/small.txt"), 1000u);
    // The part written before the limit may stay on disk, so the size has an upper bound and no
    // exact value.
    EXPECT_LE(fs::file_size(server.work_dirs()[0] + "/big.txt"), 1000u);
    EXPECT_TRUE(c.session.ping());
}

TEST(KelvoserverLimits, WorkdirQuotaRefusesTheUploadThatPassesIt) {
    server_under_test server(with({"--workdir-quota=1000"}));
    ASSERT_EQ(server.start_error(), "");
    client c(server);
    ASSERT_TRUE(c.session.make_work_dir());
    ASSERT_EQ(server.work_dirs().size(), 1u);
    const std::string dir = server.work_dirs()[0];
    const std::string a(600, 'a');
    ASSERT_TRUE(c.session.upload("a.txt", a, 100));
    // Announced beyond the quota: refused before its data, acknowledged as usual.
    ASSERT_TRUE(c.session.upload("b.txt", std::string(600, 'b'), 100)) << c.session.error();
    EXPECT_FALSE(fs::exists(dir + "/b.txt"));
    EXPECT_TRUE(logged(server, "limit reached for " + peer_of(*c.connection) +
                                   ": working directory quota of 1000 bytes reached; upload "
                                   "b.txt removed"))
        << server.error_output();
    // Announced small, sent large: the file goes once the data passes the quota.
    ASSERT_TRUE(wire::request(*c.connection, '\x03', "c.txt"));
    ASSERT_TRUE(wire::next_is(*c.connection, type::ack));
    ASSERT_TRUE(wire::request(*c.connection, '\x04', "100"));
    ASSERT_TRUE(wire::next_is(*c.connection, type::ack));
    ASSERT_TRUE(c.connection->send(std::string(2000, 'c')));
    // The data is acknowledged although the file is dropped, so the client's sequence of request
    // and reply stays in step.
    ASSERT_TRUE(wire::next_is(*c.connection, type::ack));
    ASSERT_TRUE(wire::request(*c.connection, '\x05'));
    ASSERT_TRUE(wire::next_is(*c.connection, type::ack));
    EXPECT_FALSE(fs::exists(dir + "/c.txt"));
    // Writing a file again counts its new size only.
    ASSERT_TRUE(c.session.upload("a.txt", std::string(900, 'A'), 100));
    EXPECT_EQ(test_support::read_file(dir + "/a.txt").value_or(""), std::string(900, 'A'));
    EXPECT_EQ(c.run("cat b.txt\n"), "cannot open b.txt\n");
}

TEST(KelvoserverLimits, IdleTimeoutClosesAnIdleConnectionAndRemovesItsDirectory) {
    server_under_test server(with({"--idle-timeout=1"}));
    ASSERT_EQ(server.start_error(), "");
    client c(server);
    ASSERT_TRUE(c.session.make_work_dir());
    ASSERT_TRUE(c.session.upload("in.txt", "in\n"));
    // A run longer than the timeout is not idleness.
    EXPECT_EQ(c.run("sleep 2500\necho done\n"), "done\n");
    // Taken while the connection is open; the log is searched by this name after it has closed.
    const std::string peer = peer_of(*c.connection);
    EXPECT_TRUE(c.connection->wait_closed(20000));
    EXPECT_TRUE(eventually([&] { return server.work_dirs().empty(); }, 20000));
    EXPECT_TRUE(logged(server, "connection from " + peer + " idle for 1 s: closed"))
        << server.error_output();
    const std::string log = server.error_output();
    // Compares positions in the log, so the idle close must come after the run's end. A missing
    // "run ended" line gives npos, the greatest value, and fails the comparison too.
    EXPECT_GT(log.find(" idle for 1 s: closed"), log.find("run ended for " + peer)) << log;
    EXPECT_TRUE(logged(server, "connection from " + peer + " ended after "))
        << server.error_output();
    EXPECT_NE(server.error_output().find(" s: idle timeout"), std::string::npos);
}

}  // namespace
