// Throughput of a running kelvoserver against a plain loopback TCP copy of the same bytes
// (1 GiB each way by default): upload, download and tool output, each measured in turns with
// the plain copy (best of 5 each) and printed as a ratio with its goal; the tool output also
// against the same tool's output piped through a plain copier to a loopback socket, since the
// tool's own writes into its pipe bound what any server can forward; the server's peak
// memory above its idle size while it carries the bytes (from /proc, when KELVOSERVER_PID
// names it); and the time for 100 concurrent full exchanges. The client side reads the
// server's messages as the plain copy's receiver reads its bytes (counted, not kept), so
// that the ratio is the server's alone.
// Usage: kelvoserver_bench <port> <scratch dir> [MiB [tool]] (tool: the stand-in "kelvo"
// beside this program by default)
#include "kelvo_connection.h"
#include "kelvo_session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace kelvo_client;

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_of(const std::function<void()>& work) {
    const auto start = clock_type::now();
    work();
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Each transfer through the server should keep up with a plain loopback copy this well.
constexpr double goal_ratio = 0.9;
// Turns of each side; the best time of each counts.
constexpr int turns = 5;

struct pair_of_times {
    double server = 1e300;
    double plain = 1e300;
};

// The machine is shared and noisy: the server and the plain copy take turns, and each
// keeps its best time.
pair_of_times side_by_side(int runs, const std::function<void()>& server,
                           const std::function<void()>& plain) {
    pair_of_times best;
    for (int i = 0; i < runs; ++i) {
        best.plain = std::min(best.plain, seconds_of(plain));
        best.server = std::min(best.server, seconds_of(server));
    }
    return best;
}

// The server's resident peak since the last reset, in bytes; 0 when it is not known.
long long server_peak(const char* field = "VmHWM:") {
    const char* pid = std::getenv("KELVOSERVER_PID");
    if (pid == nullptr) {
        return 0;
    }
    std::ifstream in(std::string("/proc/") + pid + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stoll(line.substr(std::strlen(field))) * 1024;
        }
    }
    return 0;
}

void reset_peak() {
    if (const char* pid = std::getenv("KELVOSERVER_PID")) {
        std::ofstream(std::string("/proc/") + pid + "/clear_refs") << "5";
    }
}

[[noreturn]] void die(const std::string& text) {
    std::fprintf(stderr, "kelvoserver_bench: %s\n", text.c_str());
    std::exit(1);
}

// The pieces the senders write and the receivers read, alike on both sides.
constexpr std::size_t send_size = 1 << 20;
constexpr std::size_t receive_size = 256 * 1024;

// A listening loopback socket on a port of its own; `address` is where it listens.
int loopback_listener(sockaddr_in& address) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        die("no loopback listener for the plain copy");
    }
    return listener;
}

int connect_to(const sockaddr_in& address) {
    const int sender = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(sender, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        die("plain copy cannot connect");
    }
    return sender;
}

// Sends `data` over a fresh loopback TCP connection; the receiving end writes the bytes to
// `file`, or only counts them when it is empty.
void plain_copy(const std::string& data, const std::string& file) {
    sockaddr_in address{};
    const int listener = loopback_listener(address);
    std::thread receiver([&] {
        const int peer = accept(listener, nullptr, nullptr);
        std::ofstream out;
        if (!file.empty()) {
            out.open(file, std::ios::binary | std::ios::trunc);
        }
        std::vector<char> buffer(receive_size);
        ssize_t n = 0;
        while ((n = recv(peer, buffer.data(), buffer.size(), 0)) > 0) {
            if (!file.empty()) {
                out.write(buffer.data(), n);
            }
        }
        close(peer);
    });
    const int sender = connect_to(address);
    for (std::size_t at = 0; at < data.size();) {
        const ssize_t n = send(sender, data.data() + at,
                               std::min<std::size_t>(send_size, data.size() - at), MSG_NOSIGNAL);
        if (n <= 0) {
            die("plain copy send failed");
        }
        at += static_cast<std::size_t>(n);
    }
    close(sender);
    receiver.join();
    close(listener);
}

// What the server does for a run's output, without the server: the tool, given the same
// script, writes into a pipe (its standard output and error, as the server merges them), and
// a plain copier sends what it reads there to a loopback socket whose receiver counts it.
// Returns the bytes received (the start line included, which the server keeps back).
long long tool_through_copier(const std::string& tool, const std::string& script) {
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        die("no pipe for the tool");
    }
    const pid_t child = fork();
    if (child < 0) {
        die("cannot start the tool");
    }
    if (child == 0) {
        dup2(input[0], 0);
        dup2(output[1], 1);
        dup2(output[1], 2);
        execl(tool.c_str(), tool.c_str(), "-x", "-r=Provena", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    // The script is far below a pipe's capacity.
    if (write(input[1], script.data(), script.size()) != static_cast<ssize_t>(script.size())) {
        die("cannot give the tool its script");
    }
    close(input[1]);

    sockaddr_in address{};
    const int listener = loopback_listener(address);
    long long received = 0;
    std::thread receiver([&] {
        const int peer = accept(listener, nullptr, nullptr);
        std::vector<char> buffer(receive_size);
        ssize_t n = 0;
        while ((n = recv(peer, buffer.data(), buffer.size(), 0)) > 0) {
            received += n;
        }
        close(peer);
    });
    const int sender = connect_to(address);
    std::vector<char> buffer(send_size);
    ssize_t n = 0;
    while ((n = read(output[0], buffer.data(), buffer.size())) != 0) {
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            die("cannot read the tool's output");
        }
        for (ssize_t at = 0; at < n;) {
            const ssize_t sent = send(sender, buffer.data() + at, n - at, MSG_NOSIGNAL);
            if (sent <= 0) {
                die("plain copy send failed");
            }
            at += sent;
        }
    }
    close(output[0]);
    close(sender);
    receiver.join();
    close(listener);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        die("the tool did not end well in the plain copy");
    }
    return received;
}

// Reads the server's messages straight off the socket, counting the data of Output and
// FileContent messages without keeping it.
class raw_reader {
  public:
    explicit raw_reader(int fd) : fd_(fd), buffer_(receive_size) {}

    // The data bytes of Output messages up to Finished (`last` 0x09), or of one FileContent
    // (`last` 0x0B); -1 when the connection fails or a message is malformed.
    long long until(char last) {
        long long data = 0;
        for (;;) {
            if (!need(1)) {
                return -1;
            }
            const char kind = buffer_[at_++];
            if (kind == 'O') {  // "OK"
                if (!need(1)) {
                    return -1;
                }
                ++at_;
                continue;
            }
            if (kind == last && kind == '\x09') {
                return data;
            }
            if (kind != '\x08' && kind != '\x0b') {
                continue;  // WorkDirMade, Pong
            }
            if (!need(1)) {
                return -1;
            }
            const std::size_t digits = static_cast<unsigned char>(buffer_[at_++]);
            if (digits == 0 || digits > 20 || !need(digits)) {
                return -1;
            }
            unsigned long long left =
                std::strtoull(std::string(&buffer_[at_], digits).c_str(), nullptr, 10);
            at_ += digits;
            data += static_cast<long long>(left);
            while (left > 0) {
                if (at_ == end_ && !need(1)) {
                    return -1;
                }
                const std::size_t take = std::min<unsigned long long>(left, end_ - at_);
                at_ += take;
                left -= take;
            }
            if (kind == last) {
                return data;
            }
        }
    }

  private:
    // At least `count` unread bytes in the buffer; false when the connection ends first.
    bool need(std::size_t count) {
        if (end_ - at_ >= count) {
            return true;
        }
        std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
        end_ -= at_;
        at_ = 0;
        while (end_ < count) {
            const ssize_t n = recv(fd_, buffer_.data() + end_, buffer_.size() - end_, 0);
            if (n <= 0) {
                return false;
            }
            end_ += static_cast<std::size_t>(n);
        }
        return true;
    }

    int fd_;
    std::vector<char> buffer_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
};

struct connected {
    explicit connected(int port) : session(connection, 120000) {
        if (!connection.open("127.0.0.1", port)) {
            die("cannot connect to the server: " + connection.error());
        }
    }
    kelvo_connection connection;
    kelvo_session session;
};

std::string full_exchange(int port, int id) {
    connected c(port);
    const std::string content(64 * 1024, static_cast<char>('a' + id % 26));
    std::string out;
    if (!c.session.make_work_dir() || !c.session.upload("in.txt", content) ||
        !c.session.run("cat in.txt\nwrite out.txt done\n",
                       [&](std::string_view chunk) { out.append(chunk); })) {
        return c.session.error();
    }
    std::string result;
    if (out != content + "wrote out.txt\n" ||
        c.session.get_file("out.txt", result) != kelvo_session::fetch::content ||
        result != "done\n") {
        return "wrong results";
    }
    return c.session.clean_up() ? "" : c.session.error();
}

// `goal`: the ratio is the server's against the copy. The tool output's is not: the copy
// sends from memory, the server what the stand-in tool writes into its pipe, which bounds
// it (the line against the tool piped to a copier has the goal).
void report(const std::string& what, std::size_t bytes, const pair_of_times& t, long long idle,
            bool goal = true) {
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    const double ratio = t.plain / t.server;
    const long long peak = server_peak();
    char verdict[96];
    if (goal) {
        std::snprintf(verdict, sizeof verdict, "goal >= %.2f: %s", goal_ratio,
                      ratio >= goal_ratio ? "met" : "MISSED");
    } else {
        std::snprintf(verdict, sizeof verdict, "no goal: bound by the tool's own pipe");
    }
    std::printf(
        "kelvoserver: %-30s %6.0f MiB/s; plain loopback copy %6.0f MiB/s; ratio %.2f (%s); "
        "server peak %s\n",
        (what + ":").c_str(), mib / t.server, mib / t.plain, ratio, verdict,
        peak > 0 ? ("+" + std::to_string((peak - idle) >> 20) + " MiB").c_str() : "unknown");
    std::fflush(stdout);
}

void report_against_tool(const std::string& what, std::size_t bytes, double server, double tool) {
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    const double ratio = tool / server;
    std::printf(
        "kelvoserver: %-30s %6.0f MiB/s; tool piped to a loopback copy %6.0f MiB/s; ratio "
        "%.2f (goal >= %.2f: %s)\n",
        (what + ":").c_str(), mib / server, mib / tool, ratio, goal_ratio,
        ratio >= goal_ratio ? "met" : "MISSED");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        die("usage: kelvoserver_bench <port> <scratch dir> [MiB [tool]]");
    }
    const int port = std::atoi(argv[1]);
    const std::string scratch = argv[2];
    const std::size_t mebibytes = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1024;
    const std::size_t size = mebibytes << 20;
    const std::string amount = std::to_string(mebibytes) + " MiB";
    std::string tool = argc > 4 ? argv[4] : "";
    if (tool.empty()) {
        const std::string self = argv[0];
        const auto slash = self.rfind('/');
        tool = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/kelvo";
    }

    // A text-mode download would drop carriage returns: leave them out so sizes compare.
    std::string data(size, '\0');
    std::uint32_t state = 12345;
    for (auto& c : data) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
        if (c == '\r') {
            c = '\n';
        }
    }

    // The server has just been started: wait for it to listen.
    for (int attempt = 0;; ++attempt) {
        kelvo_connection probe;
        if (probe.open("127.0.0.1", port)) {
            break;
        }
        if (attempt == 400) {
            die("the server does not listen on port " + std::to_string(port));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    connected c(port);
    if (!c.session.make_work_dir()) {
        die(c.session.error());
    }
    const long long idle = server_peak("VmRSS:");
    reset_peak();
    const auto upload = side_by_side(
        turns,
        [&] {
            if (!c.session.upload("big.bin", data, send_size)) {
                die("upload: " + c.session.error());
            }
        },
        [&] { plain_copy(data, scratch + "/plain.bin"); });
    std::remove((scratch + "/plain.bin").c_str());
    report("upload of " + amount, size, upload, idle);

    raw_reader reader(c.connection.fd());
    reset_peak();
    const auto download = side_by_side(
        turns,
        [&] {
            if (!c.connection.send("\x0a"
                                   "big.bin") ||
                reader.until('\x0b') != static_cast<long long>(size)) {
                die("download: not the whole file");
            }
        },
        [&] { plain_copy(data, ""); });
    report("download of " + amount, size, download, idle);

    reset_peak();
    const std::string script = "bytes " + std::to_string(size) + "\n";
    const std::string start_line = "<kelvo>\n";
    // Three in turns: the plain copy, the server, and the tool through a plain copier.
    pair_of_times output;
    double tool_copied = 1e300;
    for (int i = 0; i < turns; ++i) {
        output.plain = std::min(output.plain, seconds_of([&] { plain_copy(data, ""); }));
        output.server = std::min(output.server, seconds_of([&] {
                                     if (!c.connection.send("\x06" + script) ||
                                         reader.until('\x09') != static_cast<long long>(size)) {
                                         die("output: not all of the tool's output");
                                     }
                                 }));
        tool_copied = std::min(tool_copied, seconds_of([&] {
                                   if (tool_through_copier(tool, script + "quit\n") !=
                                       static_cast<long long>(size + start_line.size())) {
                                       die("output: not all of the tool's output in the copy");
                                   }
                               }));
    }
    report("tool output of " + amount, size, output, idle, false);
    report_against_tool("tool output of " + amount, size, output.server, tool_copied);
    if (!c.session.clean_up()) {
        die(c.session.error());
    }

    std::atomic<int> failures{0};
    const double concurrent = seconds_of([&] {
        std::vector<std::thread> clients;
        for (int id = 0; id < 100; ++id) {
            clients.emplace_back([&, id] {
                if (!full_exchange(port, id).empty()) {
                    ++failures;
                }
            });
        }
        for (auto& t : clients) {
            t.join();
        }
    });
    std::printf("kelvoserver: 100 concurrent full exchanges in %.2f s (%d failed)\n", concurrent,
                failures.load());
    return failures == 0 ? 0 : 1;
}
