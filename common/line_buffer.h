#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace tools {

// The byte buffer behind the line readers: unread bytes in [begin, end), room after them
// for the next read, whole lines taken from the front. Lines may be of any length: the
// buffer grows when one fills it.
class line_buffer {
  public:
    // Moves the unread bytes to the front, then makes room for at least `chunk` more.
    void make_room(std::size_t chunk);
    char* room() { return buffer_.get() + end_; }
    std::size_t room_size() const { return capacity_ - end_; }
    // `n` bytes were read into room().
    void added(std::size_t n) { end_ += n; }

    std::string_view unread() const { return {buffer_.get() + begin_, end_ - begin_}; }
    void consume(std::size_t n) { begin_ += n; }
    void clear() { begin_ = end_ = 0; }

    // Everything up to and including the last line feed; false when there is none.
    bool take_whole_lines(std::string_view& lines);
    // All that is unread; false when nothing is.
    bool take_rest(std::string_view& rest);

  private:
    std::unique_ptr<char[]> buffer_;  // not zero-filled: only [begin_, end_) is read
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace tools
