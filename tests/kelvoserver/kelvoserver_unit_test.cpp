// The server's classes on their own: command objects, the batch tool process with the
// stand-in tool, the registration message and the paths a connection derives.
#include "CommandInterrupt.h"
#include "DirectoryTree.h"
#include "KelvoInstance.h"
#include "KelvoServer.h"
#include "ServerKelvoProcess.h"
#include "WorkingDirectory.h"
#include "kelvo_connection.h"
#include "kelvo_session.h"
#include "kelvowire/KelvoServerProtocols.h"
#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace kelvo_client;
using namespace kelvoserver;

namespace {

QCoreApplication& application() {
    // QCoreApplication keeps referring to argc and argv after its constructor returns, so they are
    // static like the application itself.
    static int argc = 1;
    static char name[] = "kelvoserver_unit_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Processes events until `done` holds or `timeout_ms` has passed.
bool run_until(const std::function<bool()>& done, int timeout_ms = 20000) {
    application();
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The condition is asked once more at the deadline, because another thread may have made
        // it true since the loop's own check.
        if (timer.elapsed() > timeout_ms) {
            return done();
        }
        // Returns early when no events are pending; the 10 ms only bound one round, so that `done`
        // and the clock are looked at often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A batch run of the stand-in tool with everything it sends collected.
struct tool_run {
    explicit tool_run(
        const QString& program = QString::fromStdString(test_support::program("kelvo")))
        : process(program, QStringLiteral("/res/Provena")) {
        application();
        // Both lambdas capture `this`, so a tool_run has to stay at the address where it was
        // built.
        QObject::connect(&process, &ServerKelvoProcess::message,
                         [this](const QByteArray& chunk) { output += chunk.toStdString(); });
        // A count rather than a flag, so that tests can check that the end is signalled exactly
        // once.
        QObject::connect(&process, &KelvoProcess::finished, [this] { ++ends; });
    }
    bool wait_end() {
        return run_until([this] { return ends > 0; });
    }

    ServerKelvoProcess process;
    std::string output;
    int ends = 0;
};

// Restores an environment variable the stand-in tool reads.
class scoped_env {
  public:
    // Only the pointer to the name is kept, so the name must outlive the object; a string literal
    // does. A tool sees the value only if this is built before the tool is started.
    scoped_env(const char* name, const QByteArray& value) : name_(name) { qputenv(name, value); }
    // Removes the variable altogether, whatever value it had before the constructor ran.
    ~scoped_env() { qunsetenv(name_); }
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

  private:
    const char* name_;
};

// The calling thread without the capabilities that let root pass over file permissions
// (CI runs as root, the service as a user of its own), for as long as the object lives.
// Capabilities are per thread: only what this thread does is affected.
class without_file_overrides {
  public:
    // Clears three bits in the thread's effective set. For a user other than root there is nothing
    // to drop, and a failing system call leaves dropped_ false, which holds() then reports for
    // root.
    without_file_overrides() {
        if (geteuid() != 0) {
            return;
        }
        if (syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        // Version 3 of the interface splits 64 capabilities over two 32-bit words, hence the
        // arrays of two. The three capabilities are numbers 1, 2 and 3, so all lie in the first
        // word and the mask 0x0e is cleared there.
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            lowered[0].effective &= ~(1u << cap);
        }
        // The permitted set is passed back unchanged; that is what allows the destructor to raise
        // the effective bits again.
        dropped_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~without_file_overrides() {
        if (dropped_) {
            syscall(SYS_capset, &header_, saved_);
        }
    }
    without_file_overrides(const without_file_overrides&) = delete;
    without_file_overrides& operator=(const without_file_overrides&) = delete;

    // True when file permissions now hold for this thread.
    bool holds() const { return geteuid() != 0 || dropped_; }

  private:
    // A pid of 0 means the calling thread, so the object must be destroyed on the thread that
    // built it.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

// A server in this process, with the stand-in tool beside it and the working directories in
// a private temporary directory.
struct in_process_server {
    // The order of the members matters: env needs the path of temp, and TMPDIR has to be set
    // before the server is built. Destruction runs backwards, so the server goes while its
    // directory and the variable still exist.
    test_support::temp_dir temp;
    scoped_env env{"TMPDIR", QByteArray::fromStdString(temp.path())};
    // The section call drops the last path component: "/build/bin/kelvo" gives "/build/bin", the
    // directory the server is told to look in.
    KelvoServer server{QStringLiteral("127.0.0.1"), QStringLiteral("2"), QString(),
                       QString::fromStdString(test_support::program("kelvo")).section('/', 0, -2)};
};

TEST(KelvoserverCommand, KeepsItsText) {
    Command plain(QStringLiteral("prove\n"));
    CommandInterrupt stop(QStringLiteral("stop\n"));
    EXPECT_EQ(plain.getCommand(), QStringLiteral("prove\n"));
    EXPECT_EQ(stop.getCommand(), QStringLiteral("stop\n"));
}

TEST(KelvoserverProcess, RunsTheToolWithTheFixedArguments) {
    tool_run run;
    ASSERT_TRUE(run.process.start());
    // quit() follows at once, without waiting for output, so the expected text also shows that
    // quitting does not cut off input already handed over.
    run.process.sendAnswer(QStringLiteral("echo one\nargs\nstderr two\n"));
    run.process.quit();
    ASSERT_TRUE(run.wait_end());
    // The line the tool wrote to its error stream arrives in the same output, in its place after
    // the others. The -r argument carries the resource path given to the constructor.
    EXPECT_EQ(run.output, "one\narg: -x\narg: -r=/res/Provena\ntwo\n");
    // The state tells how the start went, not whether the tool is alive: it stays Running after
    // the end.
    EXPECT_EQ(run.process.state(), KelvoProcess::Running);
    EXPECT_EQ(run.ends, 1);
    run.process.exit();
}

struct start_line_case {
    const char* name;
    QByteArray line;
    bool accepted;
};

void PrintTo(const start_line_case& c, std::ostream* os) {
    *os << c.name;
}

class KelvoserverStartLine : public testing::TestWithParam<start_line_case> {};

TEST_P(KelvoserverStartLine, DecidesWhetherOutputIsForwarded) {
    scoped_env env("KELVO_STANDIN_START_LINE", GetParam().line);
    tool_run run;
    ASSERT_TRUE(run.process.start());
    run.process.sendAnswer(QStringLiteral("echo visible\n"));
    run.process.quit();
    ASSERT_TRUE(run.wait_end());
    // After a wrong start line nothing is forwarded, yet the run still ends, and ends once, so a
    // caller waiting for the end is not left hanging.
    EXPECT_EQ(run.output, GetParam().accepted ? "visible\n" : "");
    EXPECT_EQ(run.process.state(),
              GetParam().accepted ? KelvoProcess::Running : KelvoProcess::WrongStart);
    EXPECT_EQ(run.ends, 1);
}

// Blanks, tabs and a carriage return around the line are ignored; what is left must match exactly,
// including case and brackets.
INSTANTIATE_TEST_SUITE_P(Lines, KelvoserverStartLine,
                         testing::Values(start_line_case{"Exact", "<kelvo>", true},
                                         start_line_case{"BlanksAround", "  \t<kelvo>   ", true},
                                         start_line_case{"CarriageReturn", "<kelvo>\r", true},
                                         start_line_case{"Capitals", "<KELVO>", false},
                                         start_line_case{"MoreText", "<kelvo> ready", false},
                                         start_line_case{"WithoutBrackets", "kelvo", false}),
                         [](const testing::TestParamInfo<start_line_case>& info) {
                             return std::string(info.param.name);
                         });

// When the start line and later output arrive in one chunk, only the start line may be taken out
// and the rest must be passed on.
TEST(KelvoserverProcess, ForwardsOutputWrittenWithTheStartLineInOneWrite) {
    scoped_env env("KELVO_STANDIN_ONE_WRITE", "1");
    tool_run run;
    ASSERT_TRUE(run.process.start());
    run.process.sendAnswer(QStringLiteral("echo alpha\nbytes 40\necho omega\n"));
    run.process.quit();
    ASSERT_TRUE(run.wait_end());
    // The 40 bytes are 36 digits and letters, a line end and the first three characters again.
    // They end without a line end, so "omega" follows "012" directly.
    EXPECT_EQ(run.output, "alpha\n0123456789abcdefghijklmnopqrstuvwxyz\n012omega\n");
}

TEST(KelvoserverProcess, InterruptsReplaceTheQueueAndReachTheToolInOrder) {
    tool_run run;
    ASSERT_TRUE(run.process.start());
    run.process.sendAnswer(QStringLiteral("interrupts 2\n"));
    run.process.quit();
    ASSERT_TRUE(run_until([&] { return run.output.find("waiting") != std::string::npos; }));

    QPointer<Command> first = new CommandInterrupt(QStringLiteral("first\n"));
    run.process.interrupt(first);
    EXPECT_FALSE(first.isNull()) << "the command is kept in the queue";

    QPointer<Command> second = new CommandInterrupt(QStringLiteral("second\n"));
    run.process.interrupt(second);
    EXPECT_TRUE(first.isNull()) << "the dropped command is released";
    EXPECT_FALSE(second.isNull());

    ASSERT_TRUE(run.wait_end());
    EXPECT_EQ(run.output, "waiting for 2 interrupts\ninterrupt: first\ninterrupt: second\n");
}

TEST(KelvoserverProcess, AToolThatCannotStartReportsFalse) {
    tool_run run(QStringLiteral("/nonexistent/dir/kelvo"));
    EXPECT_FALSE(run.process.start());
    // After a failed start the other calls must still be harmless and produce no output.
    run.process.sendAnswer(QStringLiteral("echo lost\n"));
    run.process.quit();
    run.process.exit();
    EXPECT_EQ(run.output, "");
}

TEST(KelvoserverProcess, ACrashStillEndsTheRun) {
    tool_run run;
    ASSERT_TRUE(run.process.start());
    run.process.sendAnswer(QStringLiteral("echo before\ncrash\necho after\n"));
    run.process.quit();
    ASSERT_TRUE(run.wait_end());
    // What was written before the crash is still delivered, and the line after it never runs.
    EXPECT_EQ(run.output, "before\n");
    EXPECT_EQ(run.ends, 1);
}

TEST(KelvoserverProcess, ExitEndsAToolThatStillRuns) {
    tool_run run;
    ASSERT_TRUE(run.process.start());
    // No interrupt is ever sent, so the tool would wait on in spite of quit(); the run can end
    // only through exit().
    run.process.sendAnswer(QStringLiteral("interrupts 1\n"));
    run.process.quit();
    ASSERT_TRUE(run_until([&] { return run.output.find("waiting") != std::string::npos; }));
    run.process.exit();
    EXPECT_TRUE(run_until([&] { return run.ends > 0; }));
}

struct registration_case {
    const char* name;
    QString host;
    QString cores;
    QByteArray expected;
};

void PrintTo(const registration_case& c, std::ostream* os) {
    *os << c.name;
}

class KelvoserverRegistrationBytes : public testing::TestWithParam<registration_case> {};

TEST_P(KelvoserverRegistrationBytes, FollowTheHostAndCoreCount) {
    application();
    KelvoServer server(GetParam().host, GetParam().cores, QString(), QStringLiteral("/srv/bin"));
    // Compared as hex text so that a failure shows zero and unprintable bytes.
    EXPECT_EQ(server.registration().toHex(' ').toStdString(),
              GetParam().expected.toHex(' ').toStdString());
}

// A message is the byte 1, a length byte, the host in UTF-8 and one byte for the cores. The length
// counts characters: "hé" gives 2 although three bytes follow. Cores keep their low eight bits, so
// 300 becomes 0x2c (300 - 256 = 44) and -1 becomes 0xff, while text that is no number gives 0. The
// literals pass their sizes because of the zero byte, and the first is split so that "\x0a" does
// not swallow the digits of the host.
INSTANTIATE_TEST_SUITE_P(
    Messages, KelvoserverRegistrationBytes,
    testing::Values(registration_case{"TenCharacters", QStringLiteral("10.0.0.123"),
                                      QStringLiteral("4"),
                                      QByteArray("\x01\x0a"
                                                 "10.0.0.123"
                                                 "\x04",
                                                 13)},
                    registration_case{"CoresModulo256", QStringLiteral("h"), QStringLiteral("300"),
                                      QByteArray("\x01\x01h\x2c", 4)},
                    registration_case{"CoresNotANumber", QStringLiteral("h"),
                                      QStringLiteral("many"), QByteArray("\x01\x01h\x00", 4)},
                    registration_case{"CoresNegative", QStringLiteral("h"), QStringLiteral("-1"),
                                      QByteArray("\x01\x01h\xff", 4)},
                    registration_case{"NonAsciiHost", QString::fromUtf8("h\xc3\xa9"),
                                      QStringLiteral("2"), QByteArray("\x01\x02h\xc3\xa9\x02", 6)}),
    [](const testing::TestParamInfo<registration_case>& info) {
        return std::string(info.param.name);
    });

TEST(KelvoserverInstance, DerivesTheToolAndResourcePaths) {
    application();
    test_support::temp_dir root;
    std::filesystem::create_directories(root.file("suite/server/bin"));
    // The descriptor -1 stands for no connection; only the path handling is used here. The
    // resource directory is found two levels above the bin directory, beside "server".
    KelvoInstance instance(-1, QString::fromStdString(root.file("suite/server/bin")));
    EXPECT_EQ(instance.kelvoProgram().toStdString(), root.file("suite/server/bin/kelvo"));
    EXPECT_EQ(instance.resourcePath().toStdString(), root.file("suite/Provena"));
}

TEST(KelvoserverWorkingDirectory, GoesWithItsLastHolderAndAllItHolds) {
    namespace fs = std::filesystem;
    test_support::temp_dir root;
    const std::string outside = root.file("outside");
    fs::create_directories(outside + "/sub");
    test_support::write_file(outside + "/sub/keep.txt", "keep\n");

    auto dir =
        WorkingDirectory::make(QString::fromStdString(root.path()), QStringLiteral("provsrv"), 10);
    ASSERT_NE(dir, nullptr);
    const std::string path = dir->path().toStdString();
    EXPECT_EQ(fs::path(path).filename().string().substr(0, 7), "provsrv");
    // The 13 characters are the 7 of the prefix and 6 that follow it.
    EXPECT_EQ(fs::path(path).filename().string().size(), 13u);
    // Three links that removal must not follow: one to a directory outside, one to a file outside
    // and one that points to itself.
    fs::create_directory_symlink(outside, path + "/out");
    fs::create_symlink(outside + "/sub/keep.txt", path + "/keep-link");
    fs::create_symlink("loop", path + "/loop");
    test_support::write_file(path + "/.hidden", "h\n");
    // Deeper than a path can name at once, or a stack of open descriptors could go.
    int at = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // 3000 levels of "/d" add 6000 characters, beyond the 4096 Linux accepts in one path. Each
    // step works relative to the parent's descriptor and then closes it; a failure leaves -1 and
    // ends the loop.
    for (int i = 0; i < 3000 && at >= 0; ++i) {
        const int next = mkdirat(at, "d", 0700) == 0 ? openat(at, "d", O_RDONLY | O_CLOEXEC) : -1;
        close(at);
        at = next;
    }
    ASSERT_GE(at, 0);
    close(at);
    fs::create_directories(path + "/locked/inner");
    test_support::write_file(path + "/locked/inner/f", "f\n");
    // Write permission is taken away only after the file is in place, since nothing could be
    // created in these directories afterwards.
    chmod((path + "/locked/inner").c_str(), 0500);
    chmod((path + "/locked").c_str(), 0500);

    // A second holder, as a run would be: giving up the first one must leave the directory alone.
    auto runHolds = dir;
    dir.reset();
    EXPECT_TRUE(fs::exists(path)) << "a run still uses it";
    {
        // Root would remove the read-only directories without making them writable first.
        without_file_overrides asTheService;
        ASSERT_TRUE(asTheService.holds()) << "the capabilities could not be dropped";
        // Checks the setup itself: if this unlink worked, the removal below would prove nothing
        // about read-only directories.
        ASSERT_NE(unlinkat(AT_FDCWD, (path + "/locked/inner/f").c_str(), 0), 0)
            << "the directory is not read-only for this thread";
        // The last holder is released inside the block because the capabilities are lowered for
        // this thread and only until the block ends.
        runHolds.reset();
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    EXPECT_EQ(test_support::read_file(outside + "/sub/keep.txt"), "keep\n");
}

TEST(KelvoserverWorkingDirectory, RemoveTreeRemovesALinkNotItsTarget) {
    namespace fs = std::filesystem;
    test_support::temp_dir root;
    fs::create_directories(root.file("target/sub"));
    fs::create_directory_symlink(root.file("target"), root.file("link"));
    EXPECT_TRUE(DirectoryTree::remove(QString::fromStdString(root.file("link"))));
    // symlink_status looks at the link itself, where a plain exists would follow it to the target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root.file("link"))));
    EXPECT_TRUE(fs::exists(root.file("target/sub")));
    // A path that does not exist counts as removed.
    EXPECT_TRUE(DirectoryTree::remove(QString::fromStdString(root.file("none"))));
    EXPECT_TRUE(DirectoryTree::remove(QString::fromStdString(root.file("target"))));
    EXPECT_FALSE(fs::exists(root.file("target")));
}

TEST(KelvoserverInProcess, ConnectionsReleaseEverythingOnceOver) {
    application();
    in_process_server running;
    KelvoServer& server = running.server;
    // Port 0 lets the system choose a free port, so the real number can be read only after
    // listen().
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const int port = server.serverPort();

    std::atomic<int> done{0};
    // Sized before the threads start, and each client writes only its own element, so no lock is
    // needed.
    std::vector<std::string> errors(8);
    std::vector<std::thread> clients;
    for (int id = 0; id < 8; ++id) {
        clients.emplace_back([&, id] {
            kelvo_connection connection;
            if (!connection.open("127.0.0.1", port)) {
                errors[id] = connection.error();
            } else {
                kelvo_session session(connection, 30000);
                std::string out;
                // The steps build on each other and stop at the first failure: the upload needs
                // the working directory and the run reads the uploaded file. An interrupt without
                // a run and a run whose tool crashes must both count as success.
                const bool ok =
                    session.make_work_dir() && session.upload("in.txt", "data\n") &&
                    session.interrupt("no run yet") &&
                    session.run("cat in.txt\n", [&](std::string_view c) { out += c; }) &&
                    session.run("crash\n", [](std::string_view) {});
                if (!ok || out != "data\n") {
                    errors[id] = "client " + std::to_string(id) + ": " + session.error() + out;
                } else if (id % 2 == 0 && !session.clean_up()) {
                    errors[id] = session.error();
                }
                // Odd clients just go away.
            }
            ++done;
        });
    }
    // Joining here straight away would block the thread whose event loop serves the clients, so
    // events are processed until all have reported.
    const bool all_done = run_until([&] { return done == 8; }, 60000);
    // Joined before any assertion can leave the test, because destroying a thread that is still
    // joinable terminates the program.
    for (auto& c : clients) {
        c.join();
    }
    ASSERT_TRUE(all_done);
    EXPECT_EQ(errors, std::vector<std::string>(8));
    // Every connection's thread ends and its instance is deleted.
    EXPECT_TRUE(run_until([&] { return server.findChildren<KelvoInstance*>().isEmpty(); }, 30000))
        << server.findChildren<KelvoInstance*>().size() << " connections remain";
}

// Scripts after which the tool still waits for input when the client goes away.
class KelvoserverClientGone : public testing::TestWithParam<const char*> {};

// The first script waits for an interrupt that never comes, the second leaves its line unfinished.
INSTANTIATE_TEST_SUITE_P(Scripts, KelvoserverClientGone,
                         testing::Values("interrupts 1\n", "echo no line end"));

TEST_P(KelvoserverClientGone, AToolWaitingForInputEndsWithTheConnection) {
    application();
    in_process_server running;
    KelvoServer& server = running.server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const int port = server.serverPort();

    std::atomic<bool> done{false};
    std::string error;
    std::thread client([&] {
        kelvo_connection connection;
        if (!connection.open("127.0.0.1", port)) {
            error = connection.error();
        } else {
            // The first output shows the tool running; then the client goes without waiting
            // for the end of the run.
            const auto first =
                connection.send(std::string(1, static_cast<char>(KelvoServerProtocols::RunKelvo)) +
                                GetParam())
                    ? connection.next(30000)
                    : std::nullopt;
            if (!first || first->kind != server_message::type::output) {
                error = "no output: " + connection.error();
            }
            connection.close();
        }
        // Set on the failure path too, so the main thread does not sit out its timeout; `error` is
        // read only after the join.
        done = true;
    });
    const bool client_done = run_until([&] { return done.load(); }, 60000);
    client.join();
    ASSERT_TRUE(client_done);
    ASSERT_EQ(error, "");
    // The tool ends, and with it the connection's thread.
    EXPECT_TRUE(run_until([&] { return server.findChildren<KelvoInstance*>().isEmpty(); }, 30000))
        << server.findChildren<KelvoInstance*>().size() << " connections remain";
}

}  // namespace
