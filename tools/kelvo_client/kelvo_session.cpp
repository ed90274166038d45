/*
 * Carries out the client's side of the exchange as a series of steps, each sending a request and
 * checking the kind of the reply. Requests go out through one helper and replies come in through
 * another, which sets run output and end-of-run messages aside in a queue. Waiting for the end of
 * a run empties that queue before it reads from the connection, so output keeps its order. The
 * session borrows the connection, and a failed step returns its failure value with the reason kept
 * in the session's error text.
 */
#include "kelvo_session.h"

#include "kelvowire/KelvoServerProtocols.h"

namespace kelvo_client {

namespace protocol = kelvoserver::KelvoServerProtocols;

kelvo_session::kelvo_session(kelvo_connection& connection, int timeout_ms)
    : connection_(connection), timeout_ms_(timeout_ms) {}

// Returns false in every case, so callers can record the reason and give up in one return
// statement.
bool kelvo_session::fail(const std::string& text) {
    error_ = text;
    return false;
}

bool kelvo_session::request(std::uint8_t kind, std::string_view payload) {
    // Kind and payload are joined to go out in one send; with TCP_NODELAY set, two sends could
    // travel as separate packets. No length or end mark is added.
    std::string bytes(1, static_cast<char>(kind));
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
            // An interrupt sent during a run may find output ahead of its acknowledgement. Keeping
            // those messages lets the caller check the acknowledgement now and still receive the
            // output later.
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
    return request(protocol::MakeWorkDir, {}) &&
           expect(server_message::type::work_dir_made, "MakeWorkDir");
}

// Every step waits for its acknowledgement before the next begins. The size is announced as
// decimal text, so 1500 bytes are sent as "1500". The piece size must be above zero, or the loop
// would not advance.
bool kelvo_session::upload(const std::string& name, std::string_view content, std::size_t piece) {
    if (!request(protocol::OpenFile, name) || !expect(server_message::type::ack, "OpenFile") ||
        !request(protocol::FileSize, std::to_string(content.size())) ||
        !expect(server_message::type::ack, "FileSize")) {
        return false;
    }
    // An empty file has no data step, so no acknowledgement is awaited for it; waiting for one
    // would stall until the timeout.
    if (!content.empty()) {
        // The pieces are sent back to back and acknowledged once as a whole. With 150000 bytes and
        // the default piece, they are 65536, 65536 and 18928, the last cut short by substr.
        for (std::size_t at = 0; at < content.size(); at += piece) {
            if (!connection_.send(content.substr(at, piece))) {
                return fail(connection_.error());
            }
        }
        if (!expect(server_message::type::ack, "the file data")) {
            return false;
        }
    }
    return request(protocol::CloseFile, {}) && expect(server_message::type::ack, "CloseFile");
}

// Does not wait for a reply: a run answers with output and an end message, which wait_finished
// collects. Interrupts can be sent in between.
bool kelvo_session::start_run(std::string_view script) {
    return request(protocol::RunKelvo, script);
}

bool kelvo_session::interrupt(std::string_view text) {
    return request(protocol::Interrupt, text) && expect(server_message::type::ack, "Interrupt");
}

bool kelvo_session::wait_finished(const output_sink& sink) {
    for (;;) {
        server_message message;
        // Queued messages are older than anything still on the connection, so they go first. The
        // queue may already hold the end message, in which case nothing more is read.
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

// The server answers with the content or, when it has no such file to give, with a plain
// acknowledgement. The caller's string is changed only when content arrives.
kelvo_session::fetch kelvo_session::get_file(const std::string& name, std::string& content) {
    server_message message;
    if (!request(protocol::GetFile, name) || !reply(message)) {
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
    return request(protocol::Ping, {}) && expect(server_message::type::pong, "Ping");
}

bool kelvo_session::clean_up() {
    if (!request(protocol::CleanUp, {})) {
        return false;
    }
    // There is no reply message to this request; the server closing the connection is the
    // confirmation. The session cannot be used for further requests afterwards.
    return connection_.wait_closed(timeout_ms_) || fail("the server kept the connection open");
}

bool kelvo_session::close() {
    if (!request(protocol::Close, {})) {
        return false;
    }
    return connection_.wait_closed(timeout_ms_) || fail("the server kept the connection open");
}

}  // namespace kelvo_client
