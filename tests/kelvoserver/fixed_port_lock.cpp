/*
 * Takes an exclusive lock on one file in the temporary directory and reports the outcome as text,
 * empty on success. hold() runs take() once through a static initialiser, so later calls in the
 * same process return the stored result, a failure included. take() polls without blocking so that
 * the wait can end at a deadline.
 */
#include "fixed_port_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace {

constexpr int wait_seconds = 400;

std::string take() {
    // Every test run on the machine that sees the same temporary directory shares the lock.
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) {
        return "no temporary directory: " + ec.message();
    }
    const std::string lock_path = (temp / "kelvoserver-test-ports.lock").string();
    // Without O_CLOEXEC a program started by a test would inherit the descriptor and could keep
    // the lock after this process has ended.
    const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return std::string("cannot open ") + lock_path + ": " + std::strerror(errno);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Another holder (EWOULDBLOCK) and an interrupting signal (EINTR) lead to another try;
        // other errors end the wait at once.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return std::string("cannot lock ") + lock_path + ": " + std::strerror(errno);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return "another test run kept ports 58612/58613 for " + std::to_string(wait_seconds) +
                   " s (lock " + lock_path + ")";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";  // fd stays open: the lock lasts as long as the process
}

}  // namespace

std::string fixed_port_lock::hold() {
    static const std::string result = take();
    return result;
}
