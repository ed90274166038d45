#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "common/fatal.h"

// Readers end the process on bad input. Under the fuzzer that end is an expected outcome:
// it is turned into an exception that the harness catches, so one run goes on to the next.
struct reader_ended {
    int status;
};

[[noreturn]] inline void throw_reader_ended(int status) {
    throw reader_ended{status};
}

// Runs `body`; a reader's end of the process counts as a normal outcome.
template <typename F>
void run_reader(F body) {
    tools::set_exit_handler(throw_reader_ended);
    try {
        body();
    } catch (const reader_ended&) {
    }
}

// A private scratch directory for the harness, made once per process.
inline const std::string& scratch_dir() {
    static const std::string dir = [] {
        std::error_code ec;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
        std::string templ = (temp / "fuzz-XXXXXX").string();
        if (ec || mkdtemp(templ.data()) == nullptr) {
            __builtin_trap();
        }
        return templ;
    }();
    return dir;
}

// Writes the fuzzer's bytes to `path`, replacing the file.
inline void write_input(const std::string& path, const std::uint8_t* data, std::size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        __builtin_trap();
    }
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            __builtin_trap();
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

inline void write_text(const std::string& path, std::string_view text) {
    write_input(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}
