// kelvoserver --check: one line per problem of what the server would use, status 1; status 0
// and nothing printed when all is well. And a wrong value of an option without --check:
// the complaint, the usage text and status 0. Nothing listens, so these need no port.
#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs kelvoserver as a separate program and compares its error output, standard output and exit
// status with what a table row expects. Rows hold placeholders that replaced() turns into real
// paths, in the arguments and the expected lines alike, so a row can be built before its files
// exist. One table goes through --check, where the status follows from whether problems are
// expected. Another gives one wrong option without --check, where only the printed texts tell the
// refusal. A test of its own covers a dispatcher name that cannot be resolved, since just the
// start of that message is fixed.
struct check_case {
    // Also the last part of the test's name, so googletest needs it unique within the suite and
    // made of letters, digits and underscores.
    const char* name;
    // TOOL, RESOURCE and MISSING stand for an executable tool, a readable resource file and
    // a path that does not exist; PLAIN for a file that is not executable.
    std::vector<std::string> args;
    // In the order the server prints them, since the whole error output is compared as one string;
    // empty means that status 0 is expected.
    std::vector<std::string> problems;  // each a line after "<program>: "
    bool no_bwrap = false;              // run with a PATH that holds no bubblewrap
};

// googletest finds this by argument-dependent lookup; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const check_case& c, std::ostream* os) {
    *os << c.name;
}

// Puts real paths in place of the placeholders, wherever they stand in the text:
// "--resource=RESOURCE" becomes "--resource=" and the path of Provena in dir. The match is by
// capitals and not by whole words, so a row's text must not hold one of these names inside a
// longer word.
std::string replaced(std::string text, const test_support::temp_dir& dir) {
    const std::pair<const char*, std::string> names[] = {{"TOOL", test_support::program("kelvo")},
                                                         {"RESOURCE", dir.file("Provena")},
                                                         {"MISSING", dir.file("missing")},
                                                         {"PLAIN", dir.file("plain")}};
    for (const auto& [name, value] : names) {
        // at is both the start of the next search and the place of the match; npos ends the loop,
        // and a text without the name stays as it is.
        for (std::size_t at = 0; (at = text.find(name, at)) != std::string::npos;) {
            text.replace(at, std::string(name).size(), value);
            // Goes on behind the inserted path; a path that itself held the name would otherwise
            // be replaced again without end.
            at += value.size();
        }
    }
    return text;
}

// Holds no state: each case makes its own directory in the test body, so the cases can run in any
// order.
class KelvoserverCheck : public testing::TestWithParam<check_case> {};

// Builds the command line and the expected text from the same row and the same dir, so that the
// paths in the messages match those in the arguments. A missing, extra or reordered line fails the
// case.
TEST_P(KelvoserverCheck, ReportsEachProblem) {
    test_support::temp_dir dir;
    // Both files must be there before the server runs: RESOURCE has to be readable, and PLAIN has
    // to exist, or its case would only repeat the one of the missing tool.
    test_support::write_file(dir.file("Provena"), "resource\n");
    test_support::write_file(dir.file("plain"), "not a program\n");
    const std::string server = test_support::program("kelvoserver");
    std::vector<std::string> args;
    // env changes PATH for the server alone, not for this test process. The directory holds just
    // the two files written above, so no bwrap can be found there.
    if (GetParam().no_bwrap) {
        args = {"env", "PATH=" + dir.path()};
    }
    args.insert(args.end(), {server, "--check"});
    for (const std::string& arg : GetParam().args) {
        args.push_back(replaced(arg, dir));
    }
    const auto result = test_support::run(args);
    std::string expected;
    for (const std::string& problem : GetParam().problems) {
        expected += server + ": " + replaced(problem, dir) + "\n";
    }
    // These are EXPECT and not ASSERT, so that one failure shows the messages, the output and the
    // status together.
    EXPECT_EQ(result.err, expected);
    EXPECT_EQ(result.out, "");
    // One problem or four give the same status 1; only an empty expected text asks for 0.
    EXPECT_EQ(result.status, expected.empty() ? 0 : 1);
}

// Most rows change one thing from AllWell, so a failing row points at one check. Core counts are
// tried on both sides of their range: 4 and 255 pass, 0 and 256 are reported. EveryProblemAtOnce
// also fixes the order of the report: the wrong --allow comes first though it is given after the
// tool and the resource, then the two files, then the core count.
INSTANTIATE_TEST_SUITE_P(
    Settings, KelvoserverCheck,
    testing::Values(
        check_case{"AllWell", {"--tool=TOOL", "--resource=RESOURCE", "host", "4"}, {}},
        check_case{"AllWellWithEveryOption",
                   {"--tool=TOOL", "--resource=RESOURCE", "--listen=127.0.0.1 ::1",
                    "--allow=10.0.0.0/8,::1", "--max-runs=4", "--run-time-limit=60",
                    "--run-memory-limit=2G", "--run-file-limit=100M", "--workdir-quota=1G",
                    "--idle-timeout=600", "--max-pending-runs=8", "--run-tmp-size=64M",
                    "--tool-env=LM_LICENSE_FILE, KELVO_HOME", "--tool-network", "-d", "127.0.0.1",
                    "host", "255"},
                   {}},
        // Runs of ASCII white space and commas part the entries of a list, at either end too.
        check_case{"ListsApartByBlanksAndCommas",
                   {"--tool=TOOL", "--resource=RESOURCE", "--listen= 127.0.0.1,\t::1 ,\n",
                    "--allow=,10.0.0.0/8,, ::1\v\f\r", "host", "4"},
                   {}},
        check_case{"ListWithAnotherSeparator",
                   {"--tool=TOOL", "--resource=RESOURCE", "--allow=10.0.0.1;::1", "host", "4"},
                   {"invalid value '10.0.0.1;::1' for --allow"}},
        // Lists that can never mean what they say.
        check_case{"AllowWithoutANetwork",
                   {"--tool=TOOL", "--resource=RESOURCE", "--allow=,", "--allow= ", "host", "4"},
                   {"invalid value ',' for --allow: the list names no network",
                    "invalid value ' ' for --allow: the list names no network"}},
        check_case{
            "AllowIpv4MappedNetwork",
            {"--tool=TOOL", "--resource=RESOURCE", "--allow=::ffff:10.0.0.0/104,::1", "host", "4"},
            {"invalid value '::ffff:10.0.0.0/104,::1' for --allow: ::ffff:10.0.0.0/104 is "
             "an IPv4-mapped network, which never matches; write the IPv4 network"}},
        check_case{
            "NewLimits",
            {"--tool=TOOL", "--resource=RESOURCE", "--max-pending-runs=0", "--run-tmp-size=1X",
             "--tool-env=1ABC", "--tool-env=A-B", "host", "4"},
            {"invalid value '0' for --max-pending-runs", "invalid value '1X' for --run-tmp-size",
             "invalid value '1ABC' for --tool-env", "invalid value 'A-B' for --tool-env"}},
        check_case{"MissingTool",
                   {"--tool=MISSING", "--resource=RESOURCE", "host", "4"},
                   {"the batch tool MISSING is not an executable file"}},
        check_case{"ToolNotExecutable",
                   {"--tool=PLAIN", "--resource=RESOURCE", "host", "4"},
                   {"the batch tool PLAIN is not an executable file"}},
        check_case{"MissingResource",
                   {"--tool=TOOL", "--resource=MISSING", "host", "4"},
                   {"the resource file MISSING cannot be read"}},
        check_case{
            "BadAddressesAndNetworks",
            {"--tool=TOOL", "--resource=RESOURCE", "--listen=10.0.0.300", "--allow=10.0.0.0/33",
             "--allow=::1/129", "--allow=farm", "host", "4"},
            {"invalid value '10.0.0.300' for --listen", "invalid value '10.0.0.0/33' for --allow",
             "invalid value '::1/129' for --allow", "invalid value 'farm' for --allow"}},
        check_case{"CoresZero",
                   {"--tool=TOOL", "--resource=RESOURCE", "host", "0"},
                   {"the core count '0' is not a number from 1 to 255"}},
        check_case{"CoresTooMany",
                   {"--tool=TOOL", "--resource=RESOURCE", "host", "256"},
                   {"the core count '256' is not a number from 1 to 255"}},
        check_case{"CoresNotANumber",
                   {"--tool=TOOL", "--resource=RESOURCE", "host", "four"},
                   {"the core count 'four' is not a number from 1 to 255"}},
        check_case{"NoArguments",
                   {"--tool=TOOL", "--resource=RESOURCE"},
                   {"two arguments are needed after the options: hostaddress coeurs"}},
        check_case{"BadLimits",
                   {"--tool=TOOL", "--resource=RESOURCE", "--max-runs=0", "--run-time-limit=x",
                    "--run-memory-limit=12Q", "host", "4"},
                   {"invalid value '0' for --max-runs", "invalid value 'x' for --run-time-limit",
                    "invalid value '12Q' for --run-memory-limit"}},
        check_case{"IsolateWithoutBubblewrap",
                   {"--tool=TOOL", "--resource=RESOURCE", "--isolate", "host", "4"},
                   {"--isolate: bubblewrap (bwrap) is not on PATH"},
                   true},
        check_case{
            "EveryProblemAtOnce",
            {"--tool=MISSING", "--resource=MISSING", "--allow=x", "host", "0"},
            {"invalid value 'x' for --allow", "the batch tool MISSING is not an executable file",
             "the resource file MISSING cannot be read",
             "the core count '0' is not a number from 1 to 255"}}),
    [](const testing::TestParamInfo<check_case>& info) { return std::string(info.param.name); });

// Stands apart from the table because the table compares the whole error output, while here the
// reason after "cannot be resolved: " is left open.
TEST(KelvoserverCheckDispatcher, ANameThatDoesNotResolveIsAProblem) {
    test_support::temp_dir dir;
    test_support::write_file(dir.file("Provena"), "resource\n");
    const std::string server = test_support::program("kelvoserver");
    // ".invalid" never resolves.
    const auto result = test_support::run(
        {server, "--check", "--tool=" + test_support::program("kelvo"),
         "--resource=" + dir.file("Provena"), "-d", "dispatcher.invalid", "host", "4"});
    EXPECT_EQ(result.status, 1);
    // rfind from position 0 can match only at the very start, so it gives 0 for this prefix and
    // npos otherwise; a line printed before this one fails the test too.
    EXPECT_EQ(
        result.err.rfind(server + ": the dispatcher dispatcher.invalid cannot be resolved: ", 0),
        0u)
        << result.err;
}

// One wrong option for each row, without placeholders: these texts do not go through replaced().
struct value_case {
    const char* name;
    std::string option;
    std::string complaint;  // after "<program>: "
};

void PrintTo(const value_case& c, std::ostream* os) {
    *os << c.name;
}

// A fixture of its own, since a parametrized fixture is bound to one parameter type.
class KelvoserverOptionValue : public testing::TestWithParam<value_case> {};

// The host and the core count are valid, so the option is the one wrong value on the command line.
// Status 0 is also what a success gives, so the two texts have to prove the refusal.
TEST_P(KelvoserverOptionValue, WrongIsComplaintUsageAndStatusZero) {
    const std::string server = test_support::program("kelvoserver");
    const auto result = test_support::run({server, GetParam().option, "host", "4"});
    EXPECT_EQ(result.status, 0);
    // The usage text belongs on standard output and the complaint on error output; either one on
    // the wrong stream fails both comparisons.
    EXPECT_EQ(result.out,
              "Usage:\n"
              "  kelvoserver hostaddress coeurs [-d dispatcher]\n"
              "Starts a kelvoserver listening on a given port.\n");
    EXPECT_EQ(result.err, server + ": " + GetParam().complaint + "\n");
}

// The wrong values differ in kind: zero, negative, a fraction, a unit without a number, a word.
// 99999999999T is well formed but too large: about 10 to the 23rd bytes, where an unsigned 64-bit
// number ends near 1.8 times 10 to the 19th.
INSTANTIATE_TEST_SUITE_P(
    Options, KelvoserverOptionValue,
    testing::Values(
        value_case{"Listen", "--listen=localhost", "invalid value 'localhost' for --listen"},
        value_case{"Allow", "--allow=127.0.0.1/", "invalid value '127.0.0.1/' for --allow"},
        value_case{"MaxRuns", "--max-runs=-2", "invalid value '-2' for --max-runs"},
        value_case{"RunTimeLimit", "--run-time-limit=0", "invalid value '0' for --run-time-limit"},
        value_case{"RunMemoryLimit", "--run-memory-limit=1.5G",
                   "invalid value '1.5G' for --run-memory-limit"},
        value_case{"RunFileLimit", "--run-file-limit=99999999999T",
                   "invalid value '99999999999T' for --run-file-limit"},
        value_case{"WorkdirQuota", "--workdir-quota=K", "invalid value 'K' for --workdir-quota"},
        value_case{"IdleTimeout", "--idle-timeout=soon", "invalid value 'soon' for --idle-timeout"},
        value_case{"AllowWithoutANetwork", "--allow=,",
                   "invalid value ',' for --allow: the list names no network"},
        value_case{"AllowIpv4Mapped", "--allow=::ffff:10.0.0.0/104",
                   "invalid value '::ffff:10.0.0.0/104' for --allow: ::ffff:10.0.0.0/104 is an "
                   "IPv4-mapped network, which never matches; write the IPv4 network"},
        value_case{"MaxPendingRuns", "--max-pending-runs=none",
                   "invalid value 'none' for --max-pending-runs"}),
    [](const testing::TestParamInfo<value_case>& info) { return std::string(info.param.name); });

}  // namespace
