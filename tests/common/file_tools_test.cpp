// What the six file tools share, through the built programs: an output never written over one
// of the run's inputs, standard output that cannot be written is a failed run, and --help and
// --version.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

using test_support::program;
using test_support::read_file;
using test_support::run;

namespace {

namespace fs = std::filesystem;

const std::string source_dir = TOOLS_SOURCE_DIR;
const std::string build_dir = TOOLS_BUILD_DIR;

// A working directory holding a copy of every input of the example build, so that the runs
// take relative paths and may write next to them.
class workspace {
  public:
    workspace() {
        copy(source_dir + "/examples/asm/speed_monitor.s", "app.s");
        copy(build_dir + "/examples/image/app.elf", "app.elf");
        copy(build_dir + "/examples/image/app.output_mapping", "app.output_mapping");
        copy(source_dir + "/examples/image/footprint.cfg", "footprint.cfg");
        copy(source_dir + "/examples/image/placeplan.cfg", "placeplan.cfg");
        copy(source_dir + "/tests/placeplan/fixtures/model_data_group.cfg", "groups.cfg");
        // A name without the implementation suffix, so that valuehdr prints a warning.
        test_support::write_file(dir_.file("odd_groups.cfg"), "%constants odd\n");
        fs::copy(source_dir + "/examples/bproject", dir_.file("bproject"),
                 fs::copy_options::recursive);
    }

    const std::string& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

  private:
    void copy(const std::string& from, const std::string& to) {
        fs::copy_file(from, dir_.file(to));
    }

    test_support::temp_dir dir_;
};

// One successful run of a tool: its arguments relative to `dir` (under the workspace), which
// of them is the output and which are files it reads.
struct tool_run {
    std::string tool;
    std::vector<std::string> args;
    int output = -1;  // index into args; -1: the tool writes no file
    std::vector<int> inputs;
    std::string dir = ".";
};

const std::vector<tool_run>& tool_runs() {
    static const std::vector<tool_run> runs = {
        {"bytetally", {"app.s"}, -1, {0}},
        {"twinaddr", {"app.output_mapping", "out.h"}, 1, {0}},
        {"valuehdr", {"odd_groups.cfg", "out.h"}, 1, {0}},
        {"pragmascan",
         {"speed_monitor.db", "../out.cfg", "src/context/ctx_speed_i.imp"},
         1,
         {0, 2},
         "bproject"},
        {"placeplan",
         {"placeplan.cfg", "groups.cfg", "readelf", "app.elf", "out.input_mapping"},
         4,
         {0, 1, 3}},
        {"footprint",
         {"footprint.cfg", "readelf", "app.elf", "app.output_mapping", "-csv", "out.csv"},
         5,
         {0, 2, 3}},
    };
    return runs;
}

test_support::run_result run_tool(const workspace& w, const tool_run& t,
                                  const std::vector<std::string>& args) {
    std::vector<std::string> argv{program(t.tool)};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, {"", w.file(t.dir), {}});
}

// The tool's arguments without pragmascan's third, which only names an input for the tests.
std::vector<std::string> command_args(const tool_run& t) {
    std::vector<std::string> args = t.args;
    if (t.tool == "pragmascan") {
        args.resize(2);
    }
    return args;
}

TEST(FileTools, OutputThatIsAnInputIsRefused) {
    for (const tool_run& t : tool_runs()) {
        if (t.output < 0) {
            continue;
        }
        workspace w;
        const std::string dir = w.file(t.dir);
        // The same command with a fresh output works, so the refusals below are the check's.
        const auto fresh = run_tool(w, t, command_args(t));
        ASSERT_EQ(fresh.status, 0) << t.tool << ": " << fresh.err;

        for (int input : t.inputs) {
            const std::string in = t.args[input];
            const std::string in_path = dir + "/" + in;
            const std::string before = read_file(in_path).value();
            const std::string hard = "hard_" + fs::path(in).filename().string();
            const std::string soft = "soft_" + fs::path(in).filename().string();
            fs::create_hard_link(in_path, dir + "/" + hard);
            fs::create_symlink(fs::absolute(in_path), dir + "/" + soft);
            for (const std::string& out : {in, "./" + in, hard, soft, in_path}) {
                std::vector<std::string> args = command_args(t);
                args[t.output] = out;
                const auto r = run_tool(w, t, args);
                const std::string label = t.tool + " " + out + " over " + in;
                EXPECT_EQ(r.status, 1) << label;
                EXPECT_EQ(r.err, "Error : output " + out + " and input " + in +
                                     " are the same file; nothing written\n")
                    << label;
                EXPECT_EQ(read_file(in_path), before) << label;
            }
        }
    }
}

// Standard output is what most runs are for: a full disk or a closed stream must not end
// with status 0.
TEST(FileTools, StandardOutputThatCannotBeWritten) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    const struct {
        const char* redirection;
        const char* reason;
    } streams[] = {
        {">/dev/full", "No space left on device"},
        {">&-", "Bad file descriptor"},
    };
    for (const tool_run& t : tool_runs()) {
        workspace w;
        const auto normal = run_tool(w, t, command_args(t));
        ASSERT_EQ(normal.status, 0) << t.tool << ": " << normal.err;
        ASSERT_NE(normal.out, "") << t.tool;
        const std::string written =
            t.output < 0 ? "" : read_file(w.file(t.dir) + "/" + t.args[t.output]).value();
        for (const auto& s : streams) {
            std::vector<std::string> argv{"/bin/sh", "-c",
                                          std::string("exec \"$0\" \"$@\" ") + s.redirection,
                                          program(t.tool)};
            const std::vector<std::string> args = command_args(t);
            argv.insert(argv.end(), args.begin(), args.end());
            const auto r = run(argv, {"", w.file(t.dir), {}});
            const std::string label = t.tool + " " + s.redirection;
            EXPECT_EQ(r.status, 1) << label;
            const std::string message =
                std::string("Error : could not write standard output: ") + s.reason + "\n";
            ASSERT_GE(r.err.size(), message.size()) << label << ": " << r.err;
            EXPECT_EQ(r.err.substr(r.err.size() - message.size()), message) << label;
            // Nothing meant for standard output lands in the file the tool writes.
            if (t.output >= 0) {
                EXPECT_EQ(test_support::mask_dates(
                              read_file(w.file(t.dir) + "/" + t.args[t.output]).value()),
                          test_support::mask_dates(written))
                    << label;
            }
        }
    }
}

TEST(FileTools, HelpAndVersion) {
    for (const tool_run& t : tool_runs()) {
        workspace w;
        const auto usage = run_tool(w, t, {});
        EXPECT_EQ(usage.status, 1) << t.tool;
        ASSERT_NE(usage.out, "") << t.tool;

        const auto help = run_tool(w, t, {"--help"});
        EXPECT_EQ(help.status, 0) << t.tool;
        EXPECT_EQ(help.out, usage.out) << t.tool;
        EXPECT_EQ(help.err, "") << t.tool;

        const auto version = run_tool(w, t, {"--version"});
        EXPECT_EQ(version.status, 0) << t.tool;
        EXPECT_EQ(version.out, t.tool + " " + TOOLS_VERSION + "\n") << t.tool;
        EXPECT_EQ(version.err, "") << t.tool;
    }
    // footprint-diff, which takes options of its own, answers --version too.
    const auto diff_version = run({program("footprint-diff"), "--version"});
    EXPECT_EQ(diff_version.status, 0);
    EXPECT_EQ(diff_version.out, std::string("footprint-diff ") + TOOLS_VERSION + "\n");
    // A file of that name is still reached through a path.
    workspace w;
    test_support::write_file(w.file("--help"), "\tnop\n");
    const auto r = run({program("bytetally"), "./--help"}, {"", w.path(), {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Size : 4 bytes\n");
}

}  // namespace
