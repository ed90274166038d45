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
    begin_ = end_ = scanned_ = 0;
    eof_ = false;
}

void line_reader::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool line_reader::fill() {
    if (eof_ || fd_ < 0) {
        return false;
    }
    // Move the unread tail to the front, then grow when a single line fills the buffer.
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (capacity_ - end_ < chunk) {
        std::size_t grown = std::max(capacity_ * 2, end_ + chunk);
        auto bigger = std::make_unique_for_overwrite<char[]>(grown);
        if (end_ > 0) {
            std::memcpy(bigger.get(), buffer_.get(), end_);
        }
        buffer_ = std::move(bigger);
        capacity_ = grown;
    }
    for (;;) {
        ssize_t n = ::read(fd_, buffer_.get() + end_, capacity_ - end_);
        if (n > 0) {
            end_ += static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) {
            eof_ = true;
            return false;
        }
        if (errno != EINTR) {
            fatal("Error : could not read " + name_ + ": " + std::strerror(errno));
        }
    }
}

bool line_reader::next(std::string_view& line) {
    for (;;) {
        const char* base = buffer_.get();
        std::size_t unscanned = end_ - begin_ - scanned_;
        const void* lf =
            unscanned > 0 ? std::memchr(base + begin_ + scanned_, '\n', unscanned) : nullptr;
        if (lf != nullptr) {
            std::size_t stop = static_cast<const char*>(lf) - base;
            std::size_t len = stop - begin_;
            if (len > 0 && base[stop - 1] == '\r') {
                --len;
            }
            line = std::string_view(base + begin_, len);
            begin_ = stop + 1;
            scanned_ = 0;
            return true;
        }
        scanned_ = end_ - begin_;
        if (!fill()) {
            if (end_ > begin_) {
                // Last line without a line feed.
                std::size_t len = end_ - begin_;
                if (buffer_[end_ - 1] == '\r') {
                    --len;
                }
                line = std::string_view(buffer_.get() + begin_, len);
                begin_ = end_;
                scanned_ = 0;
                return true;
            }
            return false;
        }
    }
}

bool line_reader::next_lines(std::string_view& lines) {
    for (;;) {
        const char* base = buffer_.get();
        if (end_ > begin_) {
            const void* lf = ::memrchr(base + begin_, '\n', end_ - begin_);
            if (lf != nullptr) {
                const std::size_t stop =
                    static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1;
                lines = std::string_view(base + begin_, stop - begin_);
                begin_ = stop;
                scanned_ = 0;
                return true;
            }
        }
        if (!fill()) {
            if (end_ > begin_) {
                lines = std::string_view(buffer_.get() + begin_, end_ - begin_);
                begin_ = end_;
                scanned_ = 0;
                return true;
            }
            return false;
        }
    }
}

}  // namespace tools
