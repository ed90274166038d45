#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvo_client {

// One message from the server.
struct server_message {
    enum class type { ack, work_dir_made, output, finished, file_content, pong };
    type kind = type::ack;
    std::string data;  // the data of output and file content messages
};

// A client's TCP connection to a kelvoserver, with the server's messages cut out of the
// byte stream. Every wait is bounded by the time given.
class kelvo_connection {
  public:
    kelvo_connection() = default;
    ~kelvo_connection();
    kelvo_connection(const kelvo_connection&) = delete;
    kelvo_connection& operator=(const kelvo_connection&) = delete;

    bool open(const std::string& host, int port);
    // False when the bytes could not all be sent (the server has closed the connection).
    bool send(std::string_view bytes);
    // The next message; nullopt when the connection ends, nothing arrives within
    // `timeout_ms` or the bytes are no message (`error()` tells which).
    std::optional<server_message> next(int timeout_ms);
    // True once the server has closed the connection, within `timeout_ms`; bytes that
    // arrive before are dropped.
    bool wait_closed(int timeout_ms);
    void close();
    bool is_open() const { return fd_ >= 0; }
    // The socket, for tests that set options on it.
    int fd() const { return fd_; }

    const std::string& error() const { return error_; }

  private:
    // One poll and recv of at most `count` bytes; 0 (with the error set) on failure.
    std::size_t receive(char* into, std::size_t count, int timeout_ms);
    // Waits until at least `count` unread bytes are buffered.
    bool need(std::size_t count, int timeout_ms);
    // Fills `into` with the next `count` bytes: buffered ones first, then from the socket.
    bool take(char* into, std::size_t count, int timeout_ms);

    int fd_ = -1;
    std::string buffer_;
    std::size_t read_at_ = 0;
    std::string error_;
};

}  // namespace kelvo_client
