#pragma once

#include "child_process.h"
#include "kelvo_connection.h"
#include "support/temp_dir.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A kelvoserver started for one test, listening on its fixed port, with its own system
// temporary directory (where working directories go) and its own working directory.
class server_under_test {
  public:
    struct options {
        std::string program;            // empty: the built kelvoserver
        std::vector<std::string> args;  // empty: host address 127.0.0.1, 4 cores
        std::vector<std::string> env;   // extra NAME=value entries
        // false: neither checks that the port is free first nor waits for the server to
        // listen on it.
        bool wait_for_listening = true;
        // The log is written as for the journal (JOURNAL_STREAM set): its lines come without
        // time stamps, so that tests can match them from their start.
        bool journal_log = true;
    };

    server_under_test();
    explicit server_under_test(const options& opts);
    // Under ThreadSanitizer a server still running is drained (SIGTERM) first; a report of
    // ThreadSanitizer in its error output or its status fails the test.
    ~server_under_test();
    server_under_test(const server_under_test&) = delete;
    server_under_test& operator=(const server_under_test&) = delete;

    // Empty when the server started and listens; otherwise what went wrong.
    const std::string& start_error() const { return start_error_; }
    child_process& process() { return *process_; }
    // A new client connection; null (with a recorded failure) when it cannot connect.
    std::unique_ptr<kelvo_client::kelvo_connection> connect();

    std::string temp_path() const { return root_.path() + "/tmp"; }
    std::string cwd_path() const { return root_.path() + "/cwd"; }
    std::string root_path() const { return root_.path(); }
    // Working directories currently in the server's temporary directory.
    std::vector<std::string> work_dirs() const;
    std::string error_output() const;
    int threads() const;
    int descriptors() const;
    // Processes the server has started that still run (its batch tools).
    std::vector<int> children() const;

    static constexpr int port = 58612;
    // Whether a socket listens on the port, as the kernel's socket tables show it.
    static bool port_listening();

  private:
    test_support::temp_dir root_;
    std::unique_ptr<child_process> process_;
    std::string start_error_;
};

// Waits until `condition` holds, checking every few milliseconds, for at most `timeout_ms`.
bool eventually(const std::function<bool()>& condition, int timeout_ms);
