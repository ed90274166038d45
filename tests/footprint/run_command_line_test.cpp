// footprint's arguments and options, and the failures around its output files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "run_test_support.h"
#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace {

// Compared byte for byte, with added_usage behind it, against the whole standard output, so a
// change to the printed help has to be repeated here, spacing included.
const std::string usage =
    "Usage : footprint.exe  [config.cfg] [readelf.exe] [.elf] [.output_mapping] [-csv "
    ".csv]|[-range .h] [-map .map]\n"
    "[.cfg]            : configuration file\n"
    "[readelf.exe]     : path to read_elf.exe tool\n"
    "[.elf]            : program .elf\n"
    "[.output_mapping] : vantor generated mapping file\n"
    "[-csv .csv]       : -optional- generate csv report at .csv path given\n"
    "[-range .h]       : -optional- create a header C file with memory range\n"
    "[-map .map]       : -optional- create a .map file with memory range\n";
// The lines of the options added since, after the written lines above.
const std::string added_usage =
    "[-json .json]     : -optional- write a JSON report at .json path given\n"
    "[-html .html]     : -optional- write an HTML memory map at .html path given\n";

// The four positional arguments in their fixed order. Tests append an option after them or replace
// an entry by index: 0 is the configuration and 3 the output mapping.
std::vector<std::string> example_args() {
    return {run_test::example_config(), "readelf", run_test::example_image(),
            run_test::example_mapping()};
}

// Directory iteration has no defined order, so the names are sorted before they are compared with
// an expected list.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FootprintCommandLine, FewerThanFourArgumentsPrintUsage) {
    const std::vector<std::string> all = example_args();
    // Takes the first 0 to 3 arguments. Four make a complete run, which the case without a tail in
    // the next test covers. The usage text belongs on standard output even though the status is 1.
    for (std::size_t count = 0; count < 4; ++count) {
        const std::vector<std::string> args(all.begin(), all.begin() + count);
        const auto result = run_test::footprint(args);
        EXPECT_EQ(result.status, 1) << count;
        EXPECT_EQ(result.out, usage + added_usage) << count;
        EXPECT_EQ(result.err, "") << count;
    }
}

// Which of the three outputs a command line tail produces; only the sixth-argument path
// can be written, and "summary" is the usage summary on standard output.
TEST(FootprintCommandLine, OptionIsTheFifthOfAtLeastSixArguments) {
    struct option_case {
        const char* label;
        std::vector<std::string> tail;  // "@x" is the path of file x in the run's directory
        std::vector<std::string> files;
        bool summary;
    } cases[] = {
        {"none", {}, {}, false},
        {"-csv without a path", {"-csv"}, {}, false},
        {"-CSV", {"-CSV", "@out.csv"}, {}, false},
        {"--csv", {"--csv", "@out.csv"}, {}, false},
        {"-csv", {"-csv", "@out.csv"}, {"out.csv"}, true},
        {"-range", {"-range", "@out.h"}, {"out.h"}, false},
        {"-map", {"-map", "@out.map"}, {"out.map"}, false},
        {"-csv then -map", {"-csv", "@out.csv", "-map", "@out.map"}, {"out.csv"}, true},
        {"-map then -range", {"-map", "@out.map", "-range", "@out.h"}, {"out.map"}, false},
        {"option in the sixth place", {"@out.csv", "-csv"}, {}, false},
        {"-json", {"-json", "@out.json"}, {"out.json"}, false},
        {"-html", {"-html", "@out.html"}, {"out.html"}, false},
        {"-json then -html", {"-json", "@out.json", "-html", "@out.html"}, {"out.json"}, false},
        {"-html then -csv", {"-html", "@out.html", "-csv", "@out.csv"}, {"out.html"}, false},
        {"-JSON", {"-JSON", "@out.json"}, {}, false},
        {"unknown option", {"-svg", "@out.svg"}, {}, false},
    };
    for (const auto& c : cases) {
        // A new directory for each case, so that the listing below shows the files of this run
        // alone.
        test_support::temp_dir dir;
        std::vector<std::string> args = example_args();
        for (const std::string& word : c.tail) {
            // The tail starts at index 4, so an option is recognised there and its path is
            // expected at index 5. For example, "@out.csv" becomes the path of out.csv in the
            // temporary directory, while "-csv" passes unchanged.
            args.push_back(word[0] == '@' ? dir.file(word.substr(1)) : word);
        }
        const auto result = run_test::footprint(args);
        EXPECT_EQ(result.status, 0) << c.label << ": " << result.err;
        // The whole listing is compared, so a surplus file fails too: "-csv then -map" has to
        // leave out.csv and no out.map.
        EXPECT_EQ(files_in(dir.path()), c.files) << c.label;
        EXPECT_EQ(result.out.find("-------Estimated-memory-usage-------") != std::string::npos,
                  c.summary)
            << c.label;
    }
}

// An option word the run does not use is named on standard error; the run goes on as
// without it.
TEST(FootprintCommandLine, OptionWordsNotUsedAreNamed) {
    struct warning_case {
        std::vector<std::string> tail;
        std::string err;
    } cases[] = {
        {{"--csv", "@out.csv"}, "Warning : option --csv not used: unknown option\n"},
        {{"-CSV", "@out.csv"}, "Warning : option -CSV not used: unknown option\n"},
        {{"-xml"}, "Warning : option -xml not used: unknown option\n"},
        {{"-json"}, "Warning : option -json not used: the path of its file is missing\n"},
        {{"-csv"}, "Warning : option -csv not used: the path of its file is missing\n"},
        {{"@out.csv", "-csv"},
         "Warning : option " + std::string("@out.csv") + " not used: unknown option\n"},
        {{"-map", "@out.map", "-range", "@out.h"},
         "Warning : option -range not used: one job per run\n"},
        {{"-map", "@out.map"}, ""},
    };
    // Not const, because the expected message is completed below with a path known only once the
    // directory exists.
    for (auto& c : cases) {
        test_support::temp_dir dir;
        std::vector<std::string> args = example_args();
        for (const std::string& word : c.tail) {
            args.push_back(word[0] == '@' ? dir.file(word.substr(1)) : word);
        }
        // One message quotes the path itself. The 8 characters replaced are the length of
        // "@out.csv", so another placeholder name would need another count.
        if (auto at = c.err.find('@'); at != std::string::npos) {
            c.err.replace(at, 8, dir.file("out.csv"));
        }
        const auto result = run_test::footprint(args);
        EXPECT_EQ(result.status, 0) << c.tail[0];
        // Compares all of standard error, so one message per run is expected: with -map in use,
        // -range is named but its leftover path is not.
        EXPECT_EQ(result.err, c.err) << c.tail[0];
    }
}

// An output file that cannot be opened ends the run with status 1; the CSV report's summary
// has been printed by then.
TEST(FootprintCommandLine, OutputThatCannotBeOpened) {
    struct open_case {
        const char* option;
        const char* message;
        bool summary;
    } cases[] = {
        {"-csv", "Couldn't open [.csv file path] file, at ", true},
        {"-range", "Couldn't open [.h] file, at ", false},
        {"-map", "Couldn't open [.map] file, at ", false},
        {"-json", "Couldn't open [.json] file, at ", false},
        {"-html", "Couldn't open [.html] file, at ", false},
    };
    for (const auto& c : cases) {
        test_support::temp_dir dir;
        // The directory "missing" is not created, so opening a file inside it fails whatever the
        // option.
        const std::string path = dir.file("missing/out");
        std::vector<std::string> args = example_args();
        args.insert(args.end(), {c.option, path});
        const auto result = run_test::footprint(args);
        EXPECT_EQ(result.status, 1) << c.option;
        const std::string message = std::string(c.message) + path + "\n";
        // Stops the test before the subtraction below, which would wrap on a shorter output and
        // make substr throw.
        ASSERT_GE(result.out.size(), message.size()) << c.option;
        // Only the end of the output is compared, since the CSV job prints its summary ahead of
        // the message.
        EXPECT_EQ(result.out.substr(result.out.size() - message.size()), message) << c.option;
        EXPECT_EQ(result.out.find("Estimated-memory-usage") != std::string::npos, c.summary)
            << c.option;
    }
}

// A file that cannot be written to the end (a full disk) is not reported as written.
TEST(FootprintCommandLine, OutputThatCannotBeWritten) {
    // On Linux this device opens normally and fails writes with "no space left", so the run gets
    // past opening and fails later. Systems without the device skip the test.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    struct write_case {
        const char* option;
        const char* message;
    } cases[] = {
        {"-csv", "Couldn't write [.csv file path] file, at /dev/full\n"},
        {"-range", "Couldn't write [.h] file, at /dev/full\n"},
        {"-map", "Couldn't write [.map] file, at /dev/full\n"},
        {"-json", "Couldn't write [.json] file, at /dev/full\n"},
        {"-html", "Couldn't write [.html] file, at /dev/full\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = example_args();
        args.insert(args.end(), {c.option, "/dev/full"});
        const auto result = run_test::footprint(args);
        EXPECT_EQ(result.status, 1) << c.option;
        EXPECT_NE(result.out.find(c.message), std::string::npos) << c.option << ": " << result.out;
        // The success line must be absent, which requires the write failure to be noticed before
        // success is announced.
        EXPECT_EQ(result.out.find("generated : "), std::string::npos) << c.option;
    }
}

// A regular file that cannot be written to the end (here: beyond the file size limit of the
// run, 5120 bytes, above what readelf lists of the example and below what these jobs write)
// is not reported as written either; several threads write its parts at their places.
TEST(FootprintCommandLine, RegularFileThatCannotBeWritten) {
    struct write_case {
        const char* option;
        const char* kind;
    } cases[] = {
        {"-csv", "[.csv file path]"},
        {"-json", "[.json]"},
        {"-html", "[.html]"},
    };
    for (const auto& c : cases) {
        test_support::temp_dir dir;
        const std::string path = dir.file("out");
        // Exceeding the limit raises SIGXFSZ, which would kill the program. An ignored signal
        // stays ignored across exec, so the write returns an error instead. The POSIX ulimit -f
        // counts blocks of 512 bytes, hence 10 for 5120. The word after the command text becomes
        // $0, here the program, and the others become "$@"; exec lets the program replace the
        // shell, so the status checked is its own.
        std::string command = "trap '' XFSZ; ulimit -f 10; exec \"$0\" \"$@\"";
        std::vector<std::string> args = {"/bin/sh", "-c", command,
                                         test_support::program("footprint")};
        for (const std::string& a : example_args()) {
            args.push_back(a);
        }
        args.insert(args.end(), {c.option, path});
        const auto result = test_support::run(args);
        EXPECT_EQ(result.status, 1) << c.option << ": " << result.err;
        const std::string message =
            std::string("Couldn't write ") + c.kind + " file, at " + path + "\n";
        ASSERT_GE(result.out.size(), message.size()) << c.option;
        EXPECT_EQ(result.out.substr(result.out.size() - message.size()), message) << c.option;
        EXPECT_EQ(result.out.find("generated : "), std::string::npos) << c.option;
        // Confirms that the limit was in force. file_size throws when the file does not exist, so
        // the test also expects the partial file to remain.
        EXPECT_LE(std::filesystem::file_size(path), 5120u) << c.option;
    }
}

// A failing reader stops the run before any output file is opened.
TEST(FootprintCommandLine, FailureBeforeTheJobLeavesNoFile) {
    test_support::temp_dir dir;
    std::vector<std::string> args = example_args();
    // Replaces the output mapping with a path that does not exist, while the CSV option itself is
    // valid, so an out.csv in the directory could come only from opening the output too early.
    args[3] = dir.file("missing.output_mapping");
    args.insert(args.end(), {"-csv", dir.file("out.csv")});
    const auto result = run_test::footprint(args);
    EXPECT_EQ(result.status, 1);
    // An exact match, so the usage summary of the CSV job must not have been printed either.
    EXPECT_EQ(result.out, "Couldn't open [input.map_gen] file, at " + args[3] + "\n");
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{});
}

TEST(FootprintCommandLine, MissingSymbolRegexPrintsTheInformationLineOnly) {
    test_support::temp_dir dir;
    // An unreadable example becomes an empty text, which the check for the key below turns into a
    // test failure.
    std::string config = test_support::read_file(run_test::example_config()).value_or("");
    const std::string key = "SYMBOL_REGEX : ";
    const auto at = config.find(key);
    ASSERT_NE(at, std::string::npos);
    // Erases from the key up to the line break but not the break itself, leaving an empty line and
    // the other settings untouched. Without a final line break the count is very large and erase
    // stops at the end of the text.
    config.erase(at, config.find('\n', at) - at);
    test_support::write_file(dir.file("footprint.cfg"), config);
    std::vector<std::string> args = example_args();
    args[0] = dir.file("footprint.cfg");
    const auto result = run_test::footprint(args);
    // A missing expression counts as information rather than failure: the status is 0, and the
    // exact output shows that nothing else was printed.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Info : SYMBOL_REGEX not defined in " + args[0] + "\n");
}

}  // namespace
