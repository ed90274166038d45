/*
 * Turns a TCP byte stream into separate server messages and sends raw request bytes the other way.
 * Received bytes collect in a buffer with a read position: the parser asks for as many bytes as it
 * needs next, looks at them in place and then moves the position past them. One read may bring
 * several messages, and what is left over stays for the following call. Large data skips the
 * buffer and is read directly into the message. A connection must be opened before anything is
 * sent, and failures leave their reason in the shared error text.
 */
#include "kelvo_connection.h"

#include "kelvowire/KelvoServerProtocols.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelvo_client {

namespace protocol = kelvoserver::KelvoServerProtocols;

kelvo_connection::~kelvo_connection() {
    close();
}

// Drops any earlier connection and its unread bytes first, so the object can be reused. The host
// may resolve to several addresses, such as an IPv6 and an IPv4 one; they are tried in the
// resolver's order until one connects.
bool kelvo_connection::open(const std::string& host, int port) {
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        error_ = host + ": " + gai_strerror(rc);
        return false;
    }
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            continue;
        }
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            // Requests are small and each waits for its reply: send them at once.
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            fd_ = fd;
            break;
        }
        // The text is built before the socket is closed, because closing may change errno.
        error_ = host + ":" + service + ": " + std::strerror(errno);
        ::close(fd);
    }
    freeaddrinfo(found);
    return fd_ >= 0;
}

// Can be called repeatedly: the descriptor is reset to -1 after closing. Unread bytes go too, or
// they would be taken for the start of the next connection's messages.
void kelvo_connection::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    buffer_.clear();
    read_at_ = 0;
}

bool kelvo_connection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // The kernel may accept only part of the bytes, so the loop continues with the rest.
        // MSG_NOSIGNAL makes a connection closed by the peer show up as an error here instead of
        // ending the process by SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = std::string("send: ") + std::strerror(errno);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Returning 0 always means failure, so an orderly close by the server, which recv also reports as
// 0, gets its own error text. The time limit applies to one wait for data, not to a whole message,
// and starts again after an interrupting signal.
std::size_t kelvo_connection::receive(char* into, std::size_t count, int timeout_ms) {
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            error_ = "no answer from the server within " + std::to_string(timeout_ms) + " ms";
            return 0;
        }
        // A failed poll is passed on as -1 so that it shares the error handling of recv below.
        const ssize_t n = ready < 0 ? -1 : ::recv(fd_, into, count, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error_ = n == 0 ? "the server closed the connection"
                            : std::string("recv: ") + std::strerror(errno);
            return 0;
        }
        return static_cast<std::size_t>(n);
    }
}

bool kelvo_connection::need(std::size_t count, int timeout_ms) {
    while (buffer_.size() - read_at_ < count) {
        // The buffer is emptied only once everything in it has been read; otherwise unread bytes
        // would be lost. This keeps it from growing with messages already handled.
        if (read_at_ > 0 && read_at_ == buffer_.size()) {
            buffer_.clear();
            read_at_ = 0;
        }
        char chunk[65536];
        const std::size_t n = receive(chunk, sizeof chunk, timeout_ms);
        if (n == 0) {
            return false;
        }
        buffer_.append(chunk, n);
    }
    return true;
}

// Looks at the kind byte without consuming it, then waits for whatever else that kind requires.
// Acknowledgements take two bytes, output and file content carry a length and data, and the
// remaining kinds are a single byte.
std::optional<server_message> kelvo_connection::next(int timeout_ms) {
    if (fd_ < 0 || !need(1, timeout_ms)) {
        return std::nullopt;
    }
    server_message message;
    const auto kind = static_cast<unsigned char>(buffer_[read_at_]);
    switch (kind) {
        case protocol::Ack[0]:
            if (!need(2, timeout_ms)) {
                return std::nullopt;
            }
            if (buffer_[read_at_ + 1] != protocol::Ack[1]) {
                error_ = "broken acknowledgement from the server";
                return std::nullopt;
            }
            read_at_ += 2;
            message.kind = server_message::type::ack;
            return message;
        case protocol::WorkDirMade:
            message.kind = server_message::type::work_dir_made;
            break;
        case protocol::Finished:
            message.kind = server_message::type::finished;
            break;
        case protocol::Pong:
            message.kind = server_message::type::pong;
            break;
        case protocol::Output:
        case protocol::FileContent: {
            if (!need(2, timeout_ms)) {
                return std::nullopt;
            }
            const auto digits = static_cast<unsigned char>(buffer_[read_at_ + 1]);
            // The second byte is the count of decimal digits that follow. At most 19 are accepted,
            // as any 19-digit number is below 2^64 and cannot overflow a 64-bit length.
            if (digits == 0 || digits > 19 || !need(2 + std::size_t{digits}, timeout_ms)) {
                if (error_.empty() || digits == 0 || digits > 19) {
                    error_ = "bad length in a message from the server";
                }
                return std::nullopt;
            }
            std::size_t length = 0;
            // With a digit count of 2 followed by the characters '4' and '2', length goes 0, 4,
            // 42, and the read position then moves on by 4 to the first data byte.
            for (std::size_t i = 0; i < digits; ++i) {
                const char c = buffer_[read_at_ + 2 + i];
                if (c < '0' || c > '9') {
                    error_ = "bad length in a message from the server";
                    return std::nullopt;
                }
                length = length * 10 + static_cast<std::size_t>(c - '0');
            }
            read_at_ += 2 + std::size_t{digits};
            message.kind = kind == protocol::Output ? server_message::type::output
                                                    : server_message::type::file_content;
            // Large data goes straight into the message rather than through the buffer.
            message.data.resize(length);
            if (!take(message.data.data(), length, timeout_ms)) {
                return std::nullopt;
            }
            return message;
        }
        default:
            error_ = "unknown message kind " + std::to_string(kind) + " from the server";
            return std::nullopt;
    }
    read_at_ += 1;
    return message;
}

// For 100000 bytes of which 60000 are already buffered, those are copied first and the other 40000
// come from the socket. Never asking for more than is missing keeps the following message out of
// this one.
bool kelvo_connection::take(char* into, std::size_t count, int timeout_ms) {
    const std::size_t buffered = std::min(count, buffer_.size() - read_at_);
    std::memcpy(into, buffer_.data() + read_at_, buffered);
    read_at_ += buffered;
    for (std::size_t filled = buffered; filled < count;) {
        const std::size_t n = receive(into + filled, count - filled, timeout_ms);
        if (n == 0) {
            return false;
        }
        filled += n;
    }
    return true;
}

bool kelvo_connection::wait_closed(int timeout_ms) {
    for (;;) {
        buffer_.clear();
        read_at_ = 0;
        if (!need(1, timeout_ms)) {
            // The outcome is read from the error text, so these strings must match the ones set in
            // receive. A receive error such as a connection reset counts as closed; a timeout does
            // not.
            return error_ == "the server closed the connection" || error_.rfind("recv: ", 0) == 0;
        }
    }
}

}  // namespace kelvo_client
