#pragma once

#include <string>

// A datagram socket standing in for the service manager's notification socket
// (NOTIFY_SOCKET).
class notify_socket {
  public:
    explicit notify_socket(const std::string& path);
    ~notify_socket();
    notify_socket(const notify_socket&) = delete;
    notify_socket& operator=(const notify_socket&) = delete;

    bool bound() const { return bound_; }
    // The next notification, or empty after `timeout_ms`.
    std::string next(int timeout_ms);

  private:
    int fd_ = -1;
    bool bound_ = false;
};
