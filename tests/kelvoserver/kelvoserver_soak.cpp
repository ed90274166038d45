// Load and fault soak of the built server with the stand-in tool over loopback: clients
// that never read or read slowly, large outputs, downloads and uploads, abandoned sessions
// and scripts without a last line end. Each case prints what it held (connections, the
// server's peak memory from /proc, directories left, threads and descriptors) and checks
// the bounds. KELVOSERVER_SOAK=long runs the long form (a 30 GB output, a 5 GiB upload);
// the short form keeps to a minute or two on two cores. Every wait is bounded.
#include "kelvo_session.h"
#include "server_under_test.h"
#include "support/file_text.h"
#include "wire.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace kelvo_client;
namespace fs = std::filesystem;
using type = server_message::type;

namespace {

bool long_form() {
    const char* mode = std::getenv("KELVOSERVER_SOAK");
    return mode != nullptr && std::string(mode) == "long";
}

constexpr unsigned long long MiB = 1ull << 20;
constexpr unsigned long long GiB = 1ull << 30;

// The bound a connection's memory must keep to, beyond what the idle server holds: a few
// pieces of 1 MiB in flight, and the allocator's slack.
constexpr unsigned long long connection_bound = 16 * MiB;

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

unsigned long long status_kib(int pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stoull(line.substr(std::string(field).size()));
        }
    }
    return 0;
}

class KelvoserverSoak : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(server.start_error(), "");
        // One exchange first, so that what Qt sets up once per process is there before the
        // idle figures are taken.
        auto c = server.connect();
        ASSERT_NE(c, nullptr);
        kelvo_session s(*c, wire::reply_timeout_ms);
        ASSERT_TRUE(s.make_work_dir());
        ASSERT_TRUE(s.run("echo warm\n", [](std::string_view) {}));
        ASSERT_TRUE(s.clean_up());
        ASSERT_TRUE(eventually([&] { return server.threads() == 1; }, 30000));
        idle_descriptors = server.descriptors();
        idle_rss = rss();
    }

    unsigned long long rss() { return status_kib(server.process().pid(), "VmRSS:") * 1024; }
    unsigned long long peak() { return status_kib(server.process().pid(), "VmHWM:") * 1024; }
    // Starts a new peak from the present resident size.
    void reset_peak() {
        std::ofstream("/proc/" + std::to_string(server.process().pid()) + "/clear_refs") << "5";
    }

    // The peak since the last reset, beyond the idle server's resident size.
    unsigned long long peak_above_idle() { return peak() > idle_rss ? peak() - idle_rss : 0; }

    bool back_to_idle() {
        return eventually(
            [&] {
                return server.threads() == 1 && server.descriptors() == idle_descriptors &&
                       server.children().empty();
            },
            60000);
    }

    void report(const std::string& what, const std::string& figures) {
        std::printf("soak: %-44s %s; threads %d, descriptors %d (idle %d), directories left %zu\n",
                    what.c_str(), figures.c_str(), server.threads(), server.descriptors(),
                    idle_descriptors, server.work_dirs().size());
        std::fflush(stdout);
    }

    static std::string mib(unsigned long long bytes) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / MiB);
        return text;
    }

    server_under_test server;
    int idle_descriptors = 0;
    unsigned long long idle_rss = 0;
};

// Reads a run's output at full speed (or at `rate` bytes a second), checking it against
// the stand-in's pattern; the output's size when it ends well.
std::optional<unsigned long long> read_pattern(kelvo_connection& c, unsigned long long rate) {
    static const std::string cycle = "0123456789abcdefghijklmnopqrstuvwxyz\n";
    unsigned long long got = 0;
    const auto start = clock_type::now();
    for (;;) {
        auto message = c.next(wire::reply_timeout_ms);
        if (!message) {
            return std::nullopt;
        }
        if (message->kind == type::finished) {
            return got;
        }
        if (message->kind != type::output) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < message->data.size(); i += 4093) {
            if (message->data[i] != cycle[(got + i) % cycle.size()]) {
                return std::nullopt;
            }
        }
        got += message->data.size();
        if (rate > 0) {
            const auto due = start + std::chrono::duration<double>(static_cast<double>(got) / rate);
            std::this_thread::sleep_until(std::chrono::time_point_cast<clock_type::duration>(due));
        }
    }
}

TEST_F(KelvoserverSoak, ToolOutputToAClientThatNeverReads) {
    const unsigned long long size = long_form() ? 30'000'000'000ull : 4 * GiB;
    const double hold_s = long_form() ? 20 : 4;
    reset_peak();
    auto c = server.connect();
    ASSERT_NE(c, nullptr);
    kelvo_session s(*c, wire::reply_timeout_ms);
    ASSERT_TRUE(s.start_run("bytes " + std::to_string(size) + "\n"));
    std::this_thread::sleep_for(std::chrono::duration<double>(hold_s));
    const unsigned long long held = peak_above_idle();
    report("output " + std::to_string(size / 1'000'000) + " MB, never read",
           "1 connection held " + std::to_string(hold_s) + " s, server peak +" + mib(held));
    EXPECT_LT(held, connection_bound);
    // The client goes: the tool runs to its end, its output dropped.
    const auto start = clock_type::now();
    c->close();
    EXPECT_TRUE(eventually([&] { return server.children().empty(); }, 600000));
    EXPECT_TRUE(back_to_idle());
    report("  its tool ended after the client went",
           "in " + std::to_string(seconds_since(start)) + " s, peak +" + mib(peak_above_idle()));
    EXPECT_LT(peak_above_idle(), connection_bound);
}

TEST_F(KelvoserverSoak, ToolOutputToClientsReadingAtFullSpeedAndSlowly) {
    const unsigned long long size = long_form() ? 30'000'000'000ull : 2 * GiB;
    reset_peak();
    {
        auto c = server.connect();
        ASSERT_NE(c, nullptr);
        kelvo_session s(*c, wire::reply_timeout_ms);
        const auto start = clock_type::now();
        ASSERT_TRUE(s.start_run("bytes " + std::to_string(size) + "\n"));
        EXPECT_EQ(read_pattern(*c, 0), size);
        const double took = seconds_since(start);
        report("output " + std::to_string(size / 1'000'000) + " MB at full speed",
               std::to_string(static_cast<int>(size / MiB / took)) + " MiB/s, server peak +" +
                   mib(peak_above_idle()));
        EXPECT_LT(peak_above_idle(), connection_bound);
    }
    reset_peak();
    {
        const unsigned long long slow = long_form() ? 1 * GiB : 200 * MiB;
        std::vector<std::unique_ptr<kelvo_connection>> clients;
        std::vector<std::thread> readers;
        const int count = 4;
        std::vector<std::optional<unsigned long long>> got(count);
        for (int i = 0; i < count; ++i) {
            clients.push_back(server.connect());
            ASSERT_NE(clients.back(), nullptr);
            kelvo_session s(*clients.back(), wire::reply_timeout_ms);
            ASSERT_TRUE(s.start_run("bytes " + std::to_string(slow) + "\n"));
            readers.emplace_back([&, i] { got[i] = read_pattern(*clients[i], 20 * 1000 * 1000); });
        }
        for (auto& r : readers) {
            r.join();
        }
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(got[i], slow) << "client " << i;
        }
        report(std::to_string(count) + " clients reading at 20 MB/s",
               std::to_string(count) + " connections held, server peak +" + mib(peak_above_idle()));
        EXPECT_LT(peak_above_idle(), count * connection_bound);
    }
    EXPECT_TRUE(back_to_idle());
}

// The upload's file as a sparse sink: what the server has written is checked at every
// mebibyte and then punched out, so that the case needs little disk wherever it runs. The
// download then reads a hole with a few markers in it.
class sparse_sink {
  public:
    explicit sparse_sink(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~sparse_sink() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    sparse_sink(const sparse_sink&) = delete;
    sparse_sink& operator=(const sparse_sink&) = delete;

    // Whether the file system can punch holes (false also when the file cannot be opened).
    static bool supported(const std::string& dir) {
        const std::string probe = dir + "/.punch-probe";
        bool ok = false;
        const int fd = open(probe.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const std::string block(4096, 'p');
            ok = write(fd, block.data(), block.size()) == 4096 &&
                 fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, 4096) == 0;
            close(fd);
            unlink(probe.c_str());
        }
        return ok;
    }

    // Checks what has been written since the last call (each mebibyte begins with 0x06 and
    // holds 'u' otherwise), then gives its blocks back. False at the first wrong byte.
    bool check_and_punch() {
        struct stat st {};
        if (fd_ < 0 || fstat(fd_, &st) != 0) {
            return false;
        }
        const auto written = static_cast<unsigned long long>(st.st_size);
        for (; checked_ + MiB <= written; checked_ += MiB) {
            if (byte_at(checked_) != '\x06' || byte_at(checked_ + 1) != 'u' ||
                byte_at(checked_ + MiB - 1) != 'u') {
                return false;
            }
        }
        return fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0,
                         static_cast<off_t>(checked_)) == 0 ||
               checked_ == 0;
    }

    // Punches the whole file and writes a marker at every 256 MiB and at its end.
    bool hollow(unsigned long long size) {
        if (fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0,
                      static_cast<off_t>(size)) != 0) {
            return false;
        }
        for (unsigned long long at = 0; at + marker_size <= size; at += 256 * MiB) {
            markers_.push_back(at);
        }
        markers_.push_back(size - marker_size);
        for (const unsigned long long at : markers_) {
            const std::string text = marker(at);
            if (pwrite(fd_, text.data(), text.size(), static_cast<off_t>(at)) !=
                static_cast<ssize_t>(text.size())) {
                return false;
            }
        }
        return true;
    }

    // Whether `n` downloaded bytes at offset `at` are what the file holds: zeros (sampled)
    // and the markers (whole).
    bool matches(const char* data, unsigned long long at, std::size_t n) const {
        for (std::size_t i = 0; i < n; i += 977) {
            if (data[i] != expected(at + i)) {
                return false;
            }
        }
        for (const unsigned long long m : markers_) {
            for (unsigned long long p = std::max(m, at); p < std::min(m + marker_size, at + n);
                 ++p) {
                if (data[p - at] != expected(p)) {
                    return false;
                }
            }
        }
        return true;
    }

  private:
    static constexpr unsigned long long marker_size = 16;

    static std::string marker(unsigned long long at) {
        char text[marker_size + 1];
        std::snprintf(text, sizeof text, "\x06@%014llx", at);
        return std::string(text, marker_size);
    }

    char expected(unsigned long long p) const {
        for (const unsigned long long m : markers_) {
            if (p >= m && p < m + marker_size) {
                return marker(m)[p - m];
            }
        }
        return '\0';
    }

    char byte_at(unsigned long long at) const {
        char c = 0;
        return pread(fd_, &c, 1, static_cast<off_t>(at)) == 1 ? c : '?';
    }

    int fd_;
    unsigned long long checked_ = 0;
    std::vector<unsigned long long> markers_;
};

TEST_F(KelvoserverSoak, LargeUploadThenDownloadToALateReader) {
    // Beyond 4 GiB, so that no 32-bit count can hold it; the data is generated as it goes.
    const unsigned long long size = long_form() ? 5 * GiB : 4 * GiB + 3 * MiB;
    auto c = server.connect();
    ASSERT_NE(c, nullptr);
    kelvo_session s(*c, wire::reply_timeout_ms);
    ASSERT_TRUE(s.make_work_dir());
    const std::string dir = server.work_dirs().at(0);
    const bool sparse = sparse_sink::supported(dir);
    if (!sparse) {
        // Then the file really lands on the disk; a small disk must not fail the suite.
        struct statvfs disk {};
        ASSERT_EQ(statvfs(dir.c_str(), &disk), 0);
        const unsigned long long free_bytes =
            static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
        if (free_bytes < size + 512 * MiB) {
            GTEST_SKIP() << "the file system of " << dir
                         << " cannot punch holes, and the upload needs " << mib(size + 512 * MiB)
                         << " free there, which has " << mib(free_bytes);
        }
    }
    reset_peak();
    ASSERT_TRUE(wire::request(*c, '\x03', "big.bin"));
    ASSERT_TRUE(wire::next_is(*c, type::ack));
    ASSERT_TRUE(wire::request(*c, '\x04', std::to_string(size)));
    ASSERT_TRUE(wire::next_is(*c, type::ack));
    sparse_sink sink(dir + "/big.bin");
    // A request byte at the start of every piece: all of it must still be data.
    std::string piece(MiB, 'u');
    piece[0] = '\x06';
    const auto start = clock_type::now();
    for (unsigned long long sent = 0; sent < size; sent += piece.size()) {
        ASSERT_TRUE(c->send(std::string_view(piece).substr(
            0, std::min<unsigned long long>(piece.size(), size - sent))));
        if (sparse && sent % (64 * MiB) == 0) {
            ASSERT_TRUE(sink.check_and_punch()) << "wrong data below " << mib(sent);
        }
    }
    ASSERT_TRUE(wire::next_is(*c, type::ack));
    const double took = seconds_since(start);
    ASSERT_TRUE(wire::request(*c, '\x05'));
    ASSERT_TRUE(wire::next_is(*c, type::ack));
    EXPECT_EQ(fs::file_size(dir + "/big.bin"), size);
    if (sparse) {
        ASSERT_TRUE(sink.check_and_punch()) << "wrong data near the end";
        ASSERT_TRUE(sink.hollow(size));
    }
    report("upload of " + mib(size) + (sparse ? " (sparse sink)" : ""),
           std::to_string(static_cast<int>(size / MiB / took)) + " MiB/s, server peak +" +
               mib(peak_above_idle()));
    EXPECT_LT(peak_above_idle(), connection_bound);

    // The download waits for a client that only starts reading after a while.
    reset_peak();
    ASSERT_TRUE(wire::request(*c, '\x0a', "big.bin"));
    std::this_thread::sleep_for(std::chrono::seconds(long_form() ? 10 : 2));
    const unsigned long long waiting = peak_above_idle();
    char head[2 + 20];
    std::size_t have = 0;
    pollfd p{c->fd(), POLLIN, 0};
    const std::string digits = std::to_string(size);
    while (have < 2 + digits.size() && poll(&p, 1, 30000) > 0) {
        const ssize_t n = recv(c->fd(), head + have, 2 + digits.size() - have, 0);
        ASSERT_GT(n, 0);
        have += static_cast<std::size_t>(n);
    }
    ASSERT_EQ(std::string(head, have),
              std::string("\x0b") + static_cast<char>(digits.size()) + digits);
    std::vector<char> received(4 * MiB);
    unsigned long long got = 0;
    bool same = true;
    while (got < size && poll(&p, 1, 30000) > 0) {
        const ssize_t n = recv(c->fd(), received.data(),
                               std::min<unsigned long long>(received.size(), size - got), 0);
        ASSERT_GT(n, 0);
        if (sparse) {
            same = same && sink.matches(received.data(), got, static_cast<std::size_t>(n));
        } else {
            // Every piece began with 0x06 and held 'u' otherwise.
            for (ssize_t i = 0; i < n; i += 977) {
                same = same && received[i] == ((got + i) % MiB == 0 ? '\x06' : 'u');
            }
        }
        got += static_cast<unsigned long long>(n);
    }
    EXPECT_EQ(got, size);
    EXPECT_TRUE(same);
    report("download of " + mib(size) + " to a late reader",
           "server peak +" + mib(waiting) + " while it waited, +" + mib(peak_above_idle()) +
               " in all");
    EXPECT_LT(peak_above_idle(), connection_bound);
    ASSERT_TRUE(s.clean_up());
    EXPECT_TRUE(eventually([&] { return server.work_dirs().empty(); }, 60000));
    EXPECT_TRUE(back_to_idle());
}

TEST_F(KelvoserverSoak, AbandonedSessionsLeaveNoDirectories) {
    const int sessions = 1000;
    const std::string kib(1024, 'k');
    const auto start = clock_type::now();
    std::size_t most = 0;
    for (int i = 0; i < sessions; ++i) {
        auto c = server.connect();
        ASSERT_NE(c, nullptr);
        kelvo_session s(*c, wire::reply_timeout_ms);
        ASSERT_TRUE(s.make_work_dir());
        ASSERT_TRUE(s.upload("in.txt", kib));
        switch (i % 4) {
            case 0:
                ASSERT_TRUE(s.close());
                break;
            case 1: {
                const linger reset{1, 0};
                setsockopt(c->fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                c->close();
                break;
            }
            case 2:
                // A hidden file that CleanUp leaves, then its final removal.
                ASSERT_TRUE(s.upload(".hidden", kib));
                ASSERT_TRUE(s.clean_up());
                break;
            default:
                // Replaced by a second one, then dropped.
                ASSERT_TRUE(s.make_work_dir());
                c->close();
                break;
        }
        if (i % 100 == 0) {
            most = std::max(most, server.work_dirs().size());
        }
    }
    EXPECT_TRUE(eventually([&] { return server.work_dirs().empty(); }, 30000));
    EXPECT_TRUE(back_to_idle());
    report(std::to_string(sessions) + " abandoned sessions",
           "in " + std::to_string(seconds_since(start)) + " s, at most " + std::to_string(most) +
               " directories at a time");
}

TEST_F(KelvoserverSoak, ScriptsWithoutALastLineEndAllFinish) {
    const int clients = 100;
    std::vector<std::thread> threads;
    std::vector<std::string> outs(clients);
    std::vector<int> ok(clients, 0);
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            kelvo_connection c;
            if (!c.open("127.0.0.1", server_under_test::port)) {
                return;
            }
            kelvo_session s(c, wire::reply_timeout_ms);
            const std::string end = i % 2 == 0 ? "" : "\r";
            ok[i] = s.run("echo " + std::to_string(i) + end, [&](std::string_view chunk) {
                outs[i].append(chunk);
            }) && s.run("echo again", [&](std::string_view chunk) { outs[i].append(chunk); });
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    int finished = 0;
    for (int i = 0; i < clients; ++i) {
        finished += ok[i];
        EXPECT_EQ(outs[i], std::to_string(i) + (i % 2 == 0 ? "" : "\r") + "\nagain\n");
    }
    EXPECT_TRUE(back_to_idle());
    report(std::to_string(clients) + " scripts without a last line end",
           std::to_string(clients) + " connections at once, " + std::to_string(finished) +
               " finished both runs");
}

}  // namespace
