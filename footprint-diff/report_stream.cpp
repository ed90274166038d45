#include "footprint-diff/report_stream.h"

#include <unistd.h>

#include <simdjson.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace footprint_diff {

namespace {

constexpr std::size_t read_size = 1 << 20;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

}  // namespace

report_stream::report_stream(int fd, std::size_t batch, std::function<void()> fail)
    : fd_(fd), batch_(batch), fail_(std::move(fail)) {}

bool report_stream::fill() {
    if (end_) {
        return false;
    }
    static thread_local std::array<char, read_size> piece;
    // Small pieces are read in small steps, so that a piece ends where it can.
    const std::size_t step = std::min(read_size, std::max<std::size_t>(batch_, 64));
    for (;;) {
        const ssize_t n = ::read(fd_, piece.data(), step);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fail_();
        }
        if (n == 0) {
            end_ = true;
            return false;
        }
        buffer_.append(piece.data(), static_cast<std::size_t>(n));
        return true;
    }
}

// The last comma in the buffer after `from` that ends a line whose next line begins with
// "{"; npos when there is none.
std::size_t report_stream::find_last_cut(std::size_t from) const {
    std::size_t line_end = buffer_.size();
    while (line_end > from) {
        const void* found = memrchr(buffer_.data() + from, '\n', line_end - from);
        if (found == nullptr) {
            return std::string::npos;
        }
        line_end = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data());
        // On over the blanks and empty lines to the next element, which must be read.
        std::size_t next = line_end + 1;
        while (next < buffer_.size() && (is_blank(buffer_[next]) || buffer_[next] == '\n')) {
            ++next;
        }
        std::size_t comma = line_end;
        while (comma > from && is_blank(buffer_[comma - 1])) {
            --comma;
        }
        if (next < buffer_.size() && buffer_[next] == '{' && comma > from &&
            buffer_[comma - 1] == ',') {
            return comma - 1;
        }
    }
    return std::string::npos;
}

bool report_stream::next(const std::string& prefix, std::string_view& piece, std::size_t& capacity,
                         bool& last) {
    if (done_) {
        return false;
    }
    // What was handed over is dropped, but for the room of the prefix before the text.
    if (start_ >= prefix.size()) {
        buffer_.erase(0, start_ - prefix.size());
    } else {
        buffer_.insert(0, prefix.size() - start_, ' ');
    }
    start_ = prefix.size();
    buffer_.replace(0, prefix.size(), prefix);
    while (buffer_.size() - start_ < batch_ && fill()) {
    }
    std::size_t cut = std::string::npos;
    if (buffer_.size() - start_ >= batch_) {
        // The last cut in what is read; more is read while there is none.
        std::size_t from = start_;
        while ((cut = find_last_cut(from)) == std::string::npos) {
            from = buffer_.size() > 1 << 16 ? buffer_.size() - (1 << 16) : start_;
            from = std::max(from, start_);
            if (!fill()) {
                break;
            }
        }
    }
    std::size_t end = buffer_.size();
    last = cut == std::string::npos;
    if (!last) {
        // The comma and the blank after it (the line end at least) become "]}".
        buffer_[cut] = ']';
        buffer_[cut + 1] = '}';
        end = cut + 2;
    }
    buffer_.reserve(buffer_.size() + simdjson::SIMDJSON_PADDING);
    piece = std::string_view(buffer_.data(), end);
    capacity = buffer_.capacity();
    start_ = end;
    done_ = last;
    return true;
}

}  // namespace footprint_diff
