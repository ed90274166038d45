// Command line of kelvoserver: every wrong call prints the usage text and ends with 0.
#include "child_process.h"
#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the built kelvoserver as a child process with command lines that must not start a server,
// and compares standard output, error output and exit status. The usage cases share one
// parameterized test, which expects this exact text on standard output and a complaint, if there
// is one, on the error output. The version test calls the program through a simpler helper, as it
// needs no time limit of its own.
const std::string usage =
    "Usage:\n"
    "  kelvoserver hostaddress coeurs [-d dispatcher]\n"
    "Starts a kelvoserver listening on a given port.\n";

// The arguments leave out the program's name, which the test puts in front.
struct usage_case {
    const char* name;
    std::vector<std::string> args;
    const char* complaint;  // expected on the error output; empty: nothing there
};

// Lets GoogleTest show the case's name in its messages in place of the raw struct.
void PrintTo(const usage_case& c, std::ostream* os) {
    *os << c.name;
}

class KelvoserverUsage : public testing::TestWithParam<usage_case> {};

TEST_P(KelvoserverUsage, IsPrintedWithStatusZero) {
    test_support::temp_dir dir;
    std::vector<std::string> args{test_support::program("kelvoserver")};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    // The error output goes to a file in the temporary directory, so that usage text and complaint
    // are checked apart.
    child_process server(args, {{}, dir.path(), dir.file("err")});
    // A command line wrongly taken as valid would start serving and not return; the time limit
    // turns that into a failure instead of a hang.
    const auto status = server.wait_exit(20000);
    ASSERT_TRUE(status.has_value()) << "the server kept running";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(server.output(), usage);
    // "?" stands for a file that cannot be read, so a missing file does not pass as empty error
    // output.
    const std::string err = test_support::read_file(dir.file("err")).value_or("?");
    // Without a complaint the error output must be empty. Otherwise the program's path with a
    // colon and the complaint are looked for anywhere in it, which leaves the rest of the wording
    // open.
    if (*GetParam().complaint == '\0') {
        EXPECT_EQ(err, "");
    } else {
        EXPECT_NE(err.find(test_support::program("kelvoserver") + ": "), std::string::npos) << err;
        EXPECT_NE(err.find(GetParam().complaint), std::string::npos) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, KelvoserverUsage,
    testing::Values(
        usage_case{"Help", {"-h"}, ""}, usage_case{"HelpBeforeArguments", {"-h", "host", "4"}, ""},
        usage_case{"NoArguments", {}, ""}, usage_case{"OneArgument", {"host"}, ""},
        usage_case{"ThreeArguments", {"host", "4", "more"}, ""},
        usage_case{"OptionAfterArguments", {"host", "4", "-d", "127.0.0.1"}, ""},
        usage_case{"DispatcherWithoutArguments", {"-d", "127.0.0.1"}, ""},
        usage_case{"UnknownOption", {"-x", "host", "4"}, "invalid option -- 'x'"},
        usage_case{"DispatcherWithoutValue", {"-d"}, "option requires an argument -- 'd'"},
        usage_case{"UnknownLongOption", {"--bogus", "host", "4"}, "unrecognized option '--bogus'"},
        usage_case{"ToolWithoutValue", {"--tool"}, "option '--tool' requires an argument"},
        usage_case{"MaxConnectionsNotANumber",
                   {"--max-connections=many", "host", "4"},
                   "invalid value 'many' for --max-connections"},
        usage_case{"NoConnectionAtAll",
                   {"--max-connections=0", "host", "4"},
                   "invalid value '0' for --max-connections"},
        usage_case{"NegativeDrainLimit",
                   {"--drain-limit=-1", "host", "4"},
                   "invalid value '-1' for --drain-limit"},
        usage_case{"ServiceOptionAfterArguments", {"host", "4", "--drain-limit=5"}, ""}),
    [](const testing::TestParamInfo<usage_case>& info) { return std::string(info.param.name); });

// As the other programs print it: the name, a blank, the version of the package.
TEST(KelvoserverVersion, IsPrintedWithStatusZero) {
    // The first element spells out its type because a list made of bare braces gives the loop no
    // type to deduce. The second call adds two plain arguments, which must not make the server
    // start.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, {"--version", "host", "4"}}) {
        std::vector<std::string> call{test_support::program("kelvoserver")};
        call.insert(call.end(), args.begin(), args.end());
        const auto result = test_support::run(call);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "kelvoserver " + std::string(TOOLS_VERSION) + "\n");
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace
