// The log an operator reads (time stamps, the events of a connection), when the service
// manager is told the server is ready, and how a refused registration ends.
#include "child_process.h"
#include "fixed_port_lock.h"
#include "kelvo_session.h"
#include "notify_socket.h"
#include "server_under_test.h"
#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "test_client.h"
#include "wire.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace kelvo_client;
using test_support::lines_of;

namespace {

// "2026-01-31T23:59:59.123Z " at the start of the line.
bool stamped(const std::string& line) {
    // A d stands for a digit and any other character for itself, the closing blank included. That
    // makes 25 characters, the column where the text of a stamped line starts.
    static const std::string form = "dddd-dd-ddTdd:dd:dd.dddZ ";
    // Must come first: it keeps line[i] in the loop within the line.
    if (line.size() < form.size()) {
        return false;
    }
    for (std::size_t i = 0; i < form.size(); ++i) {
        // Only the shape counts, so a month 99 would pass. The cast is needed because isdigit is
        // undefined for the negative values a plain char can hold.
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i]))
                           : line[i] != form[i]) {
            return false;
        }
    }
    return true;
}

// The host and the core count stand last, so a test can put more options in front with an insert
// at begin().
server_under_test::options logging(bool journal = true) {
    server_under_test::options opts;
    opts.args = {"--log", "127.0.0.1", "4"};
    opts.journal_log = journal;
    return opts;
}

TEST(KelvoserverLog, EachLineCarriesATimeStampUnlessTheJournalStampsIt) {
    // The server inherits this process's environment: as if started by hand, from a shell.
    unsetenv("JOURNAL_STREAM");
    for (const bool journal : {false, true}) {
        SCOPED_TRACE(journal ? "journal" : "plain");
        server_under_test server(logging(journal));
        ASSERT_EQ(server.start_error(), "");
        auto connection = server.connect();
        ASSERT_NE(connection, nullptr);
        kelvo_session session(*connection, wire::reply_timeout_ms);
        ASSERT_TRUE(session.close());
        // The server is another process and may write its last line after close() has returned, so
        // the log is read only once that line is there.
        ASSERT_TRUE(eventually(
            [&] { return server.error_output().find(" s: Close\n") != std::string::npos; }, 20000))
            << server.error_output();
        const std::vector<std::string> lines = lines_of(server.error_output());
        // Without this an empty log would pass, as the loop below would check nothing.
        ASSERT_GE(lines.size(), 3u);
        for (const std::string& line : lines) {
            EXPECT_EQ(stamped(line), !journal) << line;
            // Compares the 12 characters of "kelvoserver." from column 0 with the journal, and
            // from column 25, behind the stamp, without it.
            EXPECT_EQ(line.compare(journal ? 0 : 25, 12, "kelvoserver."), 0) << line;
        }
    }
}

// Three connections end in three ways: by CleanUp, by Close and by a client that just goes away.
// The log is looked at once at the end, so the order of the events is not checked, only that each
// is told and each connection has its own ending.
TEST(KelvoserverLog, TellsTheEventsOfAConnection) {
    server_under_test server(logging());
    ASSERT_EQ(server.start_error(), "");
    auto first = server.connect();
    ASSERT_NE(first, nullptr);
    kelvo_session session(*first, wire::reply_timeout_ms);
    ASSERT_TRUE(session.make_work_dir());
    // With exactly one directory, entry 0 must be this connection's, and its path is part of an
    // expected line.
    ASSERT_EQ(server.work_dirs().size(), 1u);
    const std::string dir = server.work_dirs()[0];
    // The content is 12 characters long, the size that the upload and the download line must both
    // give.
    ASSERT_TRUE(session.upload("model.txt", "twelve bytes"));
    std::string content;
    ASSERT_EQ(session.get_file("model.txt", content), kelvo_session::fetch::content);
    ASSERT_EQ(session.get_file("none.txt", content), kelvo_session::fetch::not_available);
    // The upload succeeds for the client although the server refuses the file; the refusal shows
    // only in the log.
    ASSERT_TRUE(session.upload("../up.txt", "x"));
    const std::string peer1 = peer_of(*first);
    ASSERT_TRUE(session.clean_up());

    auto second = server.connect();
    ASSERT_NE(second, nullptr);
    kelvo_session closing(*second, wire::reply_timeout_ms);
    ASSERT_TRUE(closing.ping());
    const std::string peer2 = peer_of(*second);
    ASSERT_TRUE(closing.close());

    auto third = server.connect();
    ASSERT_NE(third, nullptr);
    kelvo_session going(*third, wire::reply_timeout_ms);
    // The answered ping shows that the server has taken up the connection before the client drops
    // it.
    ASSERT_TRUE(going.ping());
    const std::string peer3 = peer_of(*third);
    // No request announces this end, so the server has to log "peer gone".
    third->close();

    // Entries 5 to 7 must stay the ends of the three connections, in this order, as wanted[5 + i]
    // is paired with endings[i] below. Texts that stop after "in " or "after " leave out a
    // duration, which changes from run to run.
    const std::vector<std::string> wanted = {
        "working directory made for " + peer1 + " - " + dir,
        "upload from " + peer1 + ": model.txt, 12 bytes in ",
        "download for " + peer1 + ": model.txt, 12 bytes in ",
        "download for " + peer1 + ": none.txt refused (No such file or directory)",
        "upload from " + peer1 +
            ": ../up.txt refused (outside the working directory), 1 bytes "
            "discarded",
        "connection from " + peer1 + " ended after ",
        "connection from " + peer2 + " ended after ",
        "connection from " + peer3 + " ended after "};
    const std::vector<std::string> endings = {" s: CleanUp\n", " s: Close\n", " s: peer gone\n"};
    EXPECT_TRUE(eventually(
        [&] {
            const std::string log = server.error_output();
            for (const std::string& text : wanted) {
                if (log.find(text) == std::string::npos) {
                    return false;
                }
            }
            for (std::size_t i = 0; i < endings.size(); ++i) {
                const auto at = log.find(wanted[5 + i]);
                // The ending must close the same line. If " s: Close\n", 10 characters, is found
                // at 100, the first line end after at must be at 109; an ending that belongs to a
                // later line gives an earlier line end and fails this try.
                if (log.find('\n', at) != log.find(endings[i], at) + endings[i].size() - 1) {
                    return false;
                }
            }
            return true;
        },
        20000))
        << server.error_output();
}

// The two rows are the outcomes after which the server goes on to serve; a refusal ends it and has
// its own test.
struct ready_case {
    const char* name;
    std::vector<std::string> dispatcher;  // the stand-in's options; empty: none runs
    std::string logged_before;            // in the log when READY=1 comes
};

void PrintTo(const ready_case& c, std::ostream* os) {
    *os << c.name;
}

class KelvoserverReady : public testing::TestWithParam<ready_case> {};

// The notify socket is bound and the dispatcher listens before the server starts, so neither
// message nor connection can come too early. Once READY=1 is here the log is read without waiting,
// since the registration's outcome must already be in it.
TEST_P(KelvoserverReady, ComesOnceTheRegistrationHasEnded) {
    test_support::temp_dir dir;
    notify_socket manager(dir.file("notify"));
    ASSERT_TRUE(manager.bound());
    // The dispatcher's port is fixed, so tests that use it must not overlap; an empty string means
    // the lock is held.
    ASSERT_EQ(fixed_port_lock::hold(), "");
    std::unique_ptr<child_process> dispatcher;
    if (!GetParam().dispatcher.empty()) {
        std::vector<std::string> args{test_support::program("kelvo_dispatcher_standin")};
        args.insert(args.end(), GetParam().dispatcher.begin(), GetParam().dispatcher.end());
        dispatcher = std::make_unique<child_process>(args, child_process::options{});
        // Without this wait the server could try to connect too early and find the dispatcher
        // unreachable.
        ASSERT_TRUE(dispatcher->wait_output("listening\n", 20000));
    }
    server_under_test::options opts = logging();
    opts.env = {"NOTIFY_SOCKET=" + dir.file("notify")};
    opts.args.insert(opts.args.begin(), {"-d", "127.0.0.1"});
    opts.wait_for_listening = false;
    server_under_test server(opts);
    ASSERT_EQ(server.start_error(), "");
    EXPECT_EQ(manager.next(60000), "READY=1");
    EXPECT_NE(server.error_output().find(GetParam().logged_before), std::string::npos)
        << server.error_output();
    auto connection = server.connect();
    ASSERT_NE(connection, nullptr);
    kelvo_session session(*connection, wire::reply_timeout_ms);
    EXPECT_TRUE(session.ping());
    // An empty string means that nothing more came: readiness is told once.
    EXPECT_EQ(manager.next(200), "");
}

INSTANTIATE_TEST_SUITE_P(
    Dispatchers, KelvoserverReady,
    testing::Values(ready_case{"AcceptingAfterAWhile",
                               {"-w", "1500", "-r", "01"},
                               "registration accepted (answer 0x01)"},
                    ready_case{"Unreachable",
                               {},
                               "dispatcher 127.0.0.1 port 58613 cannot be reached: Connection "
                               "refused; the server runs unregistered"}),
    [](const testing::TestParamInfo<ready_case>& info) { return std::string(info.param.name); });

// Unlike an unreachable dispatcher, one that refuses ends the server, which must never have said
// that it is ready.
TEST(KelvoserverRefusal, EndsWithTheWrittenMessageAndStatusTwo) {
    test_support::temp_dir dir;
    notify_socket manager(dir.file("notify"));
    ASSERT_TRUE(manager.bound());
    ASSERT_EQ(fixed_port_lock::hold(), "");
    child_process dispatcher({test_support::program("kelvo_dispatcher_standin"), "-r", "02"}, {});
    ASSERT_TRUE(dispatcher.wait_output("listening\n", 20000));
    server_under_test::options opts;
    // Not taken from logging(), whose --log would add lines to an error output that is compared
    // whole.
    opts.args = {"-d", "127.0.0.1", "h", "1"};
    opts.env = {"NOTIFY_SOCKET=" + dir.file("notify")};
    opts.wait_for_listening = false;
    server_under_test server(opts);
    ASSERT_EQ(server.start_error(), "");
    // The exit is awaited first, so that the next(0) below, which does not wait, cannot miss a
    // late READY=1.
    EXPECT_EQ(server.process().wait_exit(30000), 2);
    // Without --log the message is all the error output says, as it always was.
    EXPECT_EQ(server.error_output(), "Failed to register with KelvoDispatcher\n");
    EXPECT_EQ(manager.next(0), "") << "ready before the registration ended";
}

}  // namespace
