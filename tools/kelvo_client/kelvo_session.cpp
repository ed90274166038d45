#include "kelvo_session.h"

namespace kelvo_client {

namespace {

// Kind bytes of the client's requests.
constexpr char make_work_dir_request = 0x01;
constexpr char open_file_request = 0x03;
constexpr char file_size_request = 0x04;
constexpr char close_file_request = 0x05;
constexpr char run_kelvo_request = 0x06;
constexpr char interrupt_request = 0x07;
constexpr char get_file_request = 0x0A;
constexpr char close_request = 0x0C;
constexpr char clean_up_request = 0x0D;
constexpr char ping_request = 0x10;

}  // namespace

kelvo_session::kelvo_session(kelvo_connection& connection, int timeout_ms)
    : connection_(connection), timeout_ms_(timeout_ms) {}

bool kelvo_session::fail(const std::string& text) {
    error_ = text;
    return false;
}

bool kelvo_session::request(char kind, std::string_view payload) {
    std::string bytes(1, kind);
    bytes.append(payload);
    if (!connection_.send(bytes)) {
        return fail(connection_.error());
    }
    return true;
}

bool kelvo_session::reply(server_message& message) {
    for (;;) {
        auto got = connection_.next(timeout_ms_);
        if (!got) {
            return fail(connection_.error());
        }
        if (got->kind == server_message::type::output ||
            got->kind == server_message::type::finished) {
            run_messages_.push_back(std::move(*got));
            continue;
        }
        message = std::move(*got);
        return true;
    }
}

bool kelvo_session::expect(server_message::type kind, const char* what) {
    server_message message;
    if (!reply(message)) {
        return false;
    }
    if (message.kind != kind) {
        return fail(std::string("unexpected reply to ") + what);
    }
    return true;
}

bool kelvo_session::make_work_dir() {
    return request(make_work_dir_request, {}) &&
           expect(server_message::type::work_dir_made, "MakeWorkDir");
}

bool kelvo_session::upload(const std::string& name, std::string_view content, std::size_t piece) {
    if (!request(open_file_request, name) || !expect(server_message::type::ack, "OpenFile") ||
        !request(file_size_request, std::to_string(content.size())) ||
        !expect(server_message::type::ack, "FileSize")) {
        return false;
    }
    if (!content.empty()) {
        for (std::size_t at = 0; at < content.size(); at += piece) {
            if (!connection_.send(content.substr(at, piece))) {
                return fail(connection_.error());
            }
        }
        if (!expect(server_message::type::ack, "the file data")) {
            return false;
        }
    }
    return request(close_file_request, {}) && expect(server_message::type::ack, "CloseFile");
}

bool kelvo_session::start_run(std::string_view script) {
    return request(run_kelvo_request, script);
}

bool kelvo_session::interrupt(std::string_view text) {
    return request(interrupt_request, text) && expect(server_message::type::ack, "Interrupt");
}

bool kelvo_session::wait_finished(const output_sink& sink) {
    for (;;) {
        server_message message;
        if (!run_messages_.empty()) {
            message = std::move(run_messages_.front());
            run_messages_.pop_front();
        } else if (auto got = connection_.next(timeout_ms_)) {
            message = std::move(*got);
        } else {
            return fail(connection_.error());
        }
        if (message.kind == server_message::type::finished) {
            return true;
        }
        if (message.kind != server_message::type::output) {
            return fail("unexpected message during a batch run");
        }
        sink(message.data);
    }
}

bool kelvo_session::run(std::string_view script, const output_sink& sink) {
    return start_run(script) && wait_finished(sink);
}

kelvo_session::fetch kelvo_session::get_file(const std::string& name, std::string& content) {
    server_message message;
    if (!request(get_file_request, name) || !reply(message)) {
        return fetch::failed;
    }
    if (message.kind == server_message::type::ack) {
        return fetch::not_available;
    }
    if (message.kind != server_message::type::file_content) {
        fail("unexpected reply to GetFile");
        return fetch::failed;
    }
    content = std::move(message.data);
    return fetch::content;
}

bool kelvo_session::ping() {
    return request(ping_request, {}) && expect(server_message::type::pong, "Ping");
}

bool kelvo_session::clean_up() {
    if (!request(clean_up_request, {})) {
        return false;
    }
    return connection_.wait_closed(timeout_ms_) || fail("the server kept the connection open");
}

bool kelvo_session::close() {
    if (!request(close_request, {})) {
        return false;
    }
    return connection_.wait_closed(timeout_ms_) || fail("the server kept the connection open");
}

}  // namespace kelvo_client
