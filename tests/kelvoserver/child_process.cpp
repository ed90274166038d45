/*
 * Runs a program as a child whose standard output comes back through a pipe, with a time limit on
 * each wait. The constructor forks and executes the program. read_some is the one place that reads
 * the pipe, and wait_output, output and wait_exit call it to collect the text in out_. wait_exit
 * is also where the child is reaped, which can happen just once, so status_ keeps the result for
 * later calls.
 */
#include "child_process.h"

#include "support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using clock_type = std::chrono::steady_clock;

int remaining_ms(clock_type::time_point deadline) {
    // Never negative, because poll takes a negative time-out as waiting for ever.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

child_process::child_process(const std::vector<std::string>& args, const options& opts) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Built before the fork and kept in this variable, since envp points into its strings.
    std::vector<std::string> env_store = test_support::environment_with(opts.env);
    std::vector<char*> envp;
    for (auto& e : env_store) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const std::string err_path = opts.stderr_path.empty() ? "/dev/null" : opts.stderr_path;

    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        // A test process killed on a time-out must not leave a server on the fixed port.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent ended before prctl took effect, no signal would ever come.
        if (getppid() != parent) {
            _exit(124);
        }
        // A process ended by a fatal message must not leave a core file behind.
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        // Opened before chdir, so a relative path refers to the test's own directory.
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (err < 0 || in < 0) {
            _exit(125);
        }
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(err, 2);
        if (!opts.working_dir.empty() && chdir(opts.working_dir.c_str()) != 0) {
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        // _exit skips the exit handlers and buffered output copied from the test process.
        _exit(127);
    }
    // While the parent held this end, the pipe would never report its end.
    close(out[1]);
    out_fd_ = out[0];
}

child_process::~child_process() {
    kill_now();
    if (out_fd_ >= 0) {
        close(out_fd_);
    }
}

// True means that another read may bring more. False means a time-out or the end of the pipe; only
// the latter sets out_fd_ to -1.
bool child_process::read_some(int timeout_ms) {
    if (out_fd_ < 0) {
        return false;
    }
    pollfd p{out_fd_, POLLIN, 0};
    const int ready = poll(&p, 1, timeout_ms);
    if (ready <= 0) {
        return ready < 0 && errno == EINTR;
    }
    char buffer[65536];
    const ssize_t n = read(out_fd_, buffer, sizeof buffer);
    if (n > 0) {
        out_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && errno == EINTR) {
        return true;
    }
    close(out_fd_);
    out_fd_ = -1;
    return false;
}

bool child_process::wait_output(const std::string& text, int timeout_ms) {
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    while (out_.find(text) == std::string::npos) {
        const int left = remaining_ms(deadline);
        if (left == 0 || (!read_some(left) && out_fd_ < 0)) {
            return out_.find(text) != std::string::npos;
        }
    }
    return true;
}

const std::string& child_process::output() {
    while (out_fd_ >= 0 && read_some(0)) {
    }
    return out_;
}

std::optional<int> child_process::wait_exit(int timeout_ms) {
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    while (!status_) {
        int wstatus = 0;
        const pid_t got = waitpid(pid_, &wstatus, WNOHANG);
        if (got == pid_) {
            // A signal is reported as a shell does: SIGKILL, 9, gives 137.
            status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
            break;
        }
        if (got < 0 && errno != EINTR) {
            return std::nullopt;
        }
        const int left = remaining_ms(deadline);
        if (left == 0) {
            return std::nullopt;
        }
        // Keeps the pipe drained while waiting, so the child never blocks on its output.
        if (!read_some(std::min(left, 10))) {
            // Once the pipe is closed read_some returns at once, and without this pause the loop
            // would spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 10)));
        }
    }
    // Collects what the child wrote just before it ended.
    output();
    return status_;
}

bool child_process::running() {
    return !wait_exit(0).has_value();
}

void child_process::kill_now() {
    // A reaped child's number may belong to another process, so it must not be signalled again.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        wait_exit(10000);
    }
}
