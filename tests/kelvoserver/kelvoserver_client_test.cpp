// The command-line client against the built server: the first batch run a user makes.
#include "fixed_port_lock.h"
#include "server_under_test.h"
#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Gives each test its own server and files. The server starts while the fixture is constructed,
// which cannot report a failure through an assertion; SetUp therefore checks start_error() first,
// and a fatal failure there keeps the test body from running.
class KelvoserverClient : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(server.start_error(), "");
        // The sizes expected in the client's messages come from these texts: 14 + 4 = 18 bytes for
        // the model, and 11 for "all proved" with its newline in the report.
        test_support::write_file(dir.file("model.mch"), "MACHINE model\nEND\n");
        test_support::write_file(dir.file("script.txt"),
                                 "echo proving\ncat model.mch\nwrite report.txt all proved\n");
        fs::create_directory(dir.file("results"));
    }

    // Puts the client's path before the arguments and gives it an empty standard input; the test
    // that feeds a script through "-" calls run() itself.
    test_support::run_result client(const std::vector<std::string>& args) {
        std::vector<std::string> all{test_support::program("kelvo_client")};
        all.insert(all.end(), args.begin(), args.end());
        return test_support::run(all, {"", dir.path(), {}});
    }

    server_under_test server;
    test_support::temp_dir dir;
};

TEST_F(KelvoserverClient, RunsAScriptAndFetchesItsResult) {
    const auto r = client({"-u", dir.file("model.mch"), "-g", "report.txt", "-o",
                           dir.file("results"), dir.file("script.txt")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "proving\nMACHINE model\nEND\nwrote report.txt\n");
    EXPECT_EQ(test_support::read_file(dir.file("results/report.txt")), "all proved\n");
    EXPECT_EQ(r.err,
              "kelvo_client: uploaded model.mch (18 bytes)\n"
              "kelvo_client: batch run finished\n"
              "kelvo_client: fetched report.txt into " +
                  dir.file("results") + "/report.txt (11 bytes)\n");
    // Looked at after the client has exited, so its working directory on the server must be gone
    // by then.
    EXPECT_TRUE(server.work_dirs().empty()) << "the client cleans up";
}

TEST_F(KelvoserverClient, ReadsTheScriptFromStandardInput) {
    std::vector<std::string> all{test_support::program("kelvo_client"), "-"};
    const auto r = test_support::run(all, {"echo from stdin\n", dir.path(), {}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "from stdin\n");
}

TEST_F(KelvoserverClient, AResultThatIsNotThereFailsTheRun) {
    const auto r = client({"-g", "missing.txt", "-o", dir.file("results"), dir.file("script.txt")});
    EXPECT_EQ(r.status, 1);
    // Searched for and not compared whole, because the client also reports other steps of the run
    // on standard error.
    EXPECT_NE(r.err.find("kelvo_client: missing.txt is not available on the server\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(server.work_dirs().empty()) << "the client still cleans up";
}

TEST_F(KelvoserverClient, PingOnly) {
    const auto r = client({"-P"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(KelvoserverClient, WrongCallsPrintTheUsage) {
    // In turn: no script, two scripts, -P together with a script, the option -x, and port 0.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"a", "b"}, {"-P", "script"}, {"-x", "script"}, {"-p", "0", "script"}}) {
        const auto r = client(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Usage: kelvo_client"), std::string::npos) << r.err;
    }
    // A script that cannot be read is no wrong call: the exact comparison shows that the usage
    // text stays away.
    const auto missing = client({dir.file("no-such-script")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "kelvo_client: cannot read " + dir.file("no-such-script") + "\n");
}

// Does not use the fixture, which would start a server. Holding the port lock keeps the server of
// another test run from listening on 58612 and answering the client.
TEST(KelvoserverClientAlone, WithoutAServerItCannotConnect) {
    ASSERT_EQ(fixed_port_lock::hold(), "");
    test_support::temp_dir dir;
    test_support::write_file(dir.file("script.txt"), "echo x\n");
    const auto r = test_support::run(
        {test_support::program("kelvo_client"), "-p", "58612", dir.file("script.txt")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("kelvo_client: cannot connect: ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
}

}  // namespace
