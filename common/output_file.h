#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tools {

// What a program prints about one of its files: the stream and the exact text. With
// `with_reason`, the text is followed by ": ", the system's reason (strerror) and a line end.
struct file_message {
    std::FILE* stream;
    std::string text;
    bool with_reason = false;
};

// Ends the program with status 1 and a message on standard error naming both paths when
// `output` is the same file (device and inode) as one of `inputs`: opening it for writing
// would truncate the input before it is read. An output that does not exist yet, or that is
// not a regular file (a terminal, /dev/null), passes; so do inputs that do not exist.
void refuse_input_as_output(const std::string& output, const std::vector<std::string>& inputs);

class output_file;

// The optional output file at `path` of the programs with options (none when `path` is
// empty), created now: a file that is one of `inputs` or cannot be created ends the run with
// "Error : cannot write the <what> file <path>" and the reason, before anything is written;
// a later failed write or close ends it with the same words and ": the data could not be
// written".
std::unique_ptr<output_file> open_optional_output(const std::string& path, const std::string& what,
                                                  const std::vector<std::string>& inputs);

// The optional Markdown and JSON copies of a report, opened before anything is written: both
// naming one file ends the run with "Error : --markdown and --json name the same file <path>";
// the JSON copy may not be the Markdown one either (it would truncate it).
struct report_copies {
    std::unique_ptr<output_file> markdown;
    std::unique_ptr<output_file> json;
};
report_copies open_report_copies(const std::string& markdown_path, const std::string& json_path,
                                 const std::vector<std::string>& inputs);

// The open of an output file started ahead of its turn, on a thread of its own: opening with
// truncation a large file that it replaces takes a while, which the run spends on other work
// meanwhile. What the open found (an output that is one of `inputs`, a file that cannot be
// opened) shows only where the output_file is made from it, as if it were opened there; an
// output that is an input is never opened.
class output_file_opening {
  public:
    output_file_opening(std::string path, std::vector<std::string> inputs);
    ~output_file_opening();
    output_file_opening(const output_file_opening&) = delete;
    output_file_opening& operator=(const output_file_opening&) = delete;

    const std::string& path() const { return path_; }

  private:
    friend class output_file;
    void open();
    // Waits for the open; after that the output_file owns the descriptor.
    void wait();

    std::string path_;
    std::vector<std::string> inputs_;
    std::thread thread_;
    int fd_ = -1;
    int error_ = 0;
    std::string same_input_;  // the input that the output is, if any
};

// An output file of a run, opened with truncation and written through one buffer.
//
// A file that cannot be opened, a write that fails and a close that fails end the program
// with the caller's message and status 1, so that no file passes as written when it is not.
// Write errors are reported by `close`, where the run would report success. When the program
// ends on an error with the file still open, what was written so far still reaches the file,
// as with a C stream: a run that stops half-way leaves what it wrote.
class output_file {
  public:
    static constexpr std::size_t capacity = 64 * 1024;

    // Refuses an output that is one of `inputs` (refuse_input_as_output), then opens `path`.
    output_file(std::string path, const std::vector<std::string>& inputs, file_message cannot_open,
                file_message cannot_write);
    // The file that `opening` opened; its failures end the program here.
    output_file(output_file_opening& opening, file_message cannot_open, file_message cannot_write);
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    void write(std::string_view text) {
        if (text.size() <= capacity - used_) {
            std::memcpy(buffer_.get() + used_, text.data(), text.size());
            used_ += text.size();
        } else {
            write_through(text);
        }
    }

    void write(char c) {
        if (used_ == capacity) {
            drain();
        }
        buffer_[used_++] = c;
    }

    // Room for `n` bytes (at most `capacity`) to format into; `commit` takes the end of
    // what was put there.
    char* reserve(std::size_t n) {
        if (capacity - used_ < n) {
            drain();
        }
        return buffer_.get() + used_;
    }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    // Writing at offsets, for a regular file (see at_offsets): texts formatted on several
    // threads go straight to their places, in any order. `written_so_far` writes out what is
    // buffered and says where the file ends; `write_at` may then be called from any thread,
    // its failures kept for close as those of write; `continue_at` makes the writes that
    // follow go on from `offset`.
    bool at_offsets() const { return at_offsets_; }
    std::uint64_t written_so_far();
    void write_at(std::uint64_t offset, std::string_view text);
    void continue_at(std::uint64_t offset);

    // Writes what is buffered and closes the file. When a write or the close failed, prints
    // the "cannot write" message and ends the program with status 1.
    void close();

    const std::string& path() const { return path_; }

    // Writes out the buffers of all open files; the exit path runs it.
    static void drain_all();

  private:
    // Takes the open descriptor `fd` of path_ (or the failure `error` of its open).
    void adopt(int fd, int error, const file_message& cannot_open);
    void drain();
    void write_through(std::string_view text);
    void send(const char* data, std::size_t size);
    void forget();

    std::string path_;
    file_message cannot_write_;
    // Kept for close: the run goes on as it would with a C stream, and nothing more is tried
    // on a file that lost data. Set once, by the first write that failed.
    void note_failure(int error);

    int fd_ = -1;
    bool at_offsets_ = false;
    std::atomic<bool> failed_{false};
    std::atomic<int> write_errno_{0};
    std::mutex writing_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    // The open files, for drain_all.
    output_file* next_ = nullptr;
    output_file* previous_ = nullptr;
};

}  // namespace tools
