#include "server_under_test.h"

#include "fixed_port_lock.h"
#include "wire.h"

#include "support/file_text.h"
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace kelvo_client;

namespace fs = std::filesystem;

namespace {

// Whether a socket listens on the server's port, read from the kernel's socket tables.
// A probing connect would not do: with nothing listening, a connect to a port of the
// ephemeral range can be given that very port as its source and connect to itself; the
// port is then held and the server cannot bind it.
bool port_answers() {
    const std::string wanted = wire::port_suffix(server_under_test::port);
    bool found = false;
    wire::for_each_tcp_socket([&](const wire::tcp_socket& entry) {
        found = found ||
                (entry.state == "0A" && entry.local.size() > 5 && entry.local.ends_with(wanted));
    });
    return found;
}

int count_entries(const std::string& dir) {
    std::error_code ec;
    int n = 0;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        ++n;
    }
    return ec ? -1 : n;
}

}  // namespace

server_under_test::server_under_test() : server_under_test(options{}) {}

server_under_test::server_under_test(const options& opts) {
    fs::create_directories(temp_path());
    fs::create_directories(cwd_path());
    start_error_ = fixed_port_lock::hold();
    if (!start_error_.empty()) {
        return;
    }
    if (opts.wait_for_listening && port_answers()) {
        start_error_ = "port 58612 is already taken by another process";
        return;
    }
    std::vector<std::string> args{opts.program.empty() ? test_support::program("kelvoserver")
                                                       : opts.program};
    if (opts.args.empty()) {
        args.insert(args.end(), {"127.0.0.1", "4"});
    } else {
        args.insert(args.end(), opts.args.begin(), opts.args.end());
    }
    child_process::options child;
    child.env = opts.env;
    if (opts.journal_log) {
        child.env.push_back("JOURNAL_STREAM=0:0");
    }
    child.env.push_back("TMPDIR=" + temp_path());
#if defined(__SANITIZE_THREAD__)
    // Qt's libraries are not built with ThreadSanitizer: what they do through the C library
    // (copies, frees, their own locks and conditions) is left out, and what remains of
    // theirs is suppressed by the file; our own code stays checked.
    const char* inherited = std::getenv("TSAN_OPTIONS");
    child.env.push_back(std::string("TSAN_OPTIONS=") + (inherited != nullptr ? inherited : "") +
                        ":ignore_noninstrumented_modules=1:exitcode=66:suppressions=" +
                        TOOLS_SOURCE_DIR + "/tests/kelvoserver/qt.tsan.supp");
#endif
    child.working_dir = cwd_path();
    child.stderr_path = root_.file("server.err");
    process_ = std::make_unique<child_process>(args, child);
    if (!opts.wait_for_listening) {
        return;
    }
    const bool listening =
        eventually([&] { return !process_->running() || port_answers(); }, 20000);
    if (!process_->running()) {
        start_error_ = "the server ended before it listened: status " +
                       std::to_string(process_->wait_exit(0).value_or(-1)) +
                       ", error output: " + error_output();
    } else if (!listening) {
        start_error_ = "the server did not listen on port 58612 within 20 s";
    }
}

server_under_test::~server_under_test() {
#if defined(__SANITIZE_THREAD__)
    if (!process_) {
        return;
    }
    // The server's own end runs its threads down too: have it drain rather than be killed. A
    // second signal ends a drain that waits for a run still going.
    for (int attempt = 0; attempt < 2 && process_->running(); ++attempt) {
        ::kill(process_->pid(), SIGTERM);
        process_->wait_exit(attempt == 0 ? 10000 : 60000);
    }
    constexpr int tsan_exit_code = 66;  // as the server's TSAN_OPTIONS set it
    const std::string err = error_output();
    EXPECT_EQ(err.find("ThreadSanitizer"), std::string::npos) << err;
    EXPECT_NE(process_->wait_exit(0), std::optional<int>(tsan_exit_code)) << err;
#endif
}

std::unique_ptr<kelvo_connection> server_under_test::connect() {
    auto connection = std::make_unique<kelvo_connection>();
    if (!connection->open("127.0.0.1", port)) {
        ADD_FAILURE() << "cannot connect to the server: " << connection->error();
        return nullptr;
    }
    return connection;
}

std::vector<std::string> server_under_test::work_dirs() const {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(temp_path(), ec)) {
        if (entry.path().filename().string().rfind("provsrv", 0) == 0) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

std::string server_under_test::error_output() const {
    return test_support::read_file(root_.file("server.err")).value_or("");
}

int server_under_test::threads() const {
    return count_entries("/proc/" + std::to_string(process_->pid()) + "/task");
}

std::vector<int> server_under_test::children() const {
    std::vector<int> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // "pid (comm) state ppid ...": the name may hold blanks, so read after its ')'.
        const std::string stat =
            test_support::read_file(entry.path().string() + "/stat").value_or("");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        int ppid = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
            ppid == process_->pid() && state != 'Z') {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

int server_under_test::descriptors() const {
    return count_entries("/proc/" + std::to_string(process_->pid()) + "/fd");
}

bool server_under_test::port_listening() {
    return port_answers();
}

bool eventually(const std::function<bool()>& condition, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
