#include "wire.h"

#include <chrono>
#include <thread>

using namespace kelvo_client;

namespace wire {

std::string pattern(std::size_t count) {
    static constexpr std::string_view cycle = "0123456789abcdefghijklmnopqrstuvwxyz\n";
    std::string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(cycle[i % cycle.size()]);
    }
    return text;
}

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

bool request(kelvo_connection& connection, char kind, std::string_view payload) {
    std::string bytes(1, kind);
    bytes.append(payload);
    return connection.send(bytes);
}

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

void let_server_read() {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

}  // namespace wire
