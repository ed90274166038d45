// The client protocol over loopback against the built server and the stand-in tool:
// working directories, uploads, downloads, refusals, ignored bytes and clean-up.
#include "kelvo_session.h"
#include "server_under_test.h"
#include "support/file_text.h"
#include "test_client.h"
#include "wire.h"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace kelvo_client;

namespace fs = std::filesystem;
using type = server_message::type;

namespace {

using KelvoserverProtocol = served_connection;

// Drives the protocol byte by byte where its edges matter and through the session where they do
// not. A request is a type byte followed by its payload; several tests wait until the server has
// read one before sending the next, since bytes that arrive together count as one request. An
// upload goes through open, size, data and close, with an acknowledgement awaited after each step.
// Tests that expect silence send a Ping and look at what comes first. The state of the disk is
// checked directly, beside what the client is told.
std::string random_text(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    // Draws int and converts, because the standard does not allow char as the type of this
    // distribution.
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text(size, '\0');
    for (auto& c : text) {
        do {
            c = static_cast<char>(byte(generator));
        } while (c == '\r');  // downloads are read in text mode, which drops carriage returns
    }
    return text;
}

// One session goes through the whole life of a directory: upload, a run that reads and writes in
// it, downloads and clean-up.
TEST_F(KelvoserverProtocol, TypicalExchangeWithALargeUpload) {
    const std::string model = random_text(1 << 20, 7);
    ASSERT_TRUE(session->make_work_dir());
    ASSERT_EQ(server.work_dirs().size(), 1u);
    // Small pieces make the upload arrive in many segments.
    ASSERT_TRUE(session->upload("model.bin", model, 1000)) << session->error();
    EXPECT_EQ(test_support::read_file(server.work_dirs()[0] + "/model.bin"), model);

    int chunks = 0;
    std::string out;
    ASSERT_TRUE(session->run("echo start\ncat model.bin\nbytes 300000\nwrite result.txt proved\n",
                             [&](std::string_view chunk) {
                                 out.append(chunk);
                                 ++chunks;
                             }))
        << session->error();
    // The parts add up to 6 + 1048576 + 300000 + 17 = 1348599 bytes. Comparing inside EXPECT_TRUE
    // keeps that much binary text out of a failure message.
    EXPECT_TRUE(out == "start\n" + model + wire::pattern(300000) + "wrote result.txt\n")
        << "output of " << out.size() << " bytes differs";
    EXPECT_GT(chunks, 1) << "1.3 MB cannot pass a pipe in one piece";

    EXPECT_EQ(fetch("result.txt"), "proved\n");
    EXPECT_TRUE(fetch("model.bin") == model);
    ASSERT_TRUE(session->clean_up()) << session->error();
    EXPECT_TRUE(server.work_dirs().empty());
}

TEST_F(KelvoserverProtocol, PingAnswersPong) {
    ASSERT_TRUE(session->ping()) << session->error();
    ASSERT_TRUE(session->ping()) << session->error();
}

// The payload must not matter either. Waiting until the server has read the bytes keeps the
// following Ping from being taken as more payload, and the Pong must be the first thing to arrive,
// which shows that nothing was sent for the byte before it.
TEST_F(KelvoserverProtocol, UnknownAndServerMessageBytesGetNoReply) {
    for (const char byte :
         {'\x00', '\x02', '\x08', '\x09', '\x0b', '\x0e', '\x0f', '\x11', '\x4f', '\xff'}) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(byte)));
        ASSERT_TRUE(wire::request(*connection, byte, "payload"));
        ASSERT_TRUE(wire::server_has_read(*connection));
        ASSERT_TRUE(wire::pong_first(*connection)) << connection->error();
    }
    EXPECT_TRUE(server.work_dirs().empty());
}

// The first byte, a Ping, is answered, and the second, MakeWorkDir, is its payload. Were it a
// request as well, its reply would arrive ahead of the second Pong.
TEST_F(KelvoserverProtocol, RequestsInOneSegmentAreOneRequest) {
    ASSERT_TRUE(connection->send(std::string("\x10\x01", 2)));
    ASSERT_TRUE(wire::next_is(*connection, type::pong));
    ASSERT_TRUE(wire::request(*connection, '\x10'));
    ASSERT_TRUE(wire::next_is(*connection, type::pong)) << "the MakeWorkDir byte was payload";
    EXPECT_TRUE(server.work_dirs().empty());
}

TEST_F(KelvoserverProtocol, MakeWorkDirTwiceGivesANewDirectoryAndRemovesTheFirst) {
    ASSERT_TRUE(session->make_work_dir());
    ASSERT_TRUE(session->upload("first.txt", "one\n"));
    const auto first = server.work_dirs();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(session->make_work_dir());
    // Nobody can reach the first one any more.
    const auto second = server.work_dirs();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0], first[0]);
    // The new directory starts empty; files of the first are not carried over.
    EXPECT_EQ(fetch("first.txt"), "<not available>");
}

TEST_F(KelvoserverProtocol, NamesOutsideTheWorkingDirectoryAreRefused) {
    ASSERT_TRUE(session->make_work_dir());
    const std::string outside = server.temp_path() + "/secret.txt";
    test_support::write_file(outside, "secret\n");
    // Taken by their text, the names all lead to the secret file: one as an absolute path, the
    // others by climbing, the last by leaving the directory, naming it again and leaving it once
    // more.
    const std::vector<std::string> names{
        outside, "../secret.txt", "sub/../../secret.txt", "./../secret.txt",
        "../" + fs::path(server.work_dirs()[0]).filename().string() + "/../secret.txt"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fetch(name), "<not available>");
        // A refused upload still succeeds for the client, so the refusal shows in the unchanged
        // file and not in the reply.
        ASSERT_TRUE(session->upload(name, "planted\n")) << session->error();
        EXPECT_EQ(test_support::read_file(outside), "secret\n");
    }
    const std::string escaped = "../planted.txt";
    ASSERT_TRUE(session->upload(escaped, "planted\n"));
    EXPECT_FALSE(fs::exists(server.temp_path() + "/planted.txt"));
    // ".." that stays inside is no escape.
    ASSERT_TRUE(session->upload("a/../inside.txt", "inside\n"));
    EXPECT_EQ(fetch("inside.txt"), "inside\n");
    EXPECT_EQ(fetch("a/../inside.txt"), "inside\n");
}

TEST_F(KelvoserverProtocol, WithoutWorkingDirectoryFilesAreRefused) {
    ASSERT_TRUE(session->upload("lost.txt", "data that is counted and dropped\n"))
        << session->error();
    EXPECT_EQ(fetch("lost.txt"), "<not available>");
    // With no working directory a relative name could end up in the server's current directory, so
    // that is where to look.
    EXPECT_FALSE(fs::exists(server.cwd_path() + "/lost.txt"));
    ASSERT_TRUE(session->ping()) << session->error();
}

TEST_F(KelvoserverProtocol, FileSizeWithoutAPositiveCountExpectsNoData) {
    ASSERT_TRUE(session->make_work_dir());
    // "12x" shows that a number with something behind it is not cut to 12. If it were, the server
    // would take the Ping below as the first of 12 data bytes and send no Pong.
    for (const std::string size : {"0", "-5", "abc", "", "12x"}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(wire::request(*connection, '\x03', "empty.txt"));
        ASSERT_TRUE(wire::next_is(*connection, type::ack));
        ASSERT_TRUE(wire::request(*connection, '\x04', size));
        ASSERT_TRUE(wire::next_is(*connection, type::ack));
        // Taken as a request, not as file data.
        ASSERT_TRUE(wire::request(*connection, '\x10'));
        ASSERT_TRUE(wire::next_is(*connection, type::pong));
        ASSERT_TRUE(wire::request(*connection, '\x05'));
        ASSERT_TRUE(wire::next_is(*connection, type::ack));
        server_message content;
        ASSERT_TRUE(wire::request(*connection, '\x0a', "empty.txt"));
        ASSERT_TRUE(wire::next_is(*connection, type::file_content, &content));
        // OpenFile alone has created the file, so the download gives empty content and not a
        // refusal.
        EXPECT_EQ(content.data, "");
    }
}

TEST_F(KelvoserverProtocol, SizesBeyond32BitsExpectData) {
    // A 32-bit parse took 10737418240 as 0, and the data as requests: bytes that begin with
    // RunKelvo ran as a script.
    const std::string data = "\x06write injected.txt oops\n";
    // 4294967297 is 2^32 + 1 and would shrink to 1 in 32 bits; 2147483648 is 2^31, one more than a
    // signed 32-bit number holds.
    for (const std::string size : {"10737418240", "4294967297", "2147483648"}) {
        SCOPED_TRACE(size);
        // The last connection's directory goes once the server has seen it gone.
        ASSERT_TRUE(eventually([&] { return server.work_dirs().empty(); }, 10000));
        // A connection per size, because the server goes on waiting for gigabytes of data on it
        // and answers no further request.
        auto c = server.connect();
        ASSERT_NE(c, nullptr);
        kelvo_session s(*c, wire::reply_timeout_ms);
        ASSERT_TRUE(s.make_work_dir());
        const std::string dir = server.work_dirs().at(0);
        ASSERT_TRUE(wire::request(*c, '\x03', "big.bin"));
        ASSERT_TRUE(wire::next_is(*c, type::ack));
        ASSERT_TRUE(wire::request(*c, '\x04', size));
        ASSERT_TRUE(wire::next_is(*c, type::ack));
        ASSERT_TRUE(c->send(data));
        ASSERT_TRUE(wire::server_has_read(*c));
        // Still data, even a Ping.
        ASSERT_TRUE(wire::request(*c, '\x10'));
        // One second without a message is the expected result: a Pong would mean that the byte was
        // read as a request, an acknowledgement that the count was reached.
        EXPECT_FALSE(c->next(1000));
        EXPECT_FALSE(fs::exists(dir + "/injected.txt"));
    }
}

// The count tells when the data is complete, not where to cut it: 5 are announced, 10 arrive in
// one send, one acknowledgement follows and all 10 are in the file.
TEST_F(KelvoserverProtocol, ALastChunkBeyondTheCountIsWrittenWhole) {
    ASSERT_TRUE(session->make_work_dir());
    ASSERT_TRUE(wire::request(*connection, '\x03', "over.txt"));
    ASSERT_TRUE(wire::next_is(*connection, type::ack));
    ASSERT_TRUE(wire::request(*connection, '\x04', "5"));
    ASSERT_TRUE(wire::next_is(*connection, type::ack));
    ASSERT_TRUE(connection->send("0123456789"));
    ASSERT_TRUE(wire::next_is(*connection, type::ack));
    ASSERT_TRUE(wire::request(*connection, '\x05'));
    ASSERT_TRUE(wire::next_is(*connection, type::ack));
    EXPECT_EQ(fetch("over.txt"), "0123456789");
}

// Sends no CloseFile between the two files, so the second OpenFile has to finish the first.
TEST_F(KelvoserverProtocol, ASecondOpenFileClosesTheFirst) {
    ASSERT_TRUE(session->make_work_dir());
    for (const auto& [name, data] : {std::pair{"a.txt", "abc"}, std::pair{"b.txt", "def"}}) {
        ASSERT_TRUE(wire::request(*connection, '\x03', name));
        ASSERT_TRUE(wire::next_is(*connection, type::ack));
        ASSERT_TRUE(wire::request(*connection, '\x04', "3"));
        ASSERT_TRUE(wire::next_is(*connection, type::ack));
        ASSERT_TRUE(connection->send(data));
        ASSERT_TRUE(wire::next_is(*connection, type::ack));
    }
    // Fetched while b.txt is still open; the full "abc" shows that a.txt was written out by then.
    EXPECT_EQ(fetch("a.txt"), "abc");
    ASSERT_TRUE(wire::request(*connection, '\x05'));
    ASSERT_TRUE(wire::next_is(*connection, type::ack));
    EXPECT_EQ(fetch("b.txt"), "def");
}

// The server expects data after a FileSize, not after OpenFile, so this byte is answered as a Ping
// and does not land in the file.
TEST_F(KelvoserverProtocol, OpenFileThenDataWithoutSizeIsARequest) {
    ASSERT_TRUE(session->make_work_dir());
    ASSERT_TRUE(wire::request(*connection, '\x03', "nosize.txt"));
    ASSERT_TRUE(wire::next_is(*connection, type::ack));
    ASSERT_TRUE(wire::request(*connection, '\x10'));
    ASSERT_TRUE(wire::next_is(*connection, type::pong));
}

// Carriage returns are kept on disk and dropped on the way out: 6 bytes are stored, 4 are fetched.
TEST_F(KelvoserverProtocol, DownloadsAreReadAsText) {
    ASSERT_TRUE(session->make_work_dir());
    ASSERT_TRUE(session->upload("lines.txt", "a\r\nb\r\n"));
    EXPECT_EQ(test_support::read_file(server.work_dirs()[0] + "/lines.txt"), "a\r\nb\r\n");
    EXPECT_EQ(fetch("lines.txt"), "a\nb\n");
    // A directory is refused just like a missing file; it is made on disk, as the test has no
    // request for that.
    fs::create_directory(server.work_dirs()[0] + "/sub");
    EXPECT_EQ(fetch("sub"), "<not available>");
    EXPECT_EQ(fetch("missing.txt"), "<not available>");
}

// Large files go out in pieces as the client takes them: the bytes on the wire are the same,
// carriage returns across the pieces' edges included, and a run's output waits until the
// file's last byte has gone.
TEST_F(KelvoserverProtocol, LargeDownloadsGoOutWholeBetweenTheRunsMessages) {
    ASSERT_TRUE(session->make_work_dir());
    std::string text;
    std::string expected;
    // Builds the file and its expected download side by side. Every third line ends in two
    // carriage returns, and as the lines grow in length these fall at shifting offsets, so a piece
    // may end before, between or after them. The size passes 5 MiB by at least 7 bytes.
    for (int i = 0; text.size() < (5u << 20) + 7; ++i) {
        const std::string line = "line " + std::to_string(i) + (i % 3 == 0 ? "\r\r\n" : "\n");
        text += line;
        for (char c : line) {
            if (c != '\r') {
                expected += c;
            }
        }
    }
    test_support::write_file(server.work_dirs()[0] + "/big.txt", text);
    EXPECT_TRUE(fetch("big.txt") == expected) << "the download differs";

    // 30 MiB of output keep the run busy while the download is asked for.
    const std::size_t output = 30u << 20;
    ASSERT_TRUE(session->start_run("bytes " + std::to_string(output) + "\n"));
    server_message first;
    // The first output message proves that the run is under way before the request goes out.
    ASSERT_TRUE(wire::next_is(*connection, type::output, &first));
    std::string out = first.data;
    ASSERT_TRUE(wire::request(*connection, '\x0a', "big.txt"));
    bool fetched = false;
    // Takes messages until the run has finished. The file must come as one message, at most once,
    // and anything else must be output, which is collected in order; a piece of output within the
    // file would spoil one of the two comparisons.
    for (;;) {
        auto message = connection->next(wire::reply_timeout_ms);
        ASSERT_TRUE(message) << connection->error();
        if (message->kind == type::finished) {
            break;
        }
        if (message->kind == type::file_content) {
            EXPECT_FALSE(fetched);
            EXPECT_TRUE(message->data == expected) << "the download differs";
            fetched = true;
        } else {
            ASSERT_EQ(message->kind, type::output);
            out += message->data;
        }
    }
    // The loop ended at the finished message, so this also demands that the download came before
    // it.
    EXPECT_TRUE(fetched);
    EXPECT_TRUE(out == wire::pattern(output)) << "output of " << out.size() << " bytes differs";
    ASSERT_TRUE(session->ping());
}

TEST_F(KelvoserverProtocol, CleanUpAlsoRemovesSubdirectoriesAndHiddenFiles) {
    ASSERT_TRUE(session->make_work_dir());
    const std::string dir = server.work_dirs()[0];
    ASSERT_TRUE(session->upload("plain.txt", "plain\n"));
    ASSERT_TRUE(session->upload(".hidden", "hidden\n"));
    // Made on disk instead of by uploads, so the clean-up has to find them by looking and not from
    // a list of what the client sent.
    fs::create_directories(dir + "/sub/deeper");
    test_support::write_file(dir + "/sub/deeper/.x", "x\n");
    ASSERT_TRUE(session->clean_up()) << session->error();
    EXPECT_TRUE(eventually([&] { return !fs::exists(dir); }, 10000));
}

// Ends one connection without touching the server, which must go on running.
TEST_F(KelvoserverProtocol, CleanUpWithoutWorkingDirectoryOnlyCloses) {
    ASSERT_TRUE(session->clean_up()) << session->error();
    EXPECT_TRUE(server.work_dirs().empty());
    EXPECT_TRUE(server.process().running());
}

// Once its connection has gone, a working directory cannot be reached (WorkDirMade carries
// no name): Close, a client that just goes, or one that resets the connection.
TEST_F(KelvoserverProtocol, AConnectionGoneTakesItsWorkingDirectoryAlong) {
    const std::string outside = server.root_path() + "/outside";
    fs::create_directories(outside + "/dir");
    test_support::write_file(outside + "/dir/keep.txt", "keep\n");
    test_support::write_file(outside + "/file.txt", "keep\n");
    for (const std::string end : {"close", "drop", "reset"}) {
        SCOPED_TRACE(end);
        auto c = server.connect();
        ASSERT_NE(c, nullptr);
        kelvo_session s(*c, wire::reply_timeout_ms);
        ASSERT_TRUE(s.make_work_dir());
        ASSERT_TRUE(s.upload("kept.txt", "kept\n"));
        // The fixture's own connection has made no directory, so the one entry belongs to this
        // round's connection.
        const std::string dir = server.work_dirs().at(0);
        // Links are removed, never followed.
        fs::create_directory_symlink(outside + "/dir", dir + "/dir-link");
        fs::create_symlink(outside + "/file.txt", dir + "/file-link");
        fs::create_directories(dir + "/sub");
        // This link leads to the parent of both kept files, from one level down, so a removal that
        // went through it would take them along.
        fs::create_directory_symlink(outside, dir + "/sub/up");
        if (end == "close") {
            ASSERT_TRUE(s.close()) << s.error();
        } else if (end == "reset") {
            // Lingering switched on with a time of 0 makes close() reset the connection instead of
            // ending it in the normal way.
            const linger abort_at_once{1, 0};
            setsockopt(c->fd(), SOL_SOCKET, SO_LINGER, &abort_at_once, sizeof abort_at_once);
            c->close();
        } else {
            c->close();
        }
        // Also clears the way for the next round, which takes the first entry as its own.
        EXPECT_TRUE(eventually([&] { return server.work_dirs().empty(); }, 10000));
        // A deleted file gives an empty optional, which equals no text, so a loss fails here as
        // well as a change.
        EXPECT_EQ(test_support::read_file(outside + "/dir/keep.txt"), "keep\n");
        EXPECT_EQ(test_support::read_file(outside + "/file.txt"), "keep\n");
    }
}

}  // namespace
