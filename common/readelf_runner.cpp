#include "common/readelf_runner.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "common/path_prep.h"

extern char** environ;

namespace tools {

readelf_runner::~readelf_runner() {
    finish();
    drop_held_stderr();
}

std::string readelf_runner::program_file(const std::string& program) {
    std::string file = unquote_path(program);
    return file.find('/') == std::string::npos ? std::string() : file;
}

namespace {

// The words of a command (a word in double quotes loses them, as a shell would read it) and
// the argument vector that points into them; built in place, never copied.
struct command_words {
    std::vector<std::string> words;
    std::vector<char*> argv;

    command_words(const std::string& program, const std::vector<std::string>& args) {
        words.push_back(unquote_path(program));
        for (const auto& a : args) {
            words.push_back(unquote_path(a));
        }
        for (auto& w : words) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
    }
    command_words(const command_words&) = delete;
    command_words& operator=(const command_words&) = delete;
};

// The path tried and the system's reason, as the user needs them to mend the command line.
std::string start_failure(const std::string& program, int error) {
    if (program.find('/') == std::string::npos) {
        return program + " (looked up in PATH): " + std::strerror(error);
    }
    struct stat st {};
    // The system says only "permission denied" for a directory.
    if (error == EACCES && ::stat(program.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = EISDIR;
    }
    return program + ": " + std::strerror(error);
}

}  // namespace

bool readelf_runner::start(const std::string& program, const std::vector<std::string>& args) {
    finish();
    drop_held_stderr();
    return spawn(program, args, -1);
}

bool readelf_runner::start_ahead(const std::string& program, const std::vector<std::string>& args) {
    finish();
    drop_held_stderr();
    // Anonymous memory files: they need no name and cannot outlive the run.
    held_err_ = memfd_create("readelf-stderr", MFD_CLOEXEC);
    out_ = memfd_create("readelf-listing", MFD_CLOEXEC);
    if (held_err_ < 0 || out_ < 0) {
        failure_ = start_failure(unquote_path(program), errno);
    }
    if (held_err_ < 0 || out_ < 0 || !spawn_ahead(program, args)) {
        drop_held_stderr();
        if (out_ >= 0) {
            ::close(out_);
            out_ = -1;
        }
        return false;
    }
    return true;
}

bool readelf_runner::spawn_ahead(const std::string& program, const std::vector<std::string>& args) {
    command_words command(program, args);
    const std::vector<std::string>& words = command.words;
    std::vector<char*>& argv = command.argv;
    failure_.clear();
    // The child tells an exec failure through this pipe; a successful exec closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        failure_ = start_failure(words[0], errno);
        return false;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Until exec only calls that take no lock, since other threads may hold them:
        // system calls, and execvp, which is not async-signal-safe by the standard but in
        // glibc searches PATH on the stack without allocating.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        if (dup2(out_, STDOUT_FILENO) >= 0 && dup2(held_err_, STDERR_FILENO) >= 0) {
            execvp(argv[0], argv.data());
        }
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        _exit(127);
    }
    ::close(report[1]);
    if (pid < 0) {
        failure_ = start_failure(words[0], errno);
        ::close(report[0]);
        return false;
    }
    int error = 0;
    ssize_t n = 0;
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n > 0) {
        failure_ = start_failure(words[0], error);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    pid_ = pid;
    read_ = freed_ = 0;
    ended_ = false;
    buffer_.clear();
    return true;
}

bool readelf_runner::follow() {
    constexpr std::size_t chunk = std::size_t{1} << 20;
    buffer_.make_room(chunk);
    for (;;) {
        const ssize_t n = ::pread(out_, buffer_.room(), buffer_.room_size(), read_);
        if (n > 0) {
            read_ += n;
            buffer_.added(static_cast<std::size_t>(n));
            // What was read is given back to the system as the listing goes on.
            constexpr off_t page = 4096;
            const off_t done = read_ / page * page;
            if (done - freed_ >= off_t{8} << 20) {
                fallocate(out_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, freed_, done - freed_);
                freed_ = done;
            }
            return true;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 || ended_) {
            return false;
        }
        // Nothing new: the program still writes, or it has ended and what it wrote before
        // has been read once its end is seen (one more read follows).
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid == pid_) {
            ended_ = true;
            continue;
        }
        const timespec pause{0, 300 * 1000};
        nanosleep(&pause, nullptr);
    }
}

bool readelf_runner::spawn(const std::string& program, const std::vector<std::string>& args,
                           int err_fd) {
    command_words command(program, args);
    const std::vector<std::string>& words = command.words;
    std::vector<char*>& argv = command.argv;

    failure_.clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        failure_ = start_failure(words[0], errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (err_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
    }
    pid_t pid = -1;
    // posix_spawnp reports a program that cannot be executed (missing, no permission).
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        failure_ = start_failure(words[0], rc);
        return false;
    }
    pid_ = pid;
    reader_.adopt(fds[0], words[0]);
    return true;
}

bool readelf_runner::next(std::string_view& line) {
    return pid_ >= 0 && reader_.next(line);
}

bool readelf_runner::next_lines(std::string_view& lines) {
    if (pid_ < 0) {
        return false;
    }
    if (out_ < 0) {
        return reader_.next_lines(lines);
    }
    for (;;) {
        if (buffer_.take_whole_lines(lines)) {
            return true;
        }
        if (!follow()) {
            return buffer_.take_rest(lines);
        }
    }
}

namespace {

// Copies the memory file from `offset` to its end onto our standard error; returns the new
// offset.
off_t pass_on(int fd, off_t offset) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return offset;
        }
        offset += n;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                ::write(STDERR_FILENO, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                return offset;  // our standard error is gone: nothing more can be shown
            }
            done += w;
        }
    }
}

}  // namespace

void readelf_runner::release_stderr() {
    if (held_err_ < 0 || released_ >= 0) {
        return;
    }
    released_ = pass_on(held_err_, 0);
}

void readelf_runner::drop_held_stderr() {
    if (held_err_ >= 0) {
        ::close(held_err_);
        held_err_ = -1;
    }
    released_ = -1;
}

void readelf_runner::finish() {
    if (pid_ < 0) {
        return;
    }
    if (out_ < 0) {
        std::string_view rest;
        while (reader_.next_lines(rest)) {
        }
    }
    wait();
}

void readelf_runner::stop() {
    if (pid_ >= 0) {
        ::kill(pid_, SIGKILL);
        drop_held_stderr();
        wait();
    }
    drop_held_stderr();
}

void readelf_runner::wait() {
    reader_.close();
    if (out_ >= 0) {
        ::close(out_);
        out_ = -1;
        buffer_ = line_buffer{};  // its memory goes back now
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // What the program wrote after its complaints were passed on goes on now.
    if (held_err_ >= 0 && released_ >= 0) {
        released_ = pass_on(held_err_, released_);
    }
}

}  // namespace tools
