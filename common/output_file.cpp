/*
 * Writes output files through a 64 KiB buffer and keeps the first write error until `close` turns
 * it into a message and an exit. A new file passes the same-file test before it is truncated, then
 * `adopt` links it into `open_files`, the list walked at exit to write out what is still buffered.
 * Buffered bytes reach the system through `drain` and `send`. Threads that write at offsets bypass
 * the buffer: `written_so_far` comes first, then the `write_at` calls, then `continue_at` before
 * buffered writing resumes.
 */
#include "common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "common/fatal.h"

namespace tools {

namespace {

// The open files; a plain pointer, so that it outlives every static destructor.
output_file* open_files = nullptr;

void drain_at_exit() {
    output_file::drain_all();
}

std::string message_text(const file_message& message, int reason) {
    if (!message.with_reason) {
        return message.text;
    }
    return message.text + ": " + std::strerror(reason) + "\n";
}

}  // namespace

std::unique_ptr<output_file> open_optional_output(const std::string& path, const std::string& what,
                                                  const std::vector<std::string>& inputs) {
    if (path.empty()) {
        return nullptr;
    }
    // Opened once: output_file refuses an input, and a failed open names the reason.
    const std::string message = "Error : cannot write the " + what + " file " + path;
    return std::make_unique<output_file>(
        path, inputs, file_message{stderr, message, true},
        file_message{stderr, message + ": the data could not be written\n"});
}

report_copies open_report_copies(const std::string& markdown_path, const std::string& json_path,
                                 const std::vector<std::string>& inputs) {
    if (!markdown_path.empty() && markdown_path == json_path) {
        fatal("Error : --markdown and --json name the same file " + json_path);
    }
    report_copies copies;
    copies.markdown = open_optional_output(markdown_path, "Markdown", inputs);
    // Two spellings of one file, such as `out.md` and `./out.md`, pass the string comparison
    // above. Counting the Markdown file as an input catches them by inode, which works because the
    // call above has already created it.
    std::vector<std::string> json_inputs = inputs;
    if (!markdown_path.empty()) {
        json_inputs.push_back(markdown_path);
    }
    copies.json = open_optional_output(json_path, "JSON", json_inputs);
    return copies;
}

namespace {

// The input that `output` is (the same device and inode), or empty.
std::string same_file_input(const std::string& output, const std::vector<std::string>& inputs) {
    // `stat` follows symbolic links, and hard links share an inode, so an input reached by another
    // name is still found.
    struct stat out {};
    if (::stat(output.c_str(), &out) != 0 || !S_ISREG(out.st_mode)) {
        return {};
    }
    for (const std::string& input : inputs) {
        struct stat in {};
        if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
            return input;
        }
    }
    return {};
}

[[noreturn]] void refuse(const std::string& output, const std::string& input) {
    fatal("Error : output " + output + " and input " + input +
          " are the same file; nothing written");
}

int open_truncated(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

}  // namespace

void refuse_input_as_output(const std::string& output, const std::vector<std::string>& inputs) {
    const std::string input = same_file_input(output, inputs);
    if (!input.empty()) {
        refuse(output, input);
    }
}

output_file_opening::output_file_opening(std::string path, std::vector<std::string> inputs)
    : path_(std::move(path)), inputs_(std::move(inputs)) {
    try {
        // Started in the body because `fd_`, `error_` and `same_input_` are declared after
        // `thread_`: they must be initialized before the thread writes to them.
        thread_ = std::thread([this] { open(); });
    } catch (const std::system_error&) {
        // No thread to spare: the file is opened at its place.
    }
}

output_file_opening::~output_file_opening() {
    if (thread_.joinable()) {
        thread_.join();
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void output_file_opening::open() {
    same_input_ = same_file_input(path_, inputs_);
    if (same_input_.empty()) {
        fd_ = open_truncated(path_);
        error_ = fd_ < 0 ? errno : 0;
    }
}

void output_file_opening::wait() {
    // The join makes the thread's results visible here. The other branch serves a thread that
    // could not start: no descriptor, no error and no match mean that `open` has not run.
    if (thread_.joinable()) {
        thread_.join();
    } else if (fd_ < 0 && error_ == 0 && same_input_.empty()) {
        open();
    }
}

output_file::output_file(std::string path, const std::vector<std::string>& inputs,
                         file_message cannot_open, file_message cannot_write)
    : path_(std::move(path)), cannot_write_(std::move(cannot_write)) {
    refuse_input_as_output(path_, inputs);
    const int fd = open_truncated(path_);
    adopt(fd, errno, cannot_open);
}

output_file::output_file(output_file_opening& opening, file_message cannot_open,
                         file_message cannot_write)
    : path_(opening.path()), cannot_write_(std::move(cannot_write)) {
    opening.wait();
    if (!opening.same_input_.empty()) {
        refuse(path_, opening.same_input_);
    }
    // Leaves -1 behind, so that the destructor of `opening` does not close the descriptor taken
    // here.
    const int fd = std::exchange(opening.fd_, -1);
    adopt(fd, opening.error_, cannot_open);
}

void output_file::adopt(int fd, int error, const file_message& cannot_open) {
    fd_ = fd;
    if (fd_ < 0) {
        fail(cannot_open.stream, message_text(cannot_open, error));
    }
    struct stat opened {};
    at_offsets_ = ::fstat(fd_, &opened) == 0 && S_ISREG(opened.st_mode);
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity);
    // A function-local static registers the exit function once, when the first file is opened,
    // however many follow.
    static const bool registered = std::atexit(drain_at_exit) == 0;
    (void)registered;
    // Links at the head of the list without a lock, so files must not be opened or closed on
    // several threads at once.
    next_ = open_files;
    if (next_ != nullptr) {
        next_->previous_ = this;
    }
    open_files = this;
}

output_file::~output_file() {
    if (fd_ >= 0) {
        drain();
        ::close(fd_);
        forget();
    }
}

void output_file::drain_all() {
    for (output_file* f = open_files; f != nullptr; f = f->next_) {
        f->drain();
    }
}

void output_file::forget() {
    if (previous_ != nullptr) {
        previous_->next_ = next_;
    } else {
        open_files = next_;
    }
    if (next_ != nullptr) {
        next_->previous_ = previous_;
    }
    next_ = previous_ = nullptr;
    fd_ = -1;
}

void output_file::note_failure(int error) {
    bool was = false;
    // Only the first failure gets through the exchange and stores its reason; a later one, perhaps
    // from another thread, leaves it unchanged.
    if (failed_.compare_exchange_strong(was, true)) {
        write_errno_ = error;
    }
}

void output_file::send(const char* data, std::size_t size) {
    while (size > 0 && !failed_) {
        const ssize_t n = ::write(fd_, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A write that returns 0 sets no `errno`, so a full device is recorded as the reason.
            // Setting `failed_` also ends the loop.
            note_failure(n < 0 ? errno : ENOSPC);
        }
    }
}

std::uint64_t output_file::written_so_far() {
    // Buffered bytes must go out before the position is read: with 100 bytes in the file and 20
    // buffered, the answer is 120.
    drain();
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    return at > 0 ? static_cast<std::uint64_t>(at) : 0;
}

void output_file::write_at(std::uint64_t offset, std::string_view text) {
    // The system lets one write into a file at a time and makes the others spin for their
    // turn; they wait here instead, asleep.
    const std::lock_guard<std::mutex> lock(writing_);
    const char* data = text.data();
    std::size_t size = text.size();
    while (size > 0 && !failed_) {
        // `pwrite` leaves the file position alone, hence `continue_at`. From 120, texts of 10 and
        // 5 bytes go to 120 and 130, and buffered writing resumes at 135.
        const ssize_t n = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            offset += static_cast<std::uint64_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            note_failure(n < 0 ? errno : ENOSPC);
        }
    }
}

void output_file::continue_at(std::uint64_t offset) {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        note_failure(errno);
    }
}

void output_file::drain() {
    if (fd_ >= 0) {
        send(buffer_.get(), used_);
    }
    // Emptied even after a failure: the bytes are dropped, so later writes still find room and the
    // run goes on until `close`.
    used_ = 0;
}

// Drains first to keep the bytes in order. With 60000 bytes buffered, a text of 10000 does not fit
// in the 5536 left: the buffer is written out and the text starts a new one. A text of `capacity`
// or more skips the copy.
void output_file::write_through(std::string_view text) {
    drain();
    if (text.size() >= capacity) {
        send(text.data(), text.size());
        return;
    }
    std::memcpy(buffer_.get(), text.data(), text.size());
    used_ = text.size();
}

void output_file::close() {
    if (fd_ < 0) {
        return;
    }
    drain();
    const bool closed = ::close(fd_) == 0;
    // Unlinks the file and sets `fd_` to -1 before `fail` can end the program, so neither the exit
    // function nor the destructor uses the closed descriptor.
    forget();
    if (failed_ || !closed) {
        fail(cannot_write_.stream,
             message_text(cannot_write_, failed_ ? write_errno_.load() : errno));
    }
}

}  // namespace tools
