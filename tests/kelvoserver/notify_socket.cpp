/*
 * Binds a datagram socket to a path on construction, recording whether that worked, and then hands
 * out one received datagram per call of next().
 */
#include "notify_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

notify_socket::notify_socket(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

notify_socket::~notify_socket() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::string notify_socket::next(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    // A timeout, a failed poll and an empty datagram all give the same empty string.
    if (poll(&p, 1, timeout_ms) != 1) {
        return "";
    }
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
}
