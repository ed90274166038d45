// Many clients, many connections, clients that vanish and random bytes: the server keeps
// giving correct results and gives back every thread and descriptor it took.
#include "kelvo_session.h"
#include "server_under_test.h"
#include "support/file_text.h"
#include "wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace kelvo_client;

namespace fs = std::filesystem;

namespace {

// Records the thread and descriptor counts of an idle server, then lets each test put load on it
// and compare with those counts. Every test also ends with a fresh client, because a server can
// return to its idle counts and still no longer answer.
class KelvoserverLoad : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(server.start_error(), "");
        // One full exchange first, so that whatever Qt sets up once per process is in place
        // before the descriptors are counted. An idle server runs its main thread only.
        std::string error = full_exchange(0);
        ASSERT_EQ(error, "");
        ASSERT_TRUE(eventually([&] { return server.threads() == idle_threads; }, 30000))
            << "threads after one exchange: " << server.threads();
        // Read only after the thread count has fallen to idle. A connection still being wound up
        // could hold descriptors, and a baseline taken too high would make every later comparison
        // wrong.
        idle_descriptors = server.descriptors();
    }

    // Working directory, upload, run, download, clean-up; empty when all went right.
    std::string full_exchange(int id) {
        // Problems are returned as text instead of being asserted: GoogleTest's ASSERT macros need
        // a function returning void, and the hundred-client test calls this from its own threads.
        // The connection is opened here directly, so each call has its own and shares no client
        // state with the others.
        auto connection = std::make_unique<kelvo_connection>();
        if (!connection->open("127.0.0.1", server_under_test::port)) {
            return "connect: " + connection->error();
        }
        kelvo_session session(*connection, wire::reply_timeout_ms);
        const std::string tag = "client-" + std::to_string(id);
        std::string content;
        // Every line carries the client's tag, so data that strayed from one client to another
        // shows as wrong output even if the length is right.
        for (int i = 0; i < 2000; ++i) {
            content += tag + " line " + std::to_string(i) + "\n";
        }
        std::string out;
        if (!session.make_work_dir() || !session.upload("in.txt", content) ||
            !session.run("cat in.txt\nwrite out.txt " + tag + "\n",
                         [&](std::string_view chunk) { out.append(chunk); })) {
            return tag + ": " + session.error();
        }
        // The output must be the uploaded content byte for byte, followed by the tool's line about
        // the file it wrote.
        if (out != content + "wrote out.txt\n") {
            return tag + ": wrong output of " + std::to_string(out.size()) + " bytes";
        }
        std::string result;
        // The tool ends what it writes with a newline, so the file holds the tag and "\n".
        if (session.get_file("out.txt", result) != kelvo_session::fetch::content ||
            result != tag + "\n") {
            return tag + ": wrong result file";
        }
        if (!session.clean_up()) {
            return tag + ": " + session.error();
        }
        return "";
    }

    // Both counts must match in the same look and exactly. Fewer descriptors than before would
    // fail just like more.
    bool back_to_idle() {
        return eventually(
            [&] {
                return server.threads() == idle_threads && server.descriptors() == idle_descriptors;
            },
            30000);
    }

    // Reads the counts anew for a failure message, so they can differ slightly from those the last
    // comparison saw.
    std::string counts() {
        return "threads " + std::to_string(server.threads()) + " (idle " +
               std::to_string(idle_threads) + "), descriptors " +
               std::to_string(server.descriptors()) + " (idle " + std::to_string(idle_descriptors) +
               ")";
    }

    // Uses a new connection, so that accepting clients is tested along with answering them.
    void expect_serving() {
        auto connection = server.connect();
        ASSERT_NE(connection, nullptr);
        kelvo_session session(*connection, wire::reply_timeout_ms);
        EXPECT_TRUE(session.ping()) << session.error();
        EXPECT_TRUE(server.process().running());
    }

    server_under_test server;
#if defined(__SANITIZE_THREAD__)
    const int idle_threads = 2;  // and ThreadSanitizer's own background thread
#else
    const int idle_threads = 1;
#endif
    int idle_descriptors = 0;
};

TEST_F(KelvoserverLoad, AHundredClientsAtOnce) {
    std::mutex lock;
    std::vector<std::string> errors;
    std::vector<std::thread> clients;
    for (int id = 1; id <= 100; ++id) {
        // `id` is captured by value because the loop changes it while the threads run. The mutex
        // and the list are captured by reference, which holds because all threads are joined
        // before the test goes on.
        clients.emplace_back([&, id] {
            const std::string error = full_exchange(id);
            if (!error.empty()) {
                std::lock_guard<std::mutex> guard(lock);
                errors.push_back(error);
            }
        });
    }
    for (auto& c : clients) {
        c.join();
    }
    // Comparing with an empty list instead of only testing for emptiness makes GoogleTest print
    // the messages of all clients that failed.
    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_TRUE(server.work_dirs().empty());
    EXPECT_TRUE(back_to_idle()) << counts();
    expect_serving();
}

// The connections come one after the other, so this is about what each one leaves behind and not
// about load. Even one descriptor kept in each of them would show as about a thousand in the end.
TEST_F(KelvoserverLoad, AThousandShortConnectionsLeaveNothingBehind) {
    for (int i = 0; i < 1000; ++i) {
        kelvo_connection connection;
        ASSERT_TRUE(connection.open("127.0.0.1", server_under_test::port))
            << i << ": " << connection.error();
        kelvo_session session(connection, wire::reply_timeout_ms);
        ASSERT_TRUE(session.ping()) << i << ": " << session.error();
        // Each way a connection can end: Close, CleanUp, or the client just going.
        if (i % 3 == 0) {
            // With i % 3 == 2 neither branch is taken, and the connection just goes out of scope
            // at the end of the loop body.
            ASSERT_TRUE(session.close()) << i << ": " << session.error();
        } else if (i % 3 == 1) {
            ASSERT_TRUE(session.make_work_dir());
            ASSERT_TRUE(session.clean_up()) << i << ": " << session.error();
        }
    }
    EXPECT_TRUE(back_to_idle()) << counts();
    EXPECT_TRUE(server.work_dirs().empty());
    expect_serving();
}

TEST_F(KelvoserverLoad, ClientsThatVanishMidUploadAndMidRun) {
    {
        auto connection = server.connect();
        ASSERT_NE(connection, nullptr);
        kelvo_session session(*connection, wire::reply_timeout_ms);
        ASSERT_TRUE(session.make_work_dir());
        ASSERT_TRUE(wire::request(*connection, '\x03', "partial.bin"));
        ASSERT_TRUE(wire::next_is(*connection, server_message::type::ack));
        ASSERT_TRUE(wire::request(*connection, '\x04', "1000000"));
        ASSERT_TRUE(wire::next_is(*connection, server_message::type::ack));
        // Only 1000 of the 1000000 announced bytes are sent. The block then ends and takes the
        // connection with it, which leaves the server in the middle of an upload.
        ASSERT_TRUE(connection->send(std::string(1000, 'x')));
    }
    // The run writes outside its working directory, which goes once the run is over.
    const std::string late_file = server.temp_path() + "/late.txt";
    {
        auto connection = server.connect();
        ASSERT_NE(connection, nullptr);
        kelvo_session session(*connection, wire::reply_timeout_ms);
        ASSERT_TRUE(session.make_work_dir());
        // "../late.txt" meets late_file because the working directories lie directly beneath
        // temp_path(). The 20000000 bytes before it keep the run busy with output after its client
        // has gone.
        ASSERT_TRUE(session.start_run("echo going\nbytes 20000000\nwrite ../late.txt done\n"));
        server_message first;
        // The first output proves that the run has started. Without this wait the client could
        // vanish before there was a run to leave behind.
        ASSERT_TRUE(wire::next_is(*connection, server_message::type::output, &first));
    }
    // The run goes on to its end without its client.
    EXPECT_TRUE(eventually([&] { return fs::exists(late_file); }, 60000));
    // The directory is checked after late_file has appeared, as it stays for as long as the run
    // needs it.
    EXPECT_TRUE(eventually([&] { return server.work_dirs().empty(); }, 10000));
    EXPECT_TRUE(back_to_idle()) << counts();
    expect_serving();
}

// A bare socket without the client classes, so that bytes can be sent which follow no protocol.
// The caller owns the descriptor and closes it; -1 stands for any failure, and a descriptor that
// could not connect is closed here.
int raw_connect() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server_under_test::port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(KelvoserverLoad, FiveMebibytesOfRandomBytes) {
    // The fixed seed gives the same sequence of values in every run. How they spread over
    // connections still depends on when the server closes one.
    std::mt19937 generator(2026);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> piece(1, 65536);
    // 5u << 20 is 5 * 1048576 = 5242880 bytes, counted over all connections together.
    std::size_t left = 5u << 20;
    while (left > 0) {
        const int fd = raw_connect();
        ASSERT_GE(fd, 0);
        bool open = true;
        while (open && left > 0) {
            // The cap at `left` makes the last piece end exactly at the total.
            std::string bytes(std::min(piece(generator), left), '\0');
            for (auto& c : bytes) {
                c = static_cast<char>(byte(generator));
            }
            // The server may close at any moment. Without MSG_NOSIGNAL, sending then would raise
            // SIGPIPE and end the test program. A short send is fine: only the bytes that were
            // taken are subtracted, and new ones are made for the next piece.
            const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            open = sent > 0;
            if (sent > 0) {
                left -= static_cast<std::size_t>(sent);
            }
            // Whatever the server answers is read and dropped, so it never waits on us.
            char sink[65536];
            pollfd p{fd, POLLIN, 0};
            // A timeout of 0 takes only what has already arrived. When recv returns 0 or an error
            // the server has closed, and the outer loop carries on with a new connection as long
            // as bytes are left.
            while (open && poll(&p, 1, 0) > 0) {
                open = recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0;
            }
        }
        close(fd);
    }
    // Checked before waiting for the tools, so the server has to answer a proper client even while
    // runs started by the random bytes may still be going.
    expect_serving();
    // Every run the random bytes started ends by itself (the tool gets "quit" on a line of
    // its own), and everything is given back.
    EXPECT_TRUE(eventually([&] { return server.children().empty(); }, 60000))
        << server.children().size() << " tools still run";
    EXPECT_TRUE(back_to_idle()) << counts();
    expect_serving();
}

}  // namespace
