// A client byte stream, split at the input's chosen points into separate reads, against one
// KelvoSocket in this thread. The client end is one half of a local socket pair; a second
// thread drains it and checks that everything the server sends is well framed.
//
// Input: byte 0 holds the chunk count (low five bits) and two switches for the stand-in tool
// (bit 5: all output in one write; bit 6: a wrong start line) and one for the client (bit 7:
// like a patient client, it waits for a batch run to end before it sends on); then one 16-bit
// little-endian length per chunk; the rest is the stream. A last chunk takes what the lengths leave
// over.
#include "KelvoSocket.h"
#include "kelvowire/KelvoServerProtocols.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace kelvoserver;

namespace {

// Enough for every script and interrupt of one input to fit into the tool's input pipe at
// once, so that no write to the tool waits for it to read.
constexpr std::size_t max_stream = 32 * 1024;
constexpr int chunk_wait_ms = 200;
// A run that waits for interrupts waits for the client; bounds this short keep such runs
// cheap, and a normal run of the stand-in is over in a few milliseconds.
constexpr int run_wait_ms = 100;
constexpr int end_wait_ms = 50;
// Once the client is gone the server closes the tool's input: a tool that only waited for
// input ends at once.
constexpr int end_wait_running_ms = 20;

std::string scratch;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "fuzz_kelvoserver_requests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Wakes the event loop now and then, so that every pump below has a bound.
QTimer& ticker() {
    static QTimer* timer = [] {
        auto* t = new QTimer;
        t->setInterval(1);
        t->start();
        return t;
    }();
    return *timer;
}

void pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Children of this thread that are the batch tool, still running or ended and not yet reaped:
// a batch run is still going. Other children (the sanitizers' symbolizer) do not count.
std::vector<int> tool_children() {
    std::vector<int> pids;
    std::ifstream list("/proc/thread-self/children");
    int pid = 0;
    while (list >> pid) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "kelvo") {
            pids.push_back(pid);
        }
    }
    return pids;
}

bool child_alive() {
    return !tool_children().empty();
}

int pending_bytes(int fd) {
    int n = 0;
    return fd >= 0 && ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

void clear_scratch() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(scratch, ec)) {
        std::filesystem::remove_all(entry.path(), ec);
    }
}

// The stand-in tool can write, read and link files anywhere by name and take memory without
// bound; the harness keeps those verbs out of the stream so that a script stays inside the
// run.
void defuse(std::vector<char>& bytes) {
    static const std::string verbs[] = {"write", "cat", "fill", "link", "alloc"};
    for (const std::string& verb : verbs) {
        for (std::size_t i = 0; i + verb.size() <= bytes.size(); ++i) {
            if (std::equal(verb.begin(), verb.end(), bytes.begin() + static_cast<long>(i))) {
                bytes[i + 1] = '_';
            }
        }
    }
}

// Reads the server's side of the exchange and traps on a message that is not framed as the
// protocol says. A message cut off by the end of the connection is fine.
class drain {
  public:
    explicit drain(int fd) : fd_(fd), thread_([this] { loop(); }) {}
    ~drain() { thread_.join(); }
    drain(const drain&) = delete;
    drain& operator=(const drain&) = delete;

    std::uint64_t received() const { return received_.load(); }

  private:
    enum class state { kind, ack, digit_count, digits, data };

    void loop() {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return;
            }
            for (ssize_t i = 0; i < n; ++i) {
                take(static_cast<unsigned char>(buffer[i]));
            }
            received_ += static_cast<std::uint64_t>(n);
        }
    }

    void take(unsigned char byte) {
        namespace p = KelvoServerProtocols;
        switch (state_) {
            case state::kind:
                if (byte == 'O') {
                    state_ = state::ack;
                } else if (byte == p::Output || byte == p::FileContent) {
                    state_ = state::digit_count;
                } else if (byte != p::WorkDirMade && byte != p::Finished && byte != p::Pong) {
                    __builtin_trap();
                }
                return;
            case state::ack:
                if (byte != 'K') {
                    __builtin_trap();
                }
                state_ = state::kind;
                return;
            case state::digit_count:
                if (byte < 1 || byte > 19) {
                    __builtin_trap();
                }
                digits_left_ = byte;
                first_digit_ = true;
                length_ = 0;
                state_ = state::digits;
                return;
            case state::digits:
                if (byte < '0' || byte > '9' || (!first_digit_ && length_ == 0)) {
                    __builtin_trap();
                }
                first_digit_ = false;
                length_ = length_ * 10 + (byte - '0');
                if (--digits_left_ == 0) {
                    state_ = length_ == 0 ? state::kind : state::data;
                }
                return;
            case state::data:
                if (--length_ == 0) {
                    state_ = state::kind;
                }
                return;
        }
    }

    int fd_;
    state state_ = state::kind;
    int digits_left_ = 0;
    bool first_digit_ = false;
    std::uint64_t length_ = 0;
    std::atomic<std::uint64_t> received_{0};
    std::thread thread_;
};

// Sends one chunk whole, letting the server read while the pair's buffer is full.
bool send_chunk(int fd, const char* bytes, std::size_t size) {
    QElapsedTimer timer;
    timer.start();
    while (size > 0) {
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR) &&
                   timer.elapsed() < chunk_wait_ms) {
            pump();
        } else {
            return false;
        }
    }
    return true;
}

// The tool blocks on its standard input. With the whole script and the quit command written
// to it, it only does so while it waits for interrupts: it waits for the client.
bool waits_for_input(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    std::string number, fd;
    return file >> number >> fd && number == "0" && fd == "0x0";
}

// Pumps while a batch run goes on, queued ones included: until the runs are over, `ended`,
// or `bound_ms`. False when the runs are not over: the bound was reached, or every tool
// waits for input for a while.
bool wait_for_runs(const drain& peer, const bool& ended, int bound_ms) {
    QElapsedTimer timer;
    timer.start();
    QElapsedTimer quiet;
    quiet.start();
    std::uint64_t seen = peer.received();
    int waiting = 0;
    while (!ended && timer.elapsed() < bound_ms) {
        pump();
        const std::vector<int> tools = tool_children();
        if (peer.received() != seen || !tools.empty()) {
            seen = peer.received();
            quiet.start();
            if (!tools.empty() && std::all_of(tools.begin(), tools.end(), waits_for_input)) {
                if (++waiting >= 3) {
                    return false;
                }
            } else {
                waiting = 0;
            }
        } else if (quiet.elapsed() >= 2) {
            return true;
        }
    }
    return ended;
}

void run_stream(const std::vector<std::size_t>& cuts, const std::vector<char>& stream,
                bool patient) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        __builtin_trap();
    }
    const int client = pair[0];
    auto* socket = new KelvoSocket(QStringLiteral(KELVO_STANDIN_PATH),
                                   QString::fromStdString(scratch + "/Provena"));
    if (!socket->setSocketDescriptor(pair[1], QAbstractSocket::ConnectedState,
                                     QIODevice::ReadWrite)) {
        __builtin_trap();
    }
    bool ended = false;
    // A batch tool was seen running during this input.
    bool ran = false;
    QObject::connect(socket, &QTcpSocket::readyRead, socket, &KelvoSocket::read);
    QObject::connect(socket, &KelvoSocket::workDone, socket, [&ended] { ended = true; });
    {
        drain peer(client);
        QElapsedTimer timer;

        // Each chunk is read on its own: the next one goes only once the server has taken
        // this one out of the socket.
        std::size_t at = 0;
        for (std::size_t i = 0; i <= cuts.size() && !ended; ++i) {
            const std::size_t end = i < cuts.size() ? cuts[i] : stream.size();
            if (end <= at && i < cuts.size()) {
                continue;
            }
            if (!send_chunk(client, stream.data() + at, end - at)) {
                break;
            }
            at = end;
            timer.start();
            do {
                pump();
            } while (socket->state() == QAbstractSocket::ConnectedState &&
                     pending_bytes(static_cast<int>(socket->socketDescriptor())) > 0 &&
                     timer.elapsed() < chunk_wait_ms);
            if (child_alive()) {
                ran = true;
                // A run that is not over by now will not be: waiting for it again is no use.
                if (patient) {
                    patient = wait_for_runs(peer, ended, run_wait_ms);
                }
            }
        }

        // Batch runs go on to their end or to the bound.
        if (ran) {
            wait_for_runs(peer, ended, run_wait_ms);
        }

        // The client goes: the connection's work ends once no run is left.
        ::shutdown(client, SHUT_WR);
        timer.start();
        while (!ended && timer.elapsed() < (child_alive() ? end_wait_running_ms : end_wait_ms)) {
            pump();
        }

        // Tear down: a tool still running is ended with its process object.
        delete socket;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
        ::shutdown(client, SHUT_RDWR);
    }
    ::close(client);
    // No tool may outlive its connection's objects.
    for (const int pid : tool_children()) {
        if (waitpid(pid, nullptr, WNOHANG) != pid) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string templ = std::filesystem::temp_directory_path().string() + "/fuzz-kelvo-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
        __builtin_trap();
    }
    scratch = templ;
    // Working directories go below the scratch directory. The process keeps its own working
    // directory: the fuzzer's paths are relative to it, and a tool started before any
    // MakeWorkDir inherits it, which is harmless since the stand-in writes no files here.
    setenv("TMPDIR", scratch.c_str(), 1);
    // The stand-in tool is not what is tested here; its own leak check only slows each run.
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string tool_asan = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    setenv("ASAN_OPTIONS", tool_asan.c_str(), 1);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    });
    application();
    ticker();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const unsigned flags = data[0];
    std::size_t at = 1;
    std::vector<std::size_t> lengths;
    for (unsigned i = 0; i < (flags & 0x1f) && at + 2 <= size; ++i, at += 2) {
        lengths.push_back(data[at] | static_cast<std::size_t>(data[at + 1]) << 8);
    }
    std::vector<char> stream(data + at, data + std::min(size, at + max_stream));
    defuse(stream);
    std::vector<std::size_t> cuts;
    std::size_t end = 0;
    for (std::size_t length : lengths) {
        end = std::min(stream.size(), end + length);
        cuts.push_back(end);
    }

    if (flags & 0x20) {
        setenv("KELVO_STANDIN_ONE_WRITE", "1", 1);
    } else {
        unsetenv("KELVO_STANDIN_ONE_WRITE");
    }
    if (flags & 0x40) {
        setenv("KELVO_STANDIN_START_LINE", "<kelvo", 1);
    } else {
        unsetenv("KELVO_STANDIN_START_LINE");
    }
    run_stream(cuts, stream, (flags & 0x80) != 0);
    clear_scratch();
    return 0;
}
