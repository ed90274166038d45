/*
 * Turns a descriptor into lines: fill reads a chunk into the line buffer, and next or next_lines
 * takes lines from it, calling fill again only when no complete line is left. The reader owns its
 * descriptor and closes it when another is adopted or the reader is destroyed.
 */
#include "common/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/fatal.h"

namespace tools {

namespace {
constexpr std::size_t chunk = 64 * 1024;
}

line_reader::line_reader() = default;

line_reader::line_reader(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

line_reader::~line_reader() {
    close();
}

bool line_reader::open(const std::string& path) {
    close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    // Opening a directory read-only succeeds, so it has to be turned away here, before a read
    // fails on it.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    adopt(fd, path);
    return true;
}

void line_reader::adopt(int fd, std::string name) {
    close();
    fd_ = fd;
    name_ = std::move(name);
    buffer_.clear();
    scanned_ = 0;
    eof_ = false;
}

void line_reader::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Adds one read's worth of bytes and returns false at the end of the input or when no descriptor
// is open. It may move the buffer, so views taken earlier are void afterwards.
bool line_reader::fill() {
    if (eof_ || fd_ < 0) {
        return false;
    }
    buffer_.make_room(chunk);
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.room(), buffer_.room_size());
        if (n > 0) {
            buffer_.added(static_cast<std::size_t>(n));
            return true;
        }
        if (n == 0) {
            eof_ = true;
            return false;
        }
        // A read interrupted by a signal is tried again; other errors end the program.
        if (errno != EINTR) {
            fatal("Error : could not read " + name_ + ": " + std::strerror(errno));
        }
    }
}

bool line_reader::next(std::string_view& line) {
    for (;;) {
        const std::string_view unread = buffer_.unread();
        // The search skips what earlier rounds covered, so a line that spans many chunks is not
        // searched from its start each time. The count is relative to the first unread byte and
        // therefore survives the move in make_room.
        const void* lf = unread.size() > scanned_
                             ? std::memchr(unread.data() + scanned_, '\n', unread.size() - scanned_)
                             : nullptr;
        if (lf != nullptr) {
            const auto stop =
                static_cast<std::size_t>(static_cast<const char*>(lf) - unread.data());
            std::size_t len = stop;
            if (len > 0 && unread[len - 1] == '\r') {
                --len;
            }
            line = unread.substr(0, len);
            // The line feed is consumed too, and the search starts afresh for the next line.
            buffer_.consume(stop + 1);
            scanned_ = 0;
            return true;
        }
        scanned_ = unread.size();
        if (!fill()) {
            scanned_ = 0;
            // take_rest succeeds only with at least one byte, which makes the call to back() below
            // valid.
            if (!buffer_.take_rest(line)) {
                return false;
            }
            // Last line without a line feed.
            if (line.back() == '\r') {
                line.remove_suffix(1);
            }
            return true;
        }
    }
}

bool line_reader::next_lines(std::string_view& lines) {
    scanned_ = 0;
    for (;;) {
        if (buffer_.take_whole_lines(lines)) {
            return true;
        }
        if (!fill()) {
            return buffer_.take_rest(lines);
        }
    }
}

}  // namespace tools
