#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace footprint_diff {

// Reads a report in pieces that are JSON documents of their own, so that a report of a
// million symbols never sits in memory whole. footprint writes one array element per
// line; a piece ends at such a line's comma, where the next line begins an element ("{"),
// about every `batch` bytes:
//
//     first piece:  the text up to the comma, then "]}"
//     next pieces:  PREFIX, the text after the comma up to the next one, then "]}"
//     last piece:   PREFIX and the rest of the file
//
// PREFIX ("{" KEY ":[") opens again the array that the last piece cut, so each piece says
// what its part of the object says, field by field and element by element. A comma that
// is not between two elements of an array of the object (inside a nested value, or in
// text that is not JSON) gives a piece that is not JSON: the caller then reads the file
// whole, which names the fault.
class report_stream {
  public:
    // `fail` ends the program on a read error (errno set).
    report_stream(int fd, std::size_t batch, std::function<void()> fail);

    // The next piece, `prefix` first, in `piece`, with `capacity` bytes readable from its
    // start (the parser's padding after the text included); `last` tells whether it holds
    // the end of the file. The piece lies in the stream's buffer, valid until the next call.
    // False when the file has been handed over.
    bool next(const std::string& prefix, std::string_view& piece, std::size_t& capacity,
              bool& last);

  private:
    bool fill();  // reads more; false at the end of the file
    std::size_t find_last_cut(std::size_t from) const;

    int fd_;
    std::size_t batch_;
    std::function<void()> fail_;
    std::string buffer_;
    std::size_t start_ = 0;  // where the next piece's text begins
    bool end_ = false;
    bool done_ = false;
};

}  // namespace footprint_diff
