// The one registration with the dispatcher, against the stand-in dispatcher on its port.
#include "child_process.h"
#include "fixed_port_lock.h"
#include "kelvo_session.h"
#include "server_under_test.h"
#include "support/program_run.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace kelvo_client;

namespace {

std::unique_ptr<child_process> start_dispatcher(const std::vector<std::string>& answer) {
    if (const std::string error = fixed_port_lock::hold(); !error.empty()) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    std::vector<std::string> args{test_support::program("kelvo_dispatcher_standin")};
    args.insert(args.end(), answer.begin(), answer.end());
    auto dispatcher = std::make_unique<child_process>(args, child_process::options{});
    if (!dispatcher->wait_output("listening\n", 20000)) {
        ADD_FAILURE() << "the stand-in dispatcher does not listen on port 58613";
        return nullptr;
    }
    return dispatcher;
}

// Host and cores stay text, as on a command line, so that a case can pass a value that is out of
// range or no number at all.
server_under_test::options registering(const std::string& host, const std::string& cores) {
    server_under_test::options opts;
    opts.args = {"-d", "127.0.0.1", host, cores};
    return opts;
}

// Every line comes from one of the server's log categories.
bool only_log_lines(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        // 12 is the length of "kelvoserver."; a line shorter than that compares unequal and fails
        // too.
        if (text.compare(start, 12, "kelvoserver.") != 0) {
            return false;
        }
        const auto end = text.find('\n', start);
        // A last line without its line end counts as foreign, while empty text passes.
        if (end == std::string::npos) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// A failed connection only returns false and leaves the report to the caller's EXPECT_TRUE; a
// failed Ping also records the session's error. The timeout is the caller's choice because the
// server may be busy waiting for the dispatcher.
bool serves(server_under_test& server, int timeout_ms) {
    auto connection = server.connect();
    if (!connection) {
        return false;
    }
    kelvo_session session(*connection, timeout_ms);
    const bool pong = session.ping();
    EXPECT_TRUE(pong) << session.error();
    return pong;
}

// One registration and its outcome. The message is 01, the host's length, the host's characters
// and the cores in a single byte: "build-7" with 16 cores gives 01 07, seven characters, then 10.
struct accepted_case {
    const char* name;
    std::vector<std::string> answer;
    std::string host;
    std::string cores;
    std::string bytes;  // as the stand-in dispatcher prints them
    // The log text that follows the category prefix, up to the end of its line.
    std::string answer_log;
};

// GoogleTest finds this through the argument's namespace and shows the case's name instead of the
// raw bytes of the struct.
void PrintTo(const accepted_case& c, std::ostream* os) {
    *os << c.name;
}

class KelvoserverRegistration : public testing::TestWithParam<accepted_case> {};

TEST_P(KelvoserverRegistration, SendsTheMessageAndGoesOnServing) {
    auto dispatcher = start_dispatcher(GetParam().answer);
    ASSERT_NE(dispatcher, nullptr);
    server_under_test::options opts = registering(GetParam().host, GetParam().cores);
    // Put in front, because the values of -d have to stay directly behind it.
    opts.args.insert(opts.args.begin(), "--log");
    server_under_test server(opts);
    ASSERT_EQ(server.start_error(), "");
    ASSERT_TRUE(dispatcher->wait_output("registration: " + GetParam().bytes + "\n", 20000))
        << dispatcher->output();
    EXPECT_TRUE(serves(server, 30000));
    // The server closes its side once registered, which ends the stand-in.
    EXPECT_EQ(dispatcher->wait_exit(20000), 0);
    // A second connection after the dispatcher has ended shows that serving does not depend on it.
    EXPECT_TRUE(serves(server, 30000));
    EXPECT_TRUE(server.process().running());
    const std::string log = server.error_output();
    // The searched text stops after the host and a comma, so the rest of that log line is free to
    // change without breaking the test.
    EXPECT_NE(log.find("kelvoserver.dispatcher: registration sent to 127.0.0.1 port 58613: host "
                       "address \"" +
                       GetParam().host + "\", "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("kelvoserver.dispatcher: " + GetParam().answer_log + "\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(only_log_lines(log)) << log;
}

// The cores byte is the number modulo 256: 300 - 256 = 44, which is 2c. Text that is no number
// gives 00. The answers 00, 01 and ff are all accepted, and so is a connection closed without an
// answer; the refusal, 02, has a test of its own below. The lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Answers, KelvoserverRegistration,
    testing::Values(accepted_case{"TenCharacterHost",
                                  {"-r", "01"},
                                  "10.0.0.123",
                                  "4",
                                  "01 0a 31 30 2e 30 2e 30 2e 31 32 33 04",
                                  "registration accepted (answer 0x01)"},
                    accepted_case{"CoresModulo256",
                                  {"-r", "00"},
                                  "h",
                                  "300",
                                  "01 01 68 2c",
                                  "registration accepted (answer 0x00)"},
                    accepted_case{"CoresNotANumber",
                                  {"-r", "ff"},
                                  "h",
                                  "many",
                                  "01 01 68 00",
                                  "registration accepted (answer 0xff)"},
                    accepted_case{"ClosedWithoutAnswer",
                                  {"-c"},
                                  "build-7",
                                  "16",
                                  "01 07 62 75 69 6c 64 2d 37 10",
                                  "no answer to the registration: taken as accepted"}),
    [](const testing::TestParamInfo<accepted_case>& info) { return std::string(info.param.name); });

TEST(KelvoserverRegistrationEnd, ARefusalEndsTheServer) {
    auto dispatcher = start_dispatcher({"-r", "02"});
    ASSERT_NE(dispatcher, nullptr);
    server_under_test::options opts = registering("10.0.0.9", "2");
    // This server is expected to end, so its start must not depend on seeing it listen.
    opts.wait_for_listening = false;
    server_under_test server(opts);
    ASSERT_EQ(server.start_error(), "");
    ASSERT_TRUE(dispatcher->wait_output("registration: 01 08", 20000)) << dispatcher->output();
    const auto status = server.process().wait_exit(20000);
    // An empty status means that the process was still running when the wait ran out.
    ASSERT_TRUE(status.has_value()) << "the server went on after the refusal";
    EXPECT_NE(*status, 0);
    EXPECT_NE(server.error_output().find("Failed to register with KelvoDispatcher"),
              std::string::npos)
        << server.error_output();
}

TEST(KelvoserverRegistrationEnd, ASilentDispatcherCountsAsAccepted) {
    // With -n the connection stays open and no answer comes, unlike the closed connection among
    // the cases above, so the server has to give up waiting by itself.
    auto dispatcher = start_dispatcher({"-n"});
    ASSERT_NE(dispatcher, nullptr);
    server_under_test server(registering("h", "1"));
    ASSERT_EQ(server.start_error(), "");
    ASSERT_TRUE(dispatcher->wait_output("registration: 01 01 68 01\n", 20000));
    // The server waits up to 30 s for the answer before it serves again.
    EXPECT_TRUE(serves(server, 90000));
    EXPECT_EQ(dispatcher->wait_exit(20000), 0) << "the server closed the dispatcher connection";
}

TEST(KelvoserverRegistrationEnd, WithoutADispatcherNoneIsContacted) {
    // The dispatcher is set to refuse, so a server that contacted it would not only add to its
    // output but also end.
    auto dispatcher = start_dispatcher({"-r", "02"});
    ASSERT_NE(dispatcher, nullptr);
    server_under_test server;
    ASSERT_EQ(server.start_error(), "");
    EXPECT_TRUE(serves(server, 30000));
    EXPECT_TRUE(serves(server, 30000));
    EXPECT_EQ(dispatcher->output(), "listening\n");
    EXPECT_TRUE(server.process().running());
}

// A server that cannot serve says why and fails, so that a service manager restarts it.
TEST(KelvoserverStartup, ATakenPortEndsTheServerWithAFailure) {
    // The test binds the server's port itself, so it needs the lock before it touches it.
    ASSERT_EQ(fixed_port_lock::hold(), "");
    const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Earlier tests leave connections in TIME_WAIT on the port.
    const int on = 1;
    setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server_under_test::port);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    server_under_test::options opts;
    // The server cannot listen here, so waiting for that would fail the start instead of reaching
    // the checks below.
    opts.wait_for_listening = false;
    server_under_test server(opts);
    ASSERT_EQ(server.start_error(), "");
    const auto status = server.process().wait_exit(20000);
    // Closed before the assertions that follow, so that a failure there does not leave the port
    // taken for later tests.
    close(holder);
    ASSERT_TRUE(status.has_value()) << "the server kept running";
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(server.process().output(), "");
    // rfind with position 0 looks at the very start only, so this requires the message to be the
    // first thing the server reports.
    EXPECT_EQ(server.error_output().rfind("kelvoserver.service: cannot listen on port 58612 - ", 0),
              0u)
        << server.error_output();
}

TEST(KelvoserverStartup, ListensOnEveryAddress) {
    server_under_test server(registering("10.0.0.1", "4"));
    ASSERT_EQ(server.start_error(), "");
    // Opened by explicit address instead of server.connect(), so that it is certain which protocol
    // is tested.
    kelvo_connection v4;
    ASSERT_TRUE(v4.open("127.0.0.1", server_under_test::port)) << v4.error();
    kelvo_session s4(v4);
    EXPECT_TRUE(s4.ping()) << s4.error();
    // No dispatcher listens: nothing is reported and the server serves unregistered.
    EXPECT_EQ(server.error_output(), "");
}

// Apart from the IPv4 case, so that a machine without IPv6 shows this one as skipped, with
// the reason, instead of hiding it in a case that passed.
TEST(KelvoserverStartup, ListensOnTheIPv6LoopbackToo) {
    // The probe binds to port 0, where the system picks a free port, so it tests only that ::1
    // exists and cannot collide with the server.
    const int probe = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 loopback{};
    loopback.sin6_family = AF_INET6;
    loopback.sin6_addr = in6addr_loopback;
    const bool has_v6 =
        probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) == 0;
    if (probe >= 0) {
        close(probe);
    }
    if (!has_v6) {
        GTEST_SKIP() << "no IPv6 loopback on this machine: listening on IPv6 is not checked";
    }
    server_under_test server;
    ASSERT_EQ(server.start_error(), "");
    kelvo_connection v6;
    ASSERT_TRUE(v6.open("::1", server_under_test::port)) << v6.error();
    kelvo_session session(v6);
    EXPECT_TRUE(session.ping()) << session.error();
}

}  // namespace
