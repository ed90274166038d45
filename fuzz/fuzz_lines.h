#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/line_reader.h"

// Feeds the fuzzer's bytes through the real line reader (a pipe, as a file would be read)
// and hands each line to `take`.
template <typename F>
void for_each_line(const std::uint8_t* data, std::size_t size, F take) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    // Inputs above the pipe's capacity would block the writer; the fuzzer keeps them small.
    std::size_t n = size < 60000 ? size : 60000;
    if (write(fds[1], data, n) != static_cast<ssize_t>(n)) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    close(fds[1]);
    tools::line_reader reader(fds[0], "fuzz input");
    std::string_view line;
    while (reader.next(line)) {
        take(line);
    }
}
