#pragma once

#include <string>
#include <string_view>

#include "common/line_buffer.h"

namespace tools {

// Reads text lines from a file or a pipe: a line ends at a line feed, a carriage
// return right before it is not part of the line, and a last line without a line
// feed is still read. Lines may be of any length.
class line_reader {
  public:
    // Takes ownership of the descriptor; `name` appears in the read error message.
    line_reader(int fd, std::string name);
    ~line_reader();
    line_reader(const line_reader&) = delete;
    line_reader& operator=(const line_reader&) = delete;

    // Opens `path` for reading; returns false (and leaves the reader closed) when it
    // cannot be opened or names a directory.
    bool open(const std::string& path);
    line_reader();

    // Reads from `fd` from now on, taking ownership of it.
    void adopt(int fd, std::string name);

    // The next line, valid until the following call. False at the end of the input.
    // A read error ends the program with a message: input is never cut silently.
    bool next(std::string_view& line);

    // The whole lines that are buffered, as one piece that ends right after a line feed (at
    // the end of the input: the rest, which may lack it). Lines keep their line feeds and
    // carriage returns: for_each_line splits the piece as next() would. Valid until the
    // following call. False at the end of the input. Do not mix with next().
    bool next_lines(std::string_view& lines);

    void close();

  private:
    bool fill();

    int fd_ = -1;
    std::string name_;
    line_buffer buffer_;
    std::size_t scanned_ = 0;  // unread bytes already searched for a line feed
    bool eof_ = false;
};

// Calls fn(line) for each line of a piece from next_lines, with the lines that next() would
// have given: without the line feed, and without a carriage return right before it or at the
// very end of the input.
template <class F>
void for_each_line(std::string_view lines, F&& fn) {
    while (!lines.empty()) {
        const std::size_t lf = lines.find('\n');
        std::string_view line = lines.substr(0, lf);
        lines.remove_prefix(lf == std::string_view::npos ? lines.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        fn(line);
    }
}

}  // namespace tools
