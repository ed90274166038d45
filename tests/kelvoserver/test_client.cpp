/*
 * Gives tests two ways to drive a server: through a client session, or by raw requests on the
 * connection beneath it. The client struct and the fixture share the same run and fetch helpers,
 * so a step that fails is recorded alike in both. The raw steps gather output in `out`, one call
 * adding to what an earlier one left there.
 */
#include "test_client.h"

#include "wire.h"

#include <netinet/in.h>
#include <sys/socket.h>

using kelvo_client::kelvo_session;
using type = kelvo_client::server_message::type;

namespace {

std::string run_on(kelvo_session& session, const std::string& script) {
    std::string got;
    EXPECT_TRUE(session.run(script, [&](std::string_view chunk) { got.append(chunk); }))
        << session.error();
    return got;
}

std::string fetch_on(kelvo_session& session, const std::string& name) {
    std::string content;
    // A failed fetch is recorded but does not stop the test, and it too returns "<not available>".
    const auto got = session.get_file(name, content);
    EXPECT_NE(got, kelvo_session::fetch::failed) << session.error();
    return got == kelvo_session::fetch::content ? content : "<not available>";
}

}  // namespace

std::string peer_of(const kelvo_client::kelvo_connection& connection) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    // The client's own end of the socket is what the server sees as its peer.
    getsockname(connection.fd(), reinterpret_cast<sockaddr*>(&address), &size);
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

bool logged(const server_under_test& server, const std::string& text, int timeout_ms) {
    return eventually([&] { return server.error_output().find(text) != std::string::npos; },
                      timeout_ms);
}

// `idle` and `connection` are declared before `session`, so both exist when the session is handed
// one of them.
test_client::test_client(server_under_test& server)
    : connection(server.connect()),
      session(connection ? *connection : idle, wire::reply_timeout_ms) {}

std::string test_client::run(const std::string& script) {
    return run_on(session, script);
}

std::string test_client::fetch(const std::string& name) {
    return fetch_on(session, name);
}

bool test_client::output_until(const std::string& text) {
    return output_until(text, out);
}

bool test_client::output_until(const std::string& text, std::string& into) {
    return connection != nullptr && wire::output_until(*connection, text, into);
}

bool test_client::release() {
    if (connection == nullptr || !wire::request(*connection, '\x07', "go")) {
        return false;
    }
    bool acked = false, finished = false;
    // Ack and finished are accepted in either order, and the timeout applies to each message, not
    // to the whole wait.
    while (!(acked && finished)) {
        auto message = connection->next(wire::reply_timeout_ms);
        if (!message) {
            return false;
        }
        acked = acked || message->kind == type::ack;
        finished = finished || message->kind == type::finished;
        if (message->kind == type::output) {
            out += message->data;
        }
    }
    return true;
}

void served_connection::SetUp() {
    // A fatal failure here keeps the test body from running, so run() and fetch() can dereference
    // `session` unchecked.
    ASSERT_EQ(server.start_error(), "");
    connection = server.connect();
    ASSERT_NE(connection, nullptr);
    session = std::make_unique<kelvo_session>(*connection, wire::reply_timeout_ms);
}

std::string served_connection::run(const std::string& script) {
    return run_on(*session, script);
}

std::string served_connection::fetch(const std::string& name) {
    return fetch_on(*session, name);
}
