/*
 * Sends single requests over a client connection, takes in the replies one message at a time, and
 * reads the kernel's TCP tables to tell when sent bytes have been taken. Each message read is
 * consumed, so a caller has to expect replies in the order they arrive. For requests without a
 * reply, server_has_read polls through queues and for_each_tcp_socket, which find the two ends of
 * the connection by their port numbers.
 */
#include "wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

using namespace kelvo_client;

namespace wire {

// The cycle is 37 characters long, its last one a line feed, so pattern(40) gives one full line
// and then "012".
std::string pattern(std::size_t count) {
    static constexpr std::string_view cycle = "0123456789abcdefghijklmnopqrstuvwxyz\n";
    std::string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(cycle[i % cycle.size()]);
    }
    return text;
}

// A message of another kind is consumed as well and cannot be read again; `got` is then left as it
// was.
bool next_is(kelvo_connection& connection, server_message::type kind, server_message* got) {
    auto message = connection.next(reply_timeout_ms);
    if (!message || message->kind != kind) {
        return false;
    }
    if (got != nullptr) {
        *got = std::move(*message);
    }
    return true;
}

// Kind byte and payload go out in one send call; no length or end mark is added here.
bool request(kelvo_connection& connection, char kind, std::string_view payload) {
    std::string bytes(1, kind);
    bytes.append(payload);
    return connection.send(bytes);
}

bool output_until(kelvo_client::kelvo_connection& connection, const std::string& text,
                  std::string& out) {
    // The search covers all of `out`, so a text split over two messages is found, and one already
    // there returns without reading. The time limit applies to each message, not to the whole
    // loop.
    while (out.find(text) == std::string::npos) {
        kelvo_client::server_message message;
        if (!next_is(connection, kelvo_client::server_message::type::output, &message)) {
            return false;
        }
        out += message.data;
    }
    return true;
}

// Thirty tries of one second each add up to the 30 seconds of reply_timeout_ms. A message other
// than Pong ends the wait with false.
bool pong_first(kelvo_connection& connection) {
    // Should the Ping still have joined the bytes before it, it has no reply: ask again.
    for (int attempt = 0; attempt < 30; ++attempt) {
        if (!request(connection, '\x10')) {
            return false;
        }
        if (auto message = connection.next(1000)) {
            return message->kind == server_message::type::pong;
        }
    }
    return false;
}

// Upper case and four digits, as the kernel prints ports: 58612 gives ":E4F4".
std::string port_suffix(int port) {
    char text[8];
    std::snprintf(text, sizeof text, ":%04X", port);
    return text;
}

// A table that cannot be opened yields no lines and is passed over.
void for_each_tcp_socket(const std::function<void(const tcp_socket&)>& visit) {
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // column titles
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot;
            tcp_socket entry;
            if (fields >> slot >> entry.local >> entry.remote >> entry.state >> entry.queues) {
                visit(entry);
            }
        }
    }
}

namespace {

int port_of(const sockaddr_storage& address) {
    return ntohs(address.ss_family == AF_INET6
                     ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                     : reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

// The queue column ("tx:rx", hexadecimal) of the socket from port `local` to port `remote`
// in the kernel's TCP tables; false when there is none.
bool queues(int local, int remote, unsigned long& tx, unsigned long& rx) {
    const std::string from = port_suffix(local);
    const std::string to = port_suffix(remote);
    bool found = false;
    // The visitor cannot stop the walk, so `found` keeps later rows from overwriting the first
    // match.
    for_each_tcp_socket([&](const tcp_socket& entry) {
        if (!found && entry.local.ends_with(from) && entry.remote.ends_with(to) &&
            std::sscanf(entry.queues.c_str(), "%lx:%lx", &tx, &rx) == 2) {
            found = true;
        }
    });
    return found;
}

}  // namespace

bool server_has_read(const kelvo_connection& connection, int timeout_ms) {
    sockaddr_storage mine{};
    sockaddr_storage theirs{};
    socklen_t size = sizeof mine;
    if (getsockname(connection.fd(), reinterpret_cast<sockaddr*>(&mine), &size) != 0) {
        return false;
    }
    // getsockname stored the length of its result in `size`, so it is set back to the full buffer
    // size.
    size = sizeof theirs;
    if (getpeername(connection.fd(), reinterpret_cast<sockaddr*>(&theirs), &size) != 0) {
        return false;
    }
    const int client = port_of(mine);
    const int server = port_of(theirs);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Nothing unacknowledged on the way out here, nothing unread at the server's end.
        unsigned long out = 0, unused = 0, unread = 0;
        // The client's send queue is looked at first. In the other order, bytes could move to the
        // server between the two looks and be missed by both. A row that is not found counts as
        // not yet read.
        if (queues(client, server, out, unused) && out == 0 &&
            queues(server, client, unused, unread) && unread == 0) {
            return true;
        }
        // The deadline is tested after a look at the tables, so even a timeout of 0 gets one.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace wire
