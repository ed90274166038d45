#include "common/readelf_memory_file.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "common/path_prep.h"

namespace tools {

readelf_memory_file::~readelf_memory_file() {
    finish();
    drop_held_stderr();
}

bool readelf_memory_file::start(const std::string& program, const std::vector<std::string>& args) {
    finish();
    drop_held_stderr();
    // Anonymous memory files: they need no name and cannot outlive the run.
    held_err_ = memfd_create("readelf-stderr", MFD_CLOEXEC);
    out_ = memfd_create("readelf-listing", MFD_CLOEXEC);
    if (held_err_ < 0 || out_ < 0) {
        failure_ = start_failure(unquote_path(program), errno);
    }
    if (held_err_ < 0 || out_ < 0 || !spawn(program, args)) {
        drop_held_stderr();
        if (out_ >= 0) {
            ::close(out_);
            out_ = -1;
        }
        return false;
    }
    return true;
}

bool readelf_memory_file::spawn(const std::string& program, const std::vector<std::string>& args) {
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
    allocated_ = ahead_ = 0;
    ended_ = false;
    buffer_.clear();
    return true;
}

bool readelf_memory_file::follow() {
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
            // The pages the program writes next are taken here, ahead of it: it then only
            // copies its listing into them (readelf -s of a million symbols: 0.70 instead of
            // 0.74 s). As much ahead as was read, from 1 up to 16 MiB.
            if (read_ + (ahead_ / 2) >= allocated_) {
                ahead_ =
                    std::min<off_t>(std::max<off_t>(ahead_ * 2, off_t{1} << 20), off_t{16} << 20);
                fallocate(out_, FALLOC_FL_KEEP_SIZE, allocated_, ahead_);
                allocated_ += ahead_;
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

bool readelf_memory_file::next_lines(std::string_view& lines) {
    if (pid_ < 0) {
        return false;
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

void readelf_memory_file::release_stderr() {
    if (held_err_ < 0 || released_ >= 0) {
        return;
    }
    released_ = pass_on(held_err_, 0);
}

void readelf_memory_file::drop_held_stderr() {
    if (held_err_ >= 0) {
        ::close(held_err_);
        held_err_ = -1;
    }
    released_ = -1;
}

void readelf_memory_file::finish() {
    if (pid_ >= 0) {
        wait();
    }
}

void readelf_memory_file::stop() {
    if (pid_ >= 0) {
        ::kill(pid_, SIGKILL);
        drop_held_stderr();
        wait();
    }
    drop_held_stderr();
}

void readelf_memory_file::wait() {
    if (out_ >= 0) {
        ::close(out_);
        out_ = -1;
        buffer_ = line_buffer{};  // its memory goes back now
    }
    reap();
    // What the program wrote after its complaints were passed on goes on now.
    if (held_err_ >= 0 && released_ >= 0) {
        released_ = pass_on(held_err_, released_);
    }
}

}  // namespace tools
