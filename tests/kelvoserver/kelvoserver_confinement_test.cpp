// What a job can try from inside its run, with a tool that runs the script's lines as shell
// commands: reach the server or other runs, outlive its run, block a connection, fill the
// machine's memory or the server's, see the server's environment and network, hold a
// connection open with ignored bytes, pass the working directory quota. Each is tried, then
// the server, its clients and the processes left are looked at.
#include "kelvo_session.h"
#include "server_under_test.h"
#include "support/file_text.h"
#include "support/program_run.h"
#include "test_client.h"
#include "wire.h"

#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace kelvo_client;

namespace fs = std::filesystem;
using type = server_message::type;

namespace {

const std::string shell_tool =
    std::string(TOOLS_SOURCE_DIR) + "/tools/kelvo_standin/kelvo_shell_standin.sh";

server_under_test::options with(std::vector<std::string> options,
                                std::vector<std::string> env = {}) {
    server_under_test::options opts;
    opts.args = std::move(options);
    opts.args.insert(opts.args.begin(), {"--log", "--tool=" + shell_tool});
    opts.args.insert(opts.args.end(), {"127.0.0.1", "4"});
    opts.env = std::move(env);
    return opts;
}

// Whether bubblewrap can make what --isolate asks of it here.
std::string isolation_missing() {
    const auto probe = test_support::run({"bwrap", "--ro-bind", "/", "/", "--dev", "/dev", "--proc",
                                          "/proc", "--unshare-pid", "--unshare-net", "--", "true"});
    return probe.status == 0 ? "" : "bubblewrap cannot confine a run here: " + probe.err;
}

// The duration the log gives for the client's last run ("run ended for PEER: ..., N s, ...").
double run_seconds(const std::string& log, const std::string& peer) {
    const auto at = log.rfind("run ended for " + peer + ": ");
    const auto unit = at == std::string::npos ? at : log.find(" s, ", at);
    if (unit == std::string::npos) {
        return -1;
    }
    const auto start = log.rfind(", ", unit) + 2;
    return std::stod(log.substr(start, unit - start));
}

// Processes (not yet ended) whose command line holds the word `marker`, from /proc.
std::vector<int> processes_with(const std::string& marker) {
    std::vector<int> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (const dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
            continue;
        }
        const std::string dir = std::string("/proc/") + entry->d_name;
        const std::string stat = test_support::read_file(dir + "/stat").value_or("");
        const auto close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' ||
            stat[close + 2] == 'X') {
            continue;
        }
        std::string line = test_support::read_file(dir + "/cmdline").value_or("");
        for (char& c : line) {
            c = c == '\0' ? ' ' : c;
        }
        if ((" " + line).find(" " + marker + " ") != std::string::npos) {
            found.push_back(std::stoi(entry->d_name));
        }
    }
    closedir(proc);
    return found;
}

// Unique sleep durations, so that the test finds its own processes; those still there at
// the test's end are killed, whatever its outcome.
struct markers {
    std::string next() {
        made.push_back(std::to_string(700000 + made.size()) + std::to_string(getpid()));
        return made.back();
    }
    std::vector<int> alive() const {
        std::vector<int> all;
        for (const std::string& m : made) {
            for (const int pid : processes_with(m)) {
                all.push_back(pid);
            }
        }
        return all;
    }
    ~markers() {
        for (const int pid : alive()) {
            ::kill(pid, SIGKILL);
        }
    }
    std::vector<std::string> made;
};

// The job's attempts to outlive its run: a child ignoring SIGTERM, a double fork, nohup,
// and with --isolate a new session.
std::string outliving_script(markers& m, bool with_setsid) {
    std::string script =
        "sh -c 'trap \"\" TERM; exec sleep " + m.next() + "' > /dev/null 2>&1 &\n" +
        "sh -c 'sh -c \"trap \\\"\\\" TERM; exec sleep " + m.next() + "\" > /dev/null 2>&1 &'\n" +
        "nohup sleep " + m.next() + " > /dev/null 2>&1 &\n";
    if (with_setsid) {
        script += "setsid sh -c 'trap \"\" TERM; exec sleep " + m.next() + "' > /dev/null 2>&1 &\n";
    }
    return script;
}

class KelvoserverConfinement : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (GetParam()) {
            const std::string missing = isolation_missing();
            if (!missing.empty()) {
                GTEST_SKIP() << missing;
            }
        }
    }
    // --isolate when the case is the isolated one.
    std::vector<std::string> isolated(std::vector<std::string> options) const {
        if (GetParam()) {
            options.insert(options.begin(), "--isolate");
        }
        return options;
    }
};

std::string mode_name(const testing::TestParamInfo<bool>& info) {
    return info.param ? "Isolated" : "InItsProcessGroup";
}

INSTANTIATE_TEST_SUITE_P(Runs, KelvoserverConfinement, testing::Bool(), mode_name);

TEST_P(KelvoserverConfinement, NothingOfARunOutlivesItsTimeLimit) {
    markers m;
    server_under_test server(with(isolated({"--run-time-limit=2"})));
    ASSERT_EQ(server.start_error(), "");
    test_client c(server);
    ASSERT_TRUE(c.session.make_work_dir());
    // The tool itself ends at SIGTERM; what it left does not.
    const std::string script = outliving_script(m, GetParam()) +
                               "echo started\nwhile :; do echo alive >> log.txt; sleep 0.2; done\n";
    ASSERT_TRUE(c.session.start_run(script));
    ASSERT_TRUE(c.output_until("started\n"));
    EXPECT_EQ(m.alive().size(), m.made.size());
    std::string out;
    EXPECT_TRUE(c.session.wait_finished([&](std::string_view chunk) { out.append(chunk); }));
    EXPECT_EQ(out, "");
    const std::string peer = peer_of(*c.connection);
    EXPECT_TRUE(logged(server, "limit reached for " + peer + ": run time limit of 2 s; SIGTERM"))
        << server.error_output();
    // No earlier than the limit.
    EXPECT_TRUE(logged(server, "run ended for " + peer + ": ")) << server.error_output();
    EXPECT_GE(run_seconds(server.error_output(), peer), 2.0) << server.error_output();
    EXPECT_TRUE(eventually([&] { return m.alive().empty(); }, 20000))
        << m.alive().size() << " left\n"
        << server.error_output();
    // Nothing writes into the working directory any more.
    ASSERT_EQ(server.work_dirs().size(), 1u);
    const std::string log = server.work_dirs()[0] + "/log.txt";
    const auto size = fs::file_size(log);
    EXPECT_TRUE(c.session.ping());
    EXPECT_EQ(fs::file_size(log), size);
    // The next run starts as usual.
    EXPECT_EQ(c.run("echo next\n"), "next\n");
}

TEST_P(KelvoserverConfinement, NothingOfARunOutlivesItsNormalEndOrCleanUp) {
    markers m;
    server_under_test server(with(isolated({})));
    ASSERT_EQ(server.start_error(), "");
    test_client c(server);
    ASSERT_TRUE(c.session.make_work_dir());
    ASSERT_TRUE(c.session.start_run(outliving_script(m, GetParam()) + "echo started\nsleep 0.5\n"));
    ASSERT_TRUE(c.output_until("started\n"));
    EXPECT_EQ(m.alive().size(), m.made.size());
    std::string out;
    EXPECT_TRUE(c.session.wait_finished([&](std::string_view chunk) { out.append(chunk); }));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(eventually([&] { return m.alive().empty(); }, 20000))
        << m.alive().size() << " left\n"
        << server.error_output();
    EXPECT_EQ(c.run("echo next\n"), "next\n");
    // A run still going at CleanUp: it goes on to its end, and with it all it started.
    test_client d(server);
    ASSERT_TRUE(d.session.make_work_dir());
    ASSERT_TRUE(d.session.start_run(outliving_script(m, GetParam()) + "echo started\nsleep 1\n"));
    ASSERT_TRUE(d.output_until("started\n"));
    EXPECT_FALSE(m.alive().empty());
    ASSERT_TRUE(wire::request(*d.connection, '\x0d'));
    EXPECT_TRUE(d.connection->wait_closed(20000));
    EXPECT_TRUE(eventually([&] { return m.alive().empty(); }, 20000))
        << m.alive().size() << " left\n"
        << server.error_output();
    EXPECT_TRUE(eventually([&] { return server.work_dirs().size() == 1; }, 20000));
}

TEST_P(KelvoserverConfinement, NothingOfARunOutlivesTheDrain) {
    markers m;
    server_under_test server(with(isolated({"--drain-limit=0"})));
    ASSERT_EQ(server.start_error(), "");
    test_client c(server);
    ASSERT_TRUE(c.session.make_work_dir());
    ASSERT_TRUE(c.session.start_run(outliving_script(m, GetParam()) + "echo started\nsleep " +
                                    m.next() + "\n"));
    ASSERT_TRUE(c.output_until("started\n"));
    EXPECT_EQ(m.alive().size(), m.made.size());
    ASSERT_EQ(::kill(server.process().pid(), SIGTERM), 0);
    const auto status = server.process().wait_exit(30000);
    ASSERT_TRUE(status.has_value()) << server.error_output();
    EXPECT_EQ(*status, 0) << server.error_output();
    EXPECT_TRUE(eventually([&] { return m.alive().empty(); }, 20000))
        << m.alive().size() << " left\n"
        << server.error_output();
}

TEST(KelvoserverIsolation, TheServerAndOtherRunsAreNeitherSeenNorReached) {
    const std::string missing = isolation_missing();
    if (!missing.empty()) {
        GTEST_SKIP() << missing;
    }
    server_under_test server(with({"--isolate"}));
    ASSERT_EQ(server.start_error(), "");
    test_client other(server);
    ASSERT_TRUE(other.session.make_work_dir());
    ASSERT_TRUE(other.session.start_run("echo waiting\nsleep 1\necho done\n"));
    ASSERT_TRUE(other.output_until("waiting\n"));
    test_client c(server);
    const std::string pid = std::to_string(server.process().pid());
    // The server's process id means nothing in the run, and a kill of every process the run
    // may signal ends the run itself only.
    EXPECT_EQ(c.run("kill -9 " + pid + " 2> /dev/null || echo not reached\n[ -e /proc/" + pid +
                    " ] && echo seen || echo not seen\nsh -c \"kill -9 -1\"\necho not ended\n"),
              "not reached\nnot seen\n");
    EXPECT_TRUE(server.process().running());
    EXPECT_TRUE(c.session.ping());
    EXPECT_TRUE(other.session.ping());
    std::string out;
    EXPECT_TRUE(other.session.wait_finished([&](std::string_view chunk) { out.append(chunk); }));
    EXPECT_EQ(other.out + out, "waiting\ndone\n");
}

TEST(KelvoserverIsolation, TheJobSeesACleanEnvironmentAndNoNetwork) {
    const std::string missing = isolation_missing();
    if (!missing.empty()) {
        GTEST_SKIP() << missing;
    }
    server_under_test server(with(
        {"--isolate", "--tool-env=KELVO_LICENCE"},
        {"KELVOSERVER_SECRET=farm", "KELVO_LICENCE=27000@licences", "LC_ALL=C", "UNRELATED=x"}));
    ASSERT_EQ(server.start_error(), "");
    test_client c(server);
    ASSERT_TRUE(c.session.make_work_dir());
    const std::string dir = server.work_dirs().at(0);
    const std::string reach =
        "bash -c 'echo > /dev/tcp/127.0.0.1/58612' 2> /dev/null && echo reached || echo "
        "unreachable\n";
    // Each line after a line end, the first too.
    const std::string out = "\n" + c.run("env | sort\n" + reach);
    EXPECT_EQ(out.find("KELVOSERVER_"), std::string::npos) << out;
    EXPECT_EQ(out.find("UNRELATED"), std::string::npos) << out;
    EXPECT_NE(out.find("\nKELVO_LICENCE=27000@licences\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nHOME=" + dir + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nLC_ALL=C\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nPATH="), std::string::npos) << out;
    EXPECT_NE(out.find("\nTMPDIR=" + server.temp_path() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nunreachable\n"), std::string::npos) << out;
}

TEST(KelvoserverIsolation, ToolNetworkKeepsTheNetwork) {
    const std::string missing = isolation_missing();
    if (!missing.empty()) {
        GTEST_SKIP() << missing;
    }
    server_under_test server(with({"--isolate", "--tool-network"}));
    ASSERT_EQ(server.start_error(), "");
    test_client c(server);
    EXPECT_EQ(c.run("bash -c 'echo > /dev/tcp/127.0.0.1/58612' && echo reached\n"), "reached\n");
}

TEST(KelvoserverIsolation, TheRunsTemporaryDirectoriesAreBounded) {
    const std::string missing = isolation_missing();
    if (!missing.empty()) {
        GTEST_SKIP() << missing;
    }
    server_under_test server(with({"--isolate", "--run-tmp-size=1M"}));
    ASSERT_EQ(server.start_error(), "");
    test_client c(server);
    EXPECT_EQ(c.run("head -c 500000 /dev/zero > \"$TMPDIR/small\" && echo small\n"
                    "head -c 2000000 /dev/zero > \"$TMPDIR/big\" 2> /dev/null || echo tmp full\n"
                    "head -c 2000000 /dev/zero > /dev/shm/big 2> /dev/null || echo shm full\n"),
              "small\ntmp full\nshm full\n");
}

TEST(KelvoserverBlocking, AFifoIsRefusedAtOnceAndTheNextRunStarts) {
    server_under_test server(with({"--max-runs=1"}));
    ASSERT_EQ(server.start_error(), "");
    test_client c(server);
    ASSERT_TRUE(c.session.make_work_dir());
    EXPECT_EQ(c.run("mkfifo made; mkfifo later; echo made\n"), "made\n");
    // Neither end of the FIFO is ever opened by anyone else: an open that waited would wait
    // for ever.
    EXPECT_EQ(c.fetch("made"), "<not available>");
    ASSERT_TRUE(c.session.upload("made", "data\n"));
    const std::string dir = server.work_dirs().at(0);
    EXPECT_TRUE(fs::is_fifo(dir + "/made"));
    EXPECT_TRUE(logged(
        server, "download for " + peer_of(*c.connection) + ": made refused (not a regular file)"))
        << server.error_output();
    // During a run too: the run's end, and the next client's run, still come.
    ASSERT_TRUE(c.session.start_run("echo going\nsleep 1\necho end\n"));
    ASSERT_TRUE(c.output_until("going\n"));
    ASSERT_TRUE(wire::request(*c.connection, '\x0a', "later"));
    std::string out;
    server_message got;
    ASSERT_TRUE(wire::next_is(*c.connection, type::ack, &got));
    EXPECT_TRUE(c.session.wait_finished([&](std::string_view chunk) { out.append(chunk); }));
    EXPECT_EQ(out, "end\n");
    test_client next(server);
    EXPECT_EQ(next.run("echo next\n"), "next\n");
}

struct queue_case {
    const char* name;
    std::vector<std::string> options;
    int bound;  // scripts that may wait
};

void PrintTo(const queue_case& c, std::ostream* os) {
    *os << c.name;
}

class KelvoserverPendingRuns : public testing::TestWithParam<queue_case> {};

TEST_P(KelvoserverPendingRuns, BeyondTheBoundTheConnectionCloses) {
    server_under_test server(with(GetParam().options));
    ASSERT_EQ(server.start_error(), "");
    test_client c(server);
    ASSERT_TRUE(c.session.make_work_dir());
    // The tool's own loop and this read both take lines of its input: the read takes the
    // "quit", so the run waits until its input closes with the connection.
    ASSERT_TRUE(c.session.start_run("echo waiting\nread line\n"));
    ASSERT_TRUE(c.output_until("waiting\n"));
    const std::string peer = peer_of(*c.connection);
    // Each a script of 256 KiB, taken whole before the next goes.
    const std::string script = "echo queued\n" + std::string(256 << 10, '#');
    // Sent, then taken by the server (true) or answered by the end of the connection.
    const auto taken = [&] {
        for (int i = 0; i < 3000; ++i) {
            if (c.connection->wait_closed(5)) {
                return false;
            }
            if (wire::server_has_read(*c.connection, 5)) {
                return true;
            }
        }
        return false;
    };
    int sent = 0;
    bool open = true;
    while (open && sent < 200) {
        open = wire::request(*c.connection, '\x06', script);
        ++sent;
        open = open && taken();
    }
    EXPECT_TRUE(c.connection->wait_closed(20000));
    EXPECT_EQ(sent, GetParam().bound + 1);
    EXPECT_TRUE(logged(server, "limit reached for " + peer + ": " +
                                   std::to_string(GetParam().bound) +
                                   " runs waiting; connection closed"))
        << server.error_output();
    EXPECT_TRUE(eventually([&] { return server.work_dirs().empty(); }, 20000));
    test_client next(server);
    EXPECT_EQ(next.run("echo next\n"), "next\n");
}

INSTANTIATE_TEST_SUITE_P(Bounds, KelvoserverPendingRuns,
                         testing::Values(queue_case{"Default", {}, 64},
                                         queue_case{"Given", {"--max-pending-runs=2"}, 2}),
                         [](const testing::TestParamInfo<queue_case>& info) {
                             return std::string(info.param.name);
                         });

TEST(KelvoserverIdle, IgnoredBytesDoNotKeepAConnectionOpen) {
    server_under_test server(with({"--idle-timeout=2"}));
    ASSERT_EQ(server.start_error(), "");
    test_client c(server);
    ASSERT_TRUE(c.session.ping());
    // One ignored byte every half second, for up to 20 s.
    bool closed = false;
    for (int i = 0; i < 40 && !closed; ++i) {
        ASSERT_TRUE(c.connection->send(std::string(1, '\0')) || c.connection->wait_closed(0));
        closed = c.connection->wait_closed(500);
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(
        logged(server, "connection from " + peer_of(*c.connection) + " idle for 2 s: closed"))
        << server.error_output();
}

struct quota_case {
    const char* name;
    std::string script;  // run between the uploads
    bool run_leaves_it_over;
};

void PrintTo(const quota_case& c, std::ostream* os) {
    *os << c.name;
}

class KelvoserverQuota : public testing::TestWithParam<quota_case> {};

TEST_P(KelvoserverQuota, CountsWhatRunsLeftInTheDirectory) {
    server_under_test server(with({"--workdir-quota=1M"}));
    ASSERT_EQ(server.start_error(), "");
    test_client c(server);
    ASSERT_TRUE(c.session.make_work_dir());
    const std::string dir = server.work_dirs().at(0);
    const std::string peer = peer_of(*c.connection);
    const std::string upload(400 << 10, 'u');
    int taken = 0;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(c.session.upload("a.bin", upload));
        if (!fs::exists(dir + "/a.bin")) {
            break;
        }
        ++taken;
        c.run(GetParam().script);
    }
    // Three uploads of 400 KiB pass 1 MiB, whatever the runs did with them.
    EXPECT_EQ(taken, 2);
    EXPECT_TRUE(logged(server, "limit reached for " + peer +
                                   ": working directory quota of 1048576 bytes reached; upload "
                                   "a.bin removed"))
        << server.error_output();
    if (GetParam().run_leaves_it_over) {
        EXPECT_TRUE(logged(server, "limit reached for " + peer + ": the run left "))
            << server.error_output();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, KelvoserverQuota,
    testing::Values(quota_case{"ThatMoveTheUploadAway", "mkdir -p kept; mv a.bin kept/$$\n", false},
                    quota_case{"ThatCopyIt", "cp a.bin copy$$.bin\n", true}),
    [](const testing::TestParamInfo<quota_case>& info) { return std::string(info.param.name); });

}  // namespace
