#pragma once

#include "kelvo_connection.h"
#include "kelvo_session.h"
#include "server_under_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// How the server's log names the client of `connection` (an IPv4 loopback one): its
// address and port.
std::string peer_of(const kelvo_client::kelvo_connection& connection);
// Whether the server's error output comes to hold `text` within `timeout_ms` (by default the
// time any reply gets: the sanitizer builds are slow).
bool logged(const server_under_test& server, const std::string& text, int timeout_ms = 30000);

// One connection to a server of the test's own making, with its session. When it cannot
// connect, `connection` is null (the failure is recorded) and the session talks to a
// connection that was never opened, so that every step fails instead of crashing.
struct test_client {
    explicit test_client(server_under_test& server);

    // The run's whole output; a run that does not end properly fails the test.
    std::string run(const std::string& script);
    // The file's content, or "<not available>" when the server answers "OK" instead.
    std::string fetch(const std::string& name);
    // Reads Output messages into `out` (or `into`) until it holds `text`.
    bool output_until(const std::string& text);
    bool output_until(const std::string& text, std::string& into);
    // Sends the interrupt that ends an "interrupts 1" run and reads to its end (into `out`).
    bool release();

    kelvo_client::kelvo_connection idle;
    std::unique_ptr<kelvo_client::kelvo_connection> connection;
    kelvo_client::kelvo_session session;
    std::string out;
};

// A server of the test's own making and one connection to it with its session, the
// fixture of the tests that need one client.
class served_connection : public testing::Test {
  protected:
    explicit served_connection(const server_under_test::options& opts = {}) : server(opts) {}
    void SetUp() override;

    // As test_client's.
    std::string run(const std::string& script);
    std::string fetch(const std::string& name);

    server_under_test server;
    std::unique_ptr<kelvo_client::kelvo_connection> connection;
    std::unique_ptr<kelvo_client::kelvo_session> session;
};
