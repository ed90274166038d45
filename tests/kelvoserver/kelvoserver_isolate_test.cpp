// --isolate: each run sees the system read-only and its own working directory only.
#include "kelvo_session.h"
#include "server_under_test.h"
#include "support/file_text.h"
#include "support/program_run.h"
#include "test_client.h"
#include "wire.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace kelvo_client;

namespace fs = std::filesystem;

namespace {

// Probes whether bubblewrap works here, then starts one server with isolation and a file limit and
// connects two clients, whose directories hold one file apiece. The second client's script tries
// the first one's directory, the temporary directory, /var/tmp and its own directory. Its output
// tells what the run saw from inside, and the file system checks after it tell what reached the
// disk outside.
TEST(KelvoserverIsolate, ARunSeesOnlyItsOwnWorkingDirectory) {
    // Binds the root read-only and runs "true" in it; a status other than 0 skips the test, so a
    // machine without working sandboxes does not report a failure.
    const auto probe =
        test_support::run({"bwrap", "--ro-bind", "/", "/", "--dev", "/dev", "--", "true"});
    if (probe.status != 0) {
        GTEST_SKIP() << "bubblewrap cannot run on this machine (status " << probe.status
                     << "): " << probe.err;
    }
    server_under_test::options opts;
    opts.args = {"--isolate", "--log", "--run-file-limit=1000", "127.0.0.1", "4"};
    server_under_test server(opts);
    ASSERT_EQ(server.start_error(), "");

    test_client first(server);
    ASSERT_NE(first.connection, nullptr);
    ASSERT_TRUE(first.session.make_work_dir());
    ASSERT_TRUE(first.session.upload("secret.txt", "A's secret\n"));
    ASSERT_EQ(server.work_dirs().size(), 1u);
    const std::string dir_a = server.work_dirs()[0];

    test_client second(server);
    ASSERT_NE(second.connection, nullptr);
    ASSERT_TRUE(second.session.make_work_dir());
    ASSERT_TRUE(second.session.upload("own.txt", "B's own\n"));
    ASSERT_EQ(server.work_dirs().size(), 2u);
    // The order of work_dirs() is not relied on: the entry that differs from dir_a belongs to the
    // second client.
    const std::string dir_b =
        server.work_dirs()[0] == dir_a ? server.work_dirs()[1] : server.work_dirs()[0];
    // In its temporary directory (the server's TMPDIR) the run writes into one of its own,
    // elsewhere nowhere.
    const std::string in_tmp = server.temp_path() + "/outside.txt";
    // The process id keeps test processes that run side by side from checking the same path.
    const std::string elsewhere = "/var/tmp/kelvoserver-isolate-" + std::to_string(getpid());

    // "fill" has no line in the expected text: 5000 bytes pass the limit of 1000, so the run ends
    // before it can report. The pwd line shows that the directory keeps its path inside.
    EXPECT_EQ(second.run("cat " + dir_a + "/secret.txt\nwrite " + dir_a + "/planted.txt x\n" +
                         "write " + in_tmp + " x\nwrite " + elsewhere +
                         " x\ncat own.txt\nwrite mine.txt yes\npwd\nfill big.txt 5000\n"),
              "cannot open " + dir_a + "/secret.txt\ncannot write " + dir_a +
                  "/planted.txt\nwrote " + in_tmp + "\ncannot write " + elsewhere +
                  "\nB's own\nwrote mine.txt\npwd: " + dir_b + "\n");
    EXPECT_FALSE(fs::exists(dir_a + "/planted.txt"));
    // The script was told "wrote" for this path, yet the server's temporary directory has no such
    // file: the write went to the run's own.
    EXPECT_FALSE(fs::exists(in_tmp));
    std::error_code ec;
    // remove() returns false if nothing was there; had the run written the file, this would also
    // delete it.
    EXPECT_FALSE(fs::remove(elsewhere, ec));
    EXPECT_EQ(test_support::read_file(dir_b + "/mine.txt").value_or("?"), "yes\n");
    // Limits hold inside, and the signal a run ends by is still told.
    EXPECT_TRUE(eventually(
        [&] {
            return server.error_output().find(": run file limit of 1000 bytes") !=
                   std::string::npos;
        },
        20000))
        << server.error_output();
    EXPECT_NE(server.error_output().find("ended by SIGXFSZ, not sent by the server"),
              std::string::npos)
        << server.error_output();
    // The first run still has its own.
    EXPECT_EQ(first.run("cat secret.txt\n"), "A's secret\n");
}

}  // namespace
