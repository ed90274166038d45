// A stand-in for the dispatcher service: takes one registration and answers it as told.
//
// Usage: kelvo_dispatcher_standin [-p port] [-w ms] (-r HEXBYTE | -n | -c)
//   -p port     port to listen on, on 127.0.0.1 (default 58613)
//   -w ms       waits that long after the registration before it answers or closes
//   -r HEXBYTE  answers the registration with this byte, e.g. -r 02 refuses it
//   -n          stays silent and keeps the connection open until the server closes it
//   -c          closes the connection without answering
// Prints "listening" once it accepts connections, then "registration: " and the bytes it
// received in hexadecimal, each on its own line of standard output.
#include "common/fatal.h"
#include "kelvowire/KelvoDispatcherProtocols.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

enum class answer { byte, silent, close };

void usage() {
    tools::fail(stderr,
                "Usage: kelvo_dispatcher_standin [-p port] [-w ms] (-r HEXBYTE | -n | -c)\n");
}

// Reads what the server sends in one go: the kind byte, the length byte, then the rest as
// long as it keeps coming.
std::string read_registration(int fd) {
    std::string got;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const bool complete =
            got.size() >= 2 && got.size() >= 3 + std::size_t{static_cast<unsigned char>(got[1])};
        const int ready = poll(&p, 1, complete ? 200 : 30000);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return got;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return got;
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

void drain_until_closed(int fd) {
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    int port = kelvoserver::KelvoDispatcherProtocols::DispatcherPort;
    answer mode = answer::silent;
    bool chosen = false;
    unsigned long reply = 0;
    int option = 0;
    int wait_ms = 0;
    while ((option = getopt(argc, argv, "+p:w:r:nc")) != -1) {
        switch (option) {
            case 'p':
                port = std::atoi(optarg);
                break;
            case 'w':
                wait_ms = std::atoi(optarg);
                break;
            case 'r': {
                char* end = nullptr;
                reply = std::strtoul(optarg, &end, 16);
                if (*optarg == '\0' || *end != '\0' || reply > 0xFF) {
                    usage();
                }
                mode = answer::byte;
                chosen = true;
                break;
            }
            case 'n':
                mode = answer::silent;
                chosen = true;
                break;
            case 'c':
                mode = answer::close;
                chosen = true;
                break;
            default:
                usage();
        }
    }
    if (!chosen || optind != argc || port <= 0 || port > 65535) {
        usage();
    }

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0) {
        tools::fatal("kelvo_dispatcher_standin: cannot listen on port " + std::to_string(port));
    }
    std::printf("listening\n");
    std::fflush(stdout);

    const int peer = accept(listener, nullptr, nullptr);
    if (peer < 0) {
        tools::fatal("kelvo_dispatcher_standin: accept failed");
    }
    const std::string got = read_registration(peer);
    std::string hex;
    for (unsigned char c : got) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%s%02x", hex.empty() ? "" : " ", c);
        hex += digits;
    }
    std::printf("registration: %s\n", hex.c_str());
    std::fflush(stdout);

    if (wait_ms > 0) {
        poll(nullptr, 0, wait_ms);
    }
    if (mode == answer::byte) {
        const char byte = static_cast<char>(reply);
        if (::write(peer, &byte, 1) != 1) {
            tools::fatal("kelvo_dispatcher_standin: cannot answer");
        }
    }
    if (mode != answer::close) {
        drain_until_closed(peer);
    }
    close(peer);
    close(listener);
    tools::finish(0);
}
