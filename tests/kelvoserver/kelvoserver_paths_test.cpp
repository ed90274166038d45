// Names of uploads and downloads stay beneath the working directory, also through the
// symbolic links a run can leave there.
#include "kelvo_session.h"
#include "server_under_test.h"
#include "support/file_text.h"
#include "test_client.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace kelvo_client;

namespace fs = std::filesystem;

namespace {

// Lets a run plant symbolic links in the working directory, then has the client download and
// upload through them. The fixture starts a server with its log on, puts a directory with one file
// beside the server's other directories and makes a working directory for the session. Each link
// case must leave that outside directory as it was and log a refusal, while the client gets the
// usual replies. A last test shows that a link whose target lies inside still works in both
// directions.
struct link_case {
    const char* name;
    // The run's script, with OUT replaced by a directory outside the working directory
    // that holds "secret.txt".
    std::string plant;
    // The name the client then uses.
    std::string path;
};

void PrintTo(const link_case& c, std::ostream* os) {
    *os << c.name;
}

std::string with_outside(std::string text, const std::string& outside) {
    for (std::size_t at = 0; (at = text.find("OUT", at)) != std::string::npos;) {
        text.replace(at, 3, outside);
        // Goes on behind the inserted path, so an "OUT" within that path is not replaced again:
        // for "link OUT d" and "/t/OUT" the search resumes at 5 + 6 = 11, not at 5, where it would
        // loop for ever.
        at += outside.size();
    }
    return text;
}

class KelvoserverPaths : public served_connection {
  protected:
    // logging() runs before the base class exists, so it has to stay static and use no member.
    KelvoserverPaths() : served_connection(logging()) {}

    static server_under_test::options logging() {
        server_under_test::options opts;
        opts.args = {"--log", "127.0.0.1", "4"};
        return opts;
    }

    void SetUp() override {
        served_connection::SetUp();
        // A fatal assertion in the base SetUp() returns from that function and not from this one;
        // without this check the session would be used although it may not be there.
        if (HasFatalFailure()) {
            return;
        }
        // Lies under the server's root, where the case with "../../outside" expects it, seen from
        // a working directory.
        outside = server.root_path() + "/outside";
        fs::create_directories(outside);
        test_support::write_file(outside + "/secret.txt", "secret\n");
        ASSERT_TRUE(session->make_work_dir()) << session->error();
    }

    std::string outside;
};

// Adds the parameter in a class of its own, so that tests on KelvoserverPaths need none.
class KelvoserverLinks : public KelvoserverPaths, public testing::WithParamInterface<link_case> {};

TEST_P(KelvoserverLinks, OutOfTheWorkingDirectoryAreNotFollowed) {
    const std::string out = run(with_outside(GetParam().plant, outside));
    // Makes sure that the link exists; without it the download would be refused just because the
    // name is missing.
    ASSERT_NE(out.find("linked"), std::string::npos) << out;
    std::string content;
    EXPECT_EQ(session->get_file(GetParam().path, content), kelvo_session::fetch::not_available)
        << "fetched: " << content;
    // The upload is acknowledged as usual, its data dropped.
    EXPECT_TRUE(session->upload(GetParam().path, "overwritten\n")) << session->error();
    EXPECT_TRUE(session->ping()) << session->error();
    EXPECT_EQ(test_support::read_file(outside + "/secret.txt").value_or("?"), "secret\n");
    // The listing catches a file newly created through a link, as "d/new.txt" would be, which the
    // check of secret.txt cannot see.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(outside)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"secret.txt"});
    EXPECT_TRUE(eventually(
        [&] {
            return server.error_output().find(": " + GetParam().path +
                                              " refused (a link leads outside the working "
                                              "directory)") != std::string::npos;
        },
        10000))
        << server.error_output();
}

// The link is the last part of the name in some cases and a directory on the way in others.
// "d/new.txt" names nothing that exists outside, so it tests whether an upload could create it
// there.
INSTANTIATE_TEST_SUITE_P(
    Planted, KelvoserverLinks,
    testing::Values(link_case{"ToAFileOutside", "link OUT/secret.txt l\n", "l"},
                    link_case{"ToADirectoryOutside", "link OUT d\n", "d/secret.txt"},
                    link_case{"AChainOfLinks", "link OUT/secret.txt a\nlink a b\n", "b"},
                    link_case{"RelativeAndLeadingOut", "link ../../outside/secret.txt r\n", "r"},
                    link_case{"ThroughALinkedDirectoryToAnew", "link OUT d\n", "d/new.txt"}),
    [](const testing::TestParamInfo<link_case>& info) { return std::string(info.param.name); });

TEST_F(KelvoserverPaths, ALinkInsideIsFollowed) {
    ASSERT_TRUE(session->upload("inside.txt", "inside\n")) << session->error();
    const std::string out = run("link inside.txt i\n");
    ASSERT_NE(out.find("linked i"), std::string::npos) << out;
    std::string content;
    ASSERT_EQ(session->get_file("i", content), kelvo_session::fetch::content);
    EXPECT_EQ(content, "inside\n");
    // The upload writes through the link: the run then finds the new text under the target's name,
    // inside.txt.
    ASSERT_TRUE(session->upload("i", "changed\n")) << session->error();
    EXPECT_EQ(run("cat inside.txt\n"), "changed\n");
}

}  // namespace
