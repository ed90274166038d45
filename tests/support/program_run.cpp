/*
 * Starts a program with its three standard streams on pipes and gathers what it writes and how it
 * ends. One poll loop feeds the input and drains both outputs together, since a program blocked on
 * a full pipe would stop making progress. A second loop then waits for the process itself. Both
 * share one deadline, and passing it in either leads to the same kill and test failure.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace test_support {

std::string program(const std::string& name) {
    return std::string(TOOLS_BIN_DIR) + "/" + name;
}

std::vector<std::string> environment_with(const std::vector<std::string>& entries) {
    // The name ends at the first '=', so "A=b=c" has the name "A". Whole names are compared: an
    // entry for "A" leaves an inherited "AB=1" in place.
    const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> merged;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view inherited(*e);
        const bool replaced = std::any_of(entries.begin(), entries.end(), [&](const auto& own) {
            return name_of(own) == name_of(inherited);
        });
        if (!replaced) {
            merged.emplace_back(inherited);
        }
    }
    merged.insert(merged.end(), entries.begin(), entries.end());
    return merged;
}

run_result run(const std::vector<std::string>& args, const run_options& options) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // argv and envp hold pointers into args and env_store, which must stay unchanged until the
    // exec. Building them before fork spares the child any memory allocation.
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> env_store = environment_with(options.env);
    std::vector<char*> envp;
    for (auto& e : env_store) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        setpgid(0, 0);  // so that a hang can be ended with everything the program started
        // The copies made by dup2 lack the close-on-exec flag, so they survive the exec while the
        // original pipe ends close.
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) {
            _exit(126);
        }
        // The search uses this process's PATH, not one set in options.env. Returning at all means
        // failure, reported as 127; _exit avoids flushing stdio buffers copied from the parent.
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held these write ends, out and err would not reach end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Writing to a program that has closed its input then fails with EPIPE instead of killing the
    // test process. The setting is process-wide and stays after the run.
    signal(SIGPIPE, SIG_IGN);

    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds(options.deadline_seconds);
    const auto milliseconds_left = [&] {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        // Clamped at 0 because poll takes a negative timeout as no limit.
        return std::max<long long>(left.count(), 0);
    };
    bool hung = false;

    run_result result;
    std::size_t written = 0;
    int in_fd = in[1];
    // Closing at once gives a program that reads its input an immediate end of file.
    if (options.input.empty()) {
        close(in_fd);
        in_fd = -1;
    } else {
        // A blocking write of a large input could stall here while the program waits for its
        // output to be read.
        fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    int out_fd = out[0], err_fd = err[0];
    char buffer[65536];
    while (out_fd >= 0 || err_fd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (out_fd >= 0)
            fds[n++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0)
            fds[n++] = {err_fd, POLLIN, 0};
        if (in_fd >= 0)
            fds[n++] = {in_fd, POLLOUT, 0};
        const int ready = poll(fds, n, static_cast<int>(milliseconds_left()));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ready == 0) {
            hung = true;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0)
                continue;
            int fd = fds[i].fd;
            if (fd == in_fd) {
                ssize_t w =
                    write(fd, options.input.data() + written, options.input.size() - written);
                if (w > 0)
                    written += static_cast<std::size_t>(w);
                // The program no longer takes input, so the rest counts as written and the pipe is
                // closed below.
                if (w < 0 && errno != EAGAIN)
                    written = options.input.size();
                if (written >= options.input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            ssize_t r = read(fd, buffer, sizeof buffer);
            if (r > 0) {
                (fd == out_fd ? result.out : result.err)
                    .append(buffer, static_cast<std::size_t>(r));
            } else if (r == 0 || errno != EINTR) {
                // At end of file or on a real error the descriptor becomes -1, which leaves it out
                // of the next poll; the loop ends once both outputs are -1.
                close(fd);
                (fd == out_fd ? out_fd : err_fd) = -1;
            }
        }
    }
    for (const int fd : {in_fd, out_fd, err_fd}) {
        if (fd >= 0)
            close(fd);
    }
    int wstatus = 0;
    // The streams can close before the program ends: wait for its end up to the deadline too.
    while (!hung) {
        const pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        if (done == 0 && milliseconds_left() == 0) {
            hung = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (hung) {
        // The child made its own pid the group id, so the negative pid reaches its descendants in
        // that group too. It has not been reaped yet, so the number cannot belong to another
        // process.
        kill(-pid, SIGKILL);
        while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        ADD_FAILURE() << args[0] << " did not end within " << options.deadline_seconds
                      << " s and was killed";
    }
    // An exit with 3 gives 3; a kill by SIGKILL (9) gives 137.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return result;
}

}  // namespace test_support
