#include "common/readelf_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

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

bool readelf_runner::start_holding_stderr(const std::string& program,
                                          const std::vector<std::string>& args) {
    finish();
    drop_held_stderr();
    // An anonymous memory file: it needs no name and cannot outlive the run.
    held_err_ = memfd_create("readelf-stderr", MFD_CLOEXEC);
    if (held_err_ < 0) {
        return spawn(program, args, -1);
    }
    if (!spawn(program, args, held_err_)) {
        drop_held_stderr();
        return false;
    }
    return true;
}

bool readelf_runner::spawn(const std::string& program, const std::vector<std::string>& args,
                           int err_fd) {
    std::vector<std::string> words;
    words.push_back(unquote_path(program));
    for (const auto& a : args) {
        words.push_back(unquote_path(a));
    }
    std::vector<char*> argv;
    for (auto& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);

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
    return pid_ >= 0 && reader_.next_lines(lines);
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
    std::string_view rest;
    while (reader_.next_lines(rest)) {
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
