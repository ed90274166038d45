#pragma once

#include "kelvo_connection.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace kelvo_client {

// The steps of a client exchange over one connection: each request is sent once the
// previous one has its reply, as the server needs. Output and end-of-run messages that
// come while another reply is awaited are kept for `wait_finished`.
class kelvo_session {
  public:
    using output_sink = std::function<void(std::string_view)>;
    enum class fetch { content, not_available, failed };

    explicit kelvo_session(kelvo_connection& connection, int timeout_ms = 60000);

    bool make_work_dir();
    // OpenFile, FileSize, the data in pieces of `piece` bytes, CloseFile.
    bool upload(const std::string& name, std::string_view content, std::size_t piece = 65536);
    bool start_run(std::string_view script);
    bool interrupt(std::string_view text);
    // Hands every output chunk to `sink` until the run's end message.
    bool wait_finished(const output_sink& sink);
    bool run(std::string_view script, const output_sink& sink);
    fetch get_file(const std::string& name, std::string& content);
    bool ping();
    // CleanUp, then waits for the server to close the connection.
    bool clean_up();
    // Close, then waits for the server to close the connection.
    bool close();

    const std::string& error() const { return error_; }

  private:
    bool request(std::uint8_t kind, std::string_view payload);
    // The next message that is not output or an end of run; those are kept.
    bool reply(server_message& message);
    bool expect(server_message::type kind, const char* what);
    bool fail(const std::string& text);

    kelvo_connection& connection_;
    int timeout_ms_;
    std::deque<server_message> run_messages_;
    std::string error_;
};

}  // namespace kelvo_client
