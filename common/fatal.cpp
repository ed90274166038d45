#include "common/fatal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace tools {

namespace {
exit_handler current_handler = nullptr;
cleanup_handler current_cleanup = nullptr;

void clean_up() {
    if (current_cleanup != nullptr) {
        const cleanup_handler handler = current_cleanup;
        current_cleanup = nullptr;
        handler();
    }
}

// A standard stream that the caller closed would be taken by the next file the program
// opens, and messages would land in an output file. The descriptor is held by /dev/null
// opened for reading only, so that writes to it fail and the exit reports them.
const bool standard_streams_held = [] {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int held = ::open("/dev/null", O_RDONLY);
            if (held >= 0 && held != fd) {
                ::dup2(held, fd);
                ::close(held);
            }
        }
    }
    return true;
}();

[[noreturn]] void end(int status) {
    if (current_handler != nullptr) {
        current_handler(status);
    }
    std::exit(status);
}
}  // namespace

void set_exit_handler(exit_handler handler) {
    current_handler = handler;
}

void set_cleanup_handler(cleanup_handler handler) {
    current_cleanup = handler;
}

void print(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

void fail(std::FILE* stream, std::string_view text) {
    clean_up();
    std::cout.flush();
    std::fflush(stdout);
    std::cerr.flush();
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    end(1);
}

void fatal(std::string_view message) {
    std::string text(message);
    text += '\n';
    fail(stderr, text);
}

void finish(int status) {
    clean_up();
    // The result of a run is its standard output: one that could not be written is a
    // failed run, not a silent success. The C stream is flushed first, so that errno holds
    // the reason (std::cout writes through it and its flush would flush it first).
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int reason = errno != 0 ? errno : EIO;
    std::cout.flush();
    std::cerr.flush();
    if (!flushed || std::ferror(stdout) != 0 || std::cout.bad()) {
        std::string text = "Error : could not write standard output: ";
        text += std::strerror(reason);
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), stderr);
        status = 1;
    }
    std::fflush(nullptr);
    end(status);
}

}  // namespace tools
