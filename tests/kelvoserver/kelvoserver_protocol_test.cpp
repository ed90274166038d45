// The client protocol over loopback against the built server and the stand-in tool:
// working directories, uploads, downloads, refusals, ignored bytes and clean-up.
#include "kelvo_session.h"
#include "server_under_test.h"
#include "support/file_text.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace kelvo_client;

namespace fs = std::filesystem;
using type = server_message::type;

namespace {

class KelvoserverProtocol : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(server.start_error(), "");
        connection = server.connect();
        ASSERT_NE(connection, nullptr);
        session = std::make_unique<kelvo_session>(*connection, wire::reply_timeout_ms);
    }

    std::string run_output(const std::string& script) {
        std::string out;
        EXPECT_TRUE(session->run(script, [&](std::string_view chunk) { out.append(chunk); }))
            << session->error();
        return out;
    }

    std::string fetch(const std::string& name) {
        std::string content;
        const auto got = session->get_file(name, content);
        EXPECT_NE(got, kelvo_session::fetch::failed) << session->error();
        return got == kelvo_session::fetch::content ? content : "<not available>";
    }

    server_under_test server;
    std::unique_ptr<kelvo_connection> connection;
    std::unique_ptr<kelvo_session> session;
};

std::string random_text(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text(size, '\0');
    for (auto& c : text) {
        do {
            c = static_cast<char>(byte(generator));
        } while (c == '\r');  // downloads are read in text mode, which drops carriage returns
    }
    return text;
}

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

TEST_F(KelvoserverProtocol, UnknownAndServerMessageBytesGetNoReply) {
    for (const char byte :
         {'\x00', '\x02', '\x08', '\x09', '\x0b', '\x0e', '\x0f', '\x11', '\x4f', '\xff'}) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(byte)));
        ASSERT_TRUE(wire::request(*connection, byte, "payload"));
        wire::let_server_read();
        ASSERT_TRUE(wire::pong_first(*connection)) << connection->error();
    }
    EXPECT_TRUE(server.work_dirs().empty());
}

TEST_F(KelvoserverProtocol, RequestsInOneSegmentAreOneRequest) {
    ASSERT_TRUE(connection->send(std::string("\x10\x01", 2)));
    ASSERT_TRUE(wire::next_is(*connection, type::pong));
    ASSERT_TRUE(wire::request(*connection, '\x10'));
    ASSERT_TRUE(wire::next_is(*connection, type::pong)) << "the MakeWorkDir byte was payload";
    EXPECT_TRUE(server.work_dirs().empty());
}

TEST_F(KelvoserverProtocol, MakeWorkDirTwiceGivesANewDirectory) {
    ASSERT_TRUE(session->make_work_dir());
    ASSERT_TRUE(session->upload("first.txt", "one\n"));
    ASSERT_TRUE(session->make_work_dir());
    EXPECT_EQ(server.work_dirs().size(), 2u);
    EXPECT_EQ(fetch("first.txt"), "<not available>");
}

TEST_F(KelvoserverProtocol, NamesOutsideTheWorkingDirectoryAreRefused) {
    ASSERT_TRUE(session->make_work_dir());
    const std::string outside = server.temp_path() + "/secret.txt";
    test_support::write_file(outside, "secret\n");
    const std::vector<std::string> names{
        outside, "../secret.txt", "sub/../../secret.txt", "./../secret.txt",
        "../" + fs::path(server.work_dirs()[0]).filename().string() + "/../secret.txt"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fetch(name), "<not available>");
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
    EXPECT_FALSE(fs::exists(server.cwd_path() + "/lost.txt"));
    ASSERT_TRUE(session->ping()) << session->error();
}

TEST_F(KelvoserverProtocol, FileSizeWithoutAPositiveCountExpectsNoData) {
    ASSERT_TRUE(session->make_work_dir());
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
        EXPECT_EQ(content.data, "");
    }
}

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
    EXPECT_EQ(fetch("a.txt"), "abc");
    ASSERT_TRUE(wire::request(*connection, '\x05'));
    ASSERT_TRUE(wire::next_is(*connection, type::ack));
    EXPECT_EQ(fetch("b.txt"), "def");
}

TEST_F(KelvoserverProtocol, OpenFileThenDataWithoutSizeIsARequest) {
    ASSERT_TRUE(session->make_work_dir());
    ASSERT_TRUE(wire::request(*connection, '\x03', "nosize.txt"));
    ASSERT_TRUE(wire::next_is(*connection, type::ack));
    ASSERT_TRUE(wire::request(*connection, '\x10'));
    ASSERT_TRUE(wire::next_is(*connection, type::pong));
}

TEST_F(KelvoserverProtocol, DownloadsAreReadAsText) {
    ASSERT_TRUE(session->make_work_dir());
    ASSERT_TRUE(session->upload("lines.txt", "a\r\nb\r\n"));
    EXPECT_EQ(test_support::read_file(server.work_dirs()[0] + "/lines.txt"), "a\r\nb\r\n");
    EXPECT_EQ(fetch("lines.txt"), "a\nb\n");
    fs::create_directory(server.work_dirs()[0] + "/sub");
    EXPECT_EQ(fetch("sub"), "<not available>");
    EXPECT_EQ(fetch("missing.txt"), "<not available>");
}

TEST_F(KelvoserverProtocol, CleanUpKeepsSubdirectoriesAndHiddenFiles) {
    ASSERT_TRUE(session->make_work_dir());
    const std::string dir = server.work_dirs()[0];
    ASSERT_TRUE(session->upload("plain.txt", "plain\n"));
    ASSERT_TRUE(session->upload(".hidden", "hidden\n"));
    fs::create_directory(dir + "/sub");
    ASSERT_TRUE(session->clean_up()) << session->error();
    EXPECT_TRUE(fs::exists(dir + "/.hidden"));
    EXPECT_TRUE(fs::exists(dir + "/sub"));
    EXPECT_FALSE(fs::exists(dir + "/plain.txt"));
}

TEST_F(KelvoserverProtocol, CleanUpWithoutWorkingDirectoryOnlyCloses) {
    ASSERT_TRUE(session->clean_up()) << session->error();
    EXPECT_TRUE(server.work_dirs().empty());
    EXPECT_TRUE(server.process().running());
}

TEST_F(KelvoserverProtocol, CloseKeepsTheWorkingDirectory) {
    ASSERT_TRUE(session->make_work_dir());
    ASSERT_TRUE(session->upload("kept.txt", "kept\n"));
    ASSERT_TRUE(session->close()) << session->error();
    ASSERT_EQ(server.work_dirs().size(), 1u);
    EXPECT_EQ(test_support::read_file(server.work_dirs()[0] + "/kept.txt"), "kept\n");
}

}  // namespace
