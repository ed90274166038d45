// Command line of kelvoserver: every wrong call prints the usage text and ends with 0.
#include "child_process.h"
#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string usage =
    "Usage:\n"
    "  kelvoserver hostaddress coeurs [-d dispatcher]\n"
    "Starts a kelvoserver listening on a given port.\n";

struct usage_case {
    const char* name;
    std::vector<std::string> args;
    const char* complaint;  // expected on the error output; empty: nothing there
};

void PrintTo(const usage_case& c, std::ostream* os) {
    *os << c.name;
}

class kelvoserver_usage : public testing::TestWithParam<usage_case> {};

TEST_P(kelvoserver_usage, is_printed_with_status_zero) {
    test_support::temp_dir dir;
    std::vector<std::string> args{test_support::program("kelvoserver")};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    child_process server(args, {{}, dir.path(), dir.file("err")});
    const auto status = server.wait_exit(20000);
    ASSERT_TRUE(status.has_value()) << "the server kept running";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(server.output(), usage);
    const std::string err = test_support::read_file(dir.file("err")).value_or("?");
    if (*GetParam().complaint == '\0') {
        EXPECT_EQ(err, "");
    } else {
        EXPECT_NE(err.find(test_support::program("kelvoserver") + ": "), std::string::npos) << err;
        EXPECT_NE(err.find(GetParam().complaint), std::string::npos) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    calls, kelvoserver_usage,
    testing::Values(usage_case{"help", {"-h"}, ""},
                    usage_case{"help_before_arguments", {"-h", "host", "4"}, ""},
                    usage_case{"no_arguments", {}, ""}, usage_case{"one_argument", {"host"}, ""},
                    usage_case{"three_arguments", {"host", "4", "more"}, ""},
                    usage_case{"option_after_arguments", {"host", "4", "-d", "127.0.0.1"}, ""},
                    usage_case{"dispatcher_without_arguments", {"-d", "127.0.0.1"}, ""},
                    usage_case{"unknown_option", {"-x", "host", "4"}, "invalid option -- 'x'"},
                    usage_case{
                        "dispatcher_without_value", {"-d"}, "option requires an argument -- 'd'"}),
    [](const testing::TestParamInfo<usage_case>& info) { return std::string(info.param.name); });

}  // namespace
