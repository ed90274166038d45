#include "common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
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

void refuse_input_as_output(const std::string& output, const std::vector<std::string>& inputs) {
    struct stat out {};
    if (::stat(output.c_str(), &out) != 0 || !S_ISREG(out.st_mode)) {
        return;
    }
    for (const std::string& input : inputs) {
        struct stat in {};
        if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
            fatal("Error : output " + output + " and input " + input +
                  " are the same file; nothing written");
        }
    }
}

output_file::output_file(std::string path, const std::vector<std::string>& inputs,
                         file_message cannot_open, file_message cannot_write)
    : path_(std::move(path)), cannot_write_(std::move(cannot_write)) {
    refuse_input_as_output(path_, inputs);
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        fail(cannot_open.stream, message_text(cannot_open, errno));
    }
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity);
    static const bool registered = std::atexit(drain_at_exit) == 0;
    (void)registered;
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

void output_file::send(const char* data, std::size_t size) {
    while (size > 0 && !failed_) {
        const ssize_t n = ::write(fd_, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // Kept for close: the run goes on as it would with a C stream, and nothing
            // more is tried on a file that lost data.
            failed_ = true;
            write_errno_ = n < 0 ? errno : ENOSPC;
        }
    }
}

void output_file::drain() {
    if (fd_ >= 0) {
        send(buffer_.get(), used_);
    }
    used_ = 0;
}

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
    forget();
    if (failed_ || !closed) {
        fail(cannot_write_.stream, message_text(cannot_write_, failed_ ? write_errno_ : errno));
    }
}

}  // namespace tools
