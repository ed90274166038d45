#pragma once

#include "kelvo_connection.h"

#include <string>
#include <string_view>

// Small steps on a raw connection, for tests that send requests the client library would
// never send.
namespace wire {

// How long a test waits for any one reply.
constexpr int reply_timeout_ms = 30000;

// The stand-in tool's "bytes N" output.
std::string pattern(std::size_t count);

// True when the next message is of `kind`; the message goes to `got` when given.
bool next_is(kelvo_client::kelvo_connection& connection, kelvo_client::server_message::type kind,
             kelvo_client::server_message* got = nullptr);

// Sends `kind` and `payload` as one request.
bool request(kelvo_client::kelvo_connection& connection, char kind, std::string_view payload = {});

// Sends Ping until a message comes; true when that message is Pong.
bool pong_first(kelvo_client::kelvo_connection& connection);

// For requests that get no reply: gives the server time to read them on their own before
// the next bytes are sent, since the server takes each read as one request.
void let_server_read();

}  // namespace wire
