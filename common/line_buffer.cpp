/*
 * Keeps unread bytes in one block that is filled at the end and taken from the front. Taking only
 * moves an offset, so views handed out stay good until make_room moves or replaces the block.
 */
#include "common/line_buffer.h"

#include <algorithm>
#include <cstring>

namespace tools {

void line_buffer::make_room(std::size_t chunk) {
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (capacity_ - end_ < chunk) {
        // At least doubling keeps the copying small for a very long line: a full 64 KiB buffer
        // asked for 64 KiB more grows to 128 KiB.
        const std::size_t grown = std::max(capacity_ * 2, end_ + chunk);
        auto bigger = std::make_unique_for_overwrite<char[]>(grown);
        if (end_ > 0) {
            std::memcpy(bigger.get(), buffer_.get(), end_);
        }
        buffer_ = std::move(bigger);
        capacity_ = grown;
    }
}

bool line_buffer::take_whole_lines(std::string_view& lines) {
    if (end_ == begin_) {
        return false;
    }
    const char* base = buffer_.get();
    // Searching backwards finds the last line feed: "ab\ncd" gives "ab\n" and leaves "cd" unread.
    const void* lf = ::memrchr(base + begin_, '\n', end_ - begin_);
    if (lf == nullptr) {
        return false;
    }
    const auto stop = static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1;
    lines = std::string_view(base + begin_, stop - begin_);
    begin_ = stop;
    return true;
}

bool line_buffer::take_rest(std::string_view& rest) {
    if (end_ == begin_) {
        return false;
    }
    rest = unread();
    begin_ = end_;
    return true;
}

}  // namespace tools
