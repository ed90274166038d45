#include "footprint-diff/report_stream.h"

#include <unistd.h>

#include <simdjson.h>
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
    for (;;) {
        const ssize_t n = ::read(fd_, piece.data(), piece.size());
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

// The position of a comma that ends a line, the next line beginning with "{", at or
// after `from`; npos when the file ends first.
std::size_t report_stream::find_cut(std::size_t from) {
    for (;;) {
        const void* found = from < buffer_.size()
                                ? std::memchr(buffer_.data() + from, '\n', buffer_.size() - from)
                                : nullptr;
        if (found == nullptr) {
            from = buffer_.size();
            if (!fill()) {
                return std::string::npos;
            }
            continue;
        }
        const std::size_t line_end =
            static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data());
        // Back over the blanks to the comma.
        std::size_t comma = line_end;
        while (comma > start_ && is_blank(buffer_[comma - 1])) {
            --comma;
        }
        if (comma == start_ || buffer_[comma - 1] != ',') {
            from = line_end + 1;
            continue;
        }
        --comma;
        // On over the blanks and empty lines to the next element.
        std::size_t next = line_end + 1;
        for (;;) {
            while (next < buffer_.size() && (is_blank(buffer_[next]) || buffer_[next] == '\n')) {
                ++next;
            }
            if (next < buffer_.size() || !fill()) {
                break;
            }
        }
        if (next < buffer_.size() && buffer_[next] == '{') {
            return comma;
        }
        from = line_end + 1;
    }
}

bool report_stream::next(const std::string& prefix, std::string& doc, bool& last) {
    if (done_) {
        return false;
    }
    // Text already taken is dropped before more is read.
    buffer_.erase(0, start_);
    start_ = 0;
    while (buffer_.size() < batch_ && fill()) {
    }
    const std::size_t cut = buffer_.size() < batch_ ? std::string::npos : find_cut(batch_);
    doc.clear();
    if (cut == std::string::npos) {
        while (fill()) {
        }
        doc.reserve(prefix.size() + buffer_.size() + simdjson::SIMDJSON_PADDING);
        doc += prefix;
        doc.append(buffer_, start_, std::string::npos);
        start_ = buffer_.size();
        last = true;
        done_ = true;
        return true;
    }
    doc.reserve(prefix.size() + cut - start_ + 2 + simdjson::SIMDJSON_PADDING);
    doc += prefix;
    doc.append(buffer_, start_, cut - start_);
    doc += "]}";
    start_ = cut + 1;
    last = false;
    return true;
}

}  // namespace footprint_diff
