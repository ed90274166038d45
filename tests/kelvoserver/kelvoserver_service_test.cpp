// The server's life as a service: the drain on SIGTERM and SIGINT, its limit, a second
// signal, a killed server, the connection cap under a small open-files limit, the service
// manager's notifications with the unit's own command line, and the log.
#include "fixed_port_lock.h"
#include "kelvo_session.h"
#include "notify_socket.h"
#include "server_under_test.h"
#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "test_client.h"
#include "wire.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace kelvo_client;
using test_support::lines_of;

namespace {

// Whether a process still lives (a zombie has ended: only its entry is left).
bool alive(int pid) {
    const std::string stat =
        test_support::read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' &&
           stat[close + 2] != 'X';
}

bool all_gone(const std::vector<int>& pids) {
    for (const int pid : pids) {
        if (alive(pid)) {
            return false;
        }
    }
    return true;
}

// A client that has started a run and reads its output.
struct running_client {
    std::unique_ptr<kelvo_connection> connection;
    std::unique_ptr<kelvo_session> session;

    bool start(server_under_test& server, const std::string& script) {
        connection = server.connect();
        if (!connection) {
            return false;
        }
        session = std::make_unique<kelvo_session>(*connection, wire::reply_timeout_ms);
        return session->make_work_dir() && session->upload("in.txt", "payload\n") &&
               session->start_run(script);
    }

    // All output up to Finished; false when the run's end never came.
    bool finish(std::string& out) {
        return session->wait_finished([&](std::string_view chunk) { out.append(chunk); });
    }
};

// `name` looked up in PATH, as a shell would; empty when it is not there.
std::string in_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

bool refuses_connections() {
    kelvo_connection probe;
    return !probe.open("127.0.0.1", server_under_test::port);
}

void signal_server(server_under_test& server, int signal_number) {
    ASSERT_EQ(::kill(server.process().pid(), signal_number), 0);
}

class KelvoserverDrain : public testing::Test {
  protected:
    void start(const std::vector<std::string>& extra_options = {}) {
        server_under_test::options opts;
        opts.args = {"--log"};
        opts.args.insert(opts.args.end(), extra_options.begin(), extra_options.end());
        opts.args.insert(opts.args.end(), {"127.0.0.1", "4"});
        server = std::make_unique<server_under_test>(opts);
        ASSERT_EQ(server->start_error(), "");
    }

    // After the server's end: no tool it started lives, no working directory is left.
    void expect_nothing_left(const std::vector<int>& tools) {
        EXPECT_TRUE(eventually([&] { return all_gone(tools); }, 10000)) << "a tool outlived it";
        EXPECT_EQ(server->work_dirs(), std::vector<std::string>{});
    }

    std::unique_ptr<server_under_test> server;
};

TEST_F(KelvoserverDrain, TwentyRunsInProgressEndWithAllTheirOutput) {
    start();
    std::vector<running_client> clients(20);
    for (auto& c : clients) {
        ASSERT_TRUE(
            c.start(*server, "echo begin\nsleep 4000\ncat in.txt\nbytes 200000\necho end\n"))
            << (c.session ? c.session->error() : "no connection");
    }
    ASSERT_TRUE(eventually([&] { return server->children().size() == 20; }, 20000))
        << server->children().size() << " tools run";
    const std::vector<int> tools = server->children();
    // A connection that is open but idle is served on during the drain too.
    auto idle = server->connect();
    ASSERT_NE(idle, nullptr);
    ASSERT_TRUE(wire::pong_first(*idle));
    signal_server(*server, SIGTERM);
    // The listener closes before the drain's line is logged; then no connect may succeed.
    ASSERT_TRUE(logged(*server, "drain started by SIGTERM")) << server->error_output();
    EXPECT_TRUE(refuses_connections()) << "new connects are still accepted";
    EXPECT_EQ(server->children().size(), 20u) << "runs in progress were ended";
    EXPECT_TRUE(wire::pong_first(*idle));

    const std::string expected = "begin\npayload\n" + wire::pattern(200000) + "end\n";
    for (auto& c : clients) {
        std::string out;
        EXPECT_TRUE(c.finish(out)) << c.session->error();
        EXPECT_EQ(out, expected);
    }
    EXPECT_EQ(server->process().wait_exit(30000), 0);
    expect_nothing_left(tools);
    const std::string log = server->error_output();
    // The twenty clients and the idle one; no probe came before the drain.
    EXPECT_NE(log.find("kelvoserver.service: drain started by SIGTERM: no longer listening; open "
                       "connections 21, with runs 20; limit 600 s\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("kelvoserver.service: drain ended after "), std::string::npos) << log;
}

TEST_F(KelvoserverDrain, TheDrainLimitEndsARunThatNeverEnds) {
    start({"--drain-limit=1"});
    running_client c;
    ASSERT_TRUE(c.start(*server, "echo begin\nsleep 600000\necho never\n"));
    ASSERT_TRUE(eventually([&] { return server->children().size() == 1; }, 20000));
    const std::vector<int> tools = server->children();
    signal_server(*server, SIGTERM);
    std::string out;
    EXPECT_TRUE(c.finish(out)) << c.session->error();
    EXPECT_EQ(out, "begin\n");
    EXPECT_EQ(server->process().wait_exit(20000), 0);
    expect_nothing_left(tools);
    EXPECT_NE(server->error_output().find(
                  "kelvoserver.service: drain limit reached: SIGTERM to the tools of 1 "
                  "connection(s)\n"),
              std::string::npos)
        << server->error_output();
}

TEST_F(KelvoserverDrain, ASecondSignalEndsTheDrainAtOnce) {
    start();
    running_client c;
    ASSERT_TRUE(c.start(*server, "echo begin\nsleep 600000\n"));
    ASSERT_TRUE(eventually([&] { return server->children().size() == 1; }, 20000));
    const std::vector<int> tools = server->children();
    signal_server(*server, SIGINT);
    ASSERT_TRUE(logged(*server, "drain started by SIGINT")) << server->error_output();
    ASSERT_TRUE(refuses_connections());
    EXPECT_FALSE(server->process().wait_exit(500).has_value()) << "the first signal ended it";
    signal_server(*server, SIGTERM);
    EXPECT_EQ(server->process().wait_exit(10000), 0);
    expect_nothing_left(tools);
    const std::string log = server->error_output();
    EXPECT_NE(log.find("drain started by SIGINT"), std::string::npos) << log;
    EXPECT_NE(log.find("second signal SIGTERM ends the drain now"), std::string::npos) << log;
}

TEST_F(KelvoserverDrain, AKilledServerTakesItsToolsWithIt) {
    start();
    std::vector<running_client> clients(3);
    for (auto& c : clients) {
        ASSERT_TRUE(c.start(*server, "sleep 600000\n"));
    }
    ASSERT_TRUE(eventually([&] { return server->children().size() == 3; }, 20000));
    const std::vector<int> tools = server->children();
    signal_server(*server, SIGKILL);
    EXPECT_EQ(server->process().wait_exit(10000), 128 + SIGKILL);
    EXPECT_TRUE(eventually([&] { return all_gone(tools); }, 10000)) << "a tool outlived it";
}

// Under an open-files limit of 64 that the server cannot raise, it serves as many
// connections as fit (each with a run), refuses the others at once without dying, and
// serves again once a connection has gone.
TEST(KelvoserverLimits, RefusesBeyondTheCapThenServesAgain) {
    server_under_test::options opts;
    opts.program = in_path("prlimit");
    ASSERT_NE(opts.program, "") << "prlimit (util-linux) is not in PATH";
    opts.args = {"--nofile=64:64", test_support::program("kelvoserver"), "--log", "127.0.0.1", "4"};
    server_under_test server(opts);
    ASSERT_EQ(server.start_error(), "");
    const std::string marker = "at most ";
    const std::string log = server.error_output();
    const auto at = log.find(marker);
    ASSERT_NE(at, std::string::npos) << log;
    const int cap = std::stoi(log.substr(at + marker.size()));
    ASSERT_GE(cap, 2);
    ASSERT_NE(log.find("(open-files limit 64)"), std::string::npos) << log;

    std::vector<running_client> clients(static_cast<std::size_t>(cap));
    for (auto& c : clients) {
        ASSERT_TRUE(c.start(server, "echo begin\nsleep 1500\nbytes 5000\n"))
            << (c.session ? c.session->error() : "no connection");
    }
    // Far beyond the cap: each is accepted and closed at once.
    for (int i = 0; i < 3 * cap; ++i) {
        auto extra = server.connect();
        ASSERT_NE(extra, nullptr);
        wire::request(*extra, '\x10');
        EXPECT_FALSE(extra->next(wire::reply_timeout_ms).has_value()) << "served beyond the cap";
    }
    ASSERT_TRUE(server.process().running());
    for (auto& c : clients) {
        std::string out;
        EXPECT_TRUE(c.finish(out)) << c.session->error();
        EXPECT_EQ(out, "begin\n" + wire::pattern(5000));
        EXPECT_TRUE(c.session->clean_up()) << c.session->error();
    }
    ASSERT_TRUE(eventually([&] { return server.threads() == 1; }, 20000));
    auto again = server.connect();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(wire::pong_first(*again));
    EXPECT_NE(server.error_output().find("refused: " + std::to_string(cap) +
                                         " open connections, the cap\n"),
              std::string::npos);
}

// KEY=value lines of the unit's environment file (KEY="value" alike).
std::map<std::string, std::string> environment_file(const std::string& path) {
    std::map<std::string, std::string> values;
    for (const std::string& line : lines_of(test_support::read_file(path).value_or(""))) {
        const auto equals = line.find('=');
        if (!line.empty() && line[0] != '#' && equals != std::string::npos) {
            std::string value = line.substr(equals + 1);
            // A value with blanks is quoted, as a shell reading the file needs it.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            values[line.substr(0, equals)] = value;
        }
    }
    return values;
}

// The words of the unit's `key` line (ExecStart, ExecStartPre) with its continuation lines,
// the settings of the defaults file (or of `values`) put in as the service manager does:
// ${NAME} is one word, empty when the setting is, and $NAME as a word of its own is split
// at blanks into none or more. The program is the built one.
std::vector<std::string> unit_command_line(std::map<std::string, std::string> values,
                                           const std::string& key = "ExecStart") {
    const std::string dir = std::string(TOOLS_SOURCE_DIR) + "/kelvoserver/service";
    for (const auto& [name, value] : environment_file(dir + "/kelvoserver.default")) {
        values.emplace(name, value);
    }
    std::string exec;
    bool continued = false;
    for (const std::string& line :
         lines_of(test_support::read_file(dir + "/kelvoserver.service").value_or(""))) {
        if (continued || line.rfind(key + "=", 0) == 0) {
            exec += continued ? line : line.substr(key.size() + 1);
            continued = !exec.empty() && exec.back() == '\\';
            if (continued) {
                exec.back() = ' ';
            }
        }
    }
    std::vector<std::string> words;
    std::istringstream in(exec);
    for (std::string word; in >> word;) {
        if (word.size() > 1 && word[0] == '$' && word[1] != '{') {
            std::istringstream split(values[word.substr(1)]);
            for (std::string part; split >> part;) {
                words.push_back(part);
            }
            continue;
        }
        for (std::size_t open; (open = word.find("${")) != std::string::npos;) {
            const auto close = word.find('}', open);
            word.replace(open, close - open + 1, values[word.substr(open + 2, close - open - 2)]);
        }
        words.push_back(word);
    }
    if (!words.empty()) {
        words[0] = test_support::program("kelvoserver");
    }
    return words;
}

TEST(KelvoserverUnit, NotifiesReadyOnceListeningAndStoppingAtSigterm) {
    test_support::temp_dir dir;
    notify_socket manager(dir.file("notify"));
    ASSERT_TRUE(manager.bound());
    server_under_test::options opts;
    // The package's settings but the address space limit: a sanitizer build's tool reserves
    // terabytes of it for its shadow memory and could not start under the 8 GiB.
    const std::vector<std::string> words =
        unit_command_line({{"KELVOSERVER_HOST", "10.0.0.5"},
                           {"KELVOSERVER_TOOL", test_support::program("kelvo")},
                           {"KELVOSERVER_RUN_MEMORY_LIMIT", ""}});
    ASSERT_GE(words.size(), 3u);
    opts.program = words[0];
    opts.args.assign(words.begin() + 1, words.end());
    opts.env = {"NOTIFY_SOCKET=" + dir.file("notify")};
    opts.wait_for_listening = false;
    ASSERT_EQ(fixed_port_lock::hold(), "");
    ASSERT_FALSE(server_under_test::port_listening()) << "port 58612 is taken";
    server_under_test server(opts);
    ASSERT_EQ(server.start_error(), "");
    const std::string first = manager.next(20000);
    // The port was listening when the notification was sent, hence when it came.
    const bool listening = server_under_test::port_listening();
    EXPECT_EQ(first, "READY=1");
    EXPECT_TRUE(listening);
    running_client c;
    ASSERT_TRUE(c.start(server, "args\n"));
    std::string out;
    EXPECT_TRUE(c.finish(out)) << c.session->error();
    EXPECT_NE(out.find("arg: -x\n"), std::string::npos) << out;
    EXPECT_EQ(manager.next(300), "") << "notified before the stop";
    signal_server(server, SIGTERM);
    EXPECT_EQ(manager.next(20000), "STOPPING=1");
    EXPECT_EQ(server.process().wait_exit(20000), 0);
}

// The unit checks its settings with the start's own options before the start: as the
// package ships them (a tool given) they pass in silence; a missing tool is named.
TEST(KelvoserverUnit, ChecksItsSettingsBeforeTheStart) {
    std::map<std::string, std::string> settings{
        {"KELVOSERVER_TOOL", test_support::program("kelvo")},
        {"KELVOSERVER_RESOURCE", test_support::program("kelvo")}};
    const std::vector<std::string> check = unit_command_line(settings, "ExecStartPre");
    ASSERT_GE(check.size(), 4u);
    EXPECT_EQ(check[1], "--check");
    EXPECT_EQ(check, [&] {
        std::vector<std::string> start = unit_command_line(settings);
        start.at(1) = "--check";
        return start;
    }()) << "the check and the start differ in their options";
    const auto passed = test_support::run(check);
    EXPECT_EQ(passed.status, 0) << passed.err;
    EXPECT_EQ(passed.err, "");
    settings["KELVOSERVER_TOOL"] = "/nonexistent/kelvo";
    const auto refused = test_support::run(unit_command_line(settings, "ExecStartPre"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("/nonexistent/kelvo"), std::string::npos) << refused.err;
}

struct log_case {
    const char* name;
    bool log_option;    // started with --log
    const char* rules;  // QT_LOGGING_RULES; empty: not set
    bool warnings;      // the warnings are logged
    bool info;          // the events are logged
    bool debug;         // per-request detail is logged
};

void PrintTo(const log_case& c, std::ostream* os) {
    *os << c.name;
}

class KelvoserverLog : public testing::TestWithParam<log_case> {};

// A typical exchange, a connection refused at the cap, a drain: one line per event, in
// order, on the error output.
TEST_P(KelvoserverLog, TypicalExchangeRefusalAndDrain) {
    server_under_test::options opts;
    opts.args = {"--max-connections=1", "--resource=/opt/kelvo/Provena", "127.0.0.1", "4"};
    if (GetParam().log_option) {
        opts.args.insert(opts.args.begin(), "--log");
    }
    if (*GetParam().rules != '\0') {
        opts.env = {std::string("QT_LOGGING_RULES=") + GetParam().rules};
    }
    server_under_test server(opts);
    ASSERT_EQ(server.start_error(), "");
    auto connection = server.connect();
    ASSERT_NE(connection, nullptr);
    kelvo_session session(*connection, wire::reply_timeout_ms);
    ASSERT_TRUE(session.make_work_dir());
    ASSERT_TRUE(session.upload("in.txt", "abc\n"));
    {
        auto refused = server.connect();
        ASSERT_NE(refused, nullptr);
        EXPECT_FALSE(refused->next(wire::reply_timeout_ms).has_value());
    }
    std::string out;
    ASSERT_TRUE(session.run("cat in.txt\nargs\n", [&](std::string_view s) { out.append(s); }));
    EXPECT_EQ(out, "abc\narg: -x\narg: -r=/opt/kelvo/Provena\n");
    std::string content;
    EXPECT_EQ(session.get_file("in.txt", content), kelvo_session::fetch::content);
    ASSERT_TRUE(session.clean_up());
    ASSERT_TRUE(eventually([&] { return server.threads() == 1; }, 20000));
    signal_server(server, SIGTERM);
    ASSERT_EQ(server.process().wait_exit(20000), 0);

    const std::vector<std::string> lines = lines_of(server.error_output());
    if (!GetParam().info) {
        // The refusal at the cap is the one warning of this exchange.
        std::vector<std::string> warnings;
        for (const std::string& line : lines) {
            warnings.push_back(line.substr(0, line.find(':', line.find(':') + 1)));
        }
        ASSERT_EQ(warnings, GetParam().warnings
                                ? std::vector<std::string>{"kelvoserver.connection: connection "
                                                           "from 127.0.0.1"}
                                : std::vector<std::string>{})
            << server.error_output();
        if (GetParam().warnings) {
            EXPECT_NE(lines[0].find(" refused: 1 open connections, the cap"), std::string::npos);
        }
        return;
    }
    // Each expected line begins so, in this order; debug lines may come between them.
    const std::vector<std::string> expected{
        "kelvoserver.service: listening on port 58612; at most 1 connections (open-files limit ",
        "kelvoserver.connection: connection from 127.0.0.1:",
        "kelvoserver.connection: working directory made for 127.0.0.1:",
        "kelvoserver.connection: upload from 127.0.0.1:",
        "kelvoserver.connection: connection from 127.0.0.1:",
        "kelvoserver.run: run started for 127.0.0.1:",
        "kelvoserver.run: run ended for 127.0.0.1:",
        "kelvoserver.connection: download for 127.0.0.1:",
        "kelvoserver.connection: working directory removed: " + server.temp_path() + "/provsrv",
        "kelvoserver.connection: connection from 127.0.0.1:",
        "kelvoserver.service: drain started by SIGTERM: no longer listening; open connections 0, "
        "with runs 0; limit 600 s",
        "kelvoserver.service: drain ended after "};
    std::size_t next = 0;
    int requests = 0;
    for (const std::string& line : lines) {
        // Per-request detail begins with the client's endpoint.
        if (line.rfind("kelvoserver.connection: 127.0.0.1:", 0) == 0) {
            requests += line.find(": request 0x") != std::string::npos ? 1 : 0;
            EXPECT_TRUE(GetParam().debug) << line;
            continue;
        }
        ASSERT_LT(next, expected.size()) << "unexpected line: " << line;
        EXPECT_EQ(line.rfind(expected[next], 0), 0u) << "line " << next << ": " << line;
        ++next;
    }
    EXPECT_EQ(next, expected.size()) << server.error_output();
    const std::string log = server.error_output();
    EXPECT_NE(log.find(" refused: 1 open connections, the cap\n"), std::string::npos) << log;
    EXPECT_NE(log.find(", exit code 0, "), std::string::npos) << log;
    EXPECT_NE(log.find(" s, " + std::to_string(out.size()) + " bytes out\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find(" ended after "), std::string::npos) << log;
    // MakeWorkDir, OpenFile, FileSize, CloseFile, RunKelvo, GetFile, CleanUp.
    EXPECT_EQ(requests, GetParam().debug ? 7 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, KelvoserverLog,
    testing::Values(
        log_case{"WithoutLogOption", false, "", true, false, false},
        log_case{"LogOption", true, "", true, true, false},
        log_case{"RequestDetail", true, "kelvoserver.connection.debug=true", true, true, true},
        log_case{"RulesWithoutLogOption", false, "kelvoserver.*.info=true", true, true, false},
        log_case{"Silenced", true, "kelvoserver.*=false", false, false, false}),
    [](const testing::TestParamInfo<log_case>& info) { return std::string(info.param.name); });

}  // namespace
