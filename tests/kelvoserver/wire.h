#pragma once

#include "kelvo_connection.h"

#include <functional>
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

// Reads Output messages into `out` until it holds `text`; false when another message comes
// or none does in time.
bool output_until(kelvo_client::kelvo_connection& connection, const std::string& text,
                  std::string& out);

// Sends Ping until a message comes; true when that message is Pong.
bool pong_first(kelvo_client::kelvo_connection& connection);

// One line of the kernel's TCP socket tables (/proc/net/tcp and tcp6): addresses as
// "HEXADDRESS:HEXPORT", the state in hexadecimal ("0A" listens), the queues as "tx:rx".
struct tcp_socket {
    std::string local;
    std::string remote;
    std::string state;
    std::string queues;
};
void for_each_tcp_socket(const std::function<void(const tcp_socket&)>& visit);
// ":HEXPORT", the end of an address of the tables on `port`.
std::string port_suffix(int port);

// For requests that get no reply: waits until the server has taken every byte sent so far
// off the connection (the kernel's socket tables show nothing left unread at its end), so
// that the next bytes cannot join them in one read. False after `timeout_ms`.
bool server_has_read(const kelvo_client::kelvo_connection& connection,
                     int timeout_ms = reply_timeout_ms);

}  // namespace wire
