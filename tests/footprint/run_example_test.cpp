// footprint on the example application, with the real readelf, against files checked by hand.
#include <gtest/gtest.h>

#include <string>

#include "run_test_support.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace {

// Runs footprint on the example image, its configuration and its mapping, with a different output
// option per test, and compares status, console text and written file with the fixture files. The
// written files carry dates, so they pass through mask_dates before the comparison, and the
// fixtures must hold the masked form. A fixture that can't be read becomes a marker text with its
// name, so the comparison fails and shows which one is missing.
std::string fixture(const std::string& name) {
    return test_support::read_file(std::string(FIXTURE_DIR) + "/run_fixtures/example/" + name)
        .value_or("<missing fixture " + name + ">");
}

test_support::run_result run_on_example(const std::vector<std::string>& option) {
    std::vector<std::string> args = {run_test::example_config(), "readelf",
                                     run_test::example_image(), run_test::example_mapping()};
    args.insert(args.end(), option.begin(), option.end());
    return run_test::footprint(args);
}

TEST(FootprintExample, WithoutOptionAnalysesSilently) {
    const auto result = run_on_example({});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

// Each job on the example: what it prints and the file it writes, against the checked files.
TEST(FootprintExample, EachJobPrintsAndWritesItsCheckedFiles) {
    struct job_case {
        std::string option;
        std::string file;      // the name of the written file in the temporary directory
        std::string expected;  // its fixture
        // Standard output, given the path of the written file.
        std::string (*out)(const std::string& path);
    };
    const job_case cases[] = {
        {"-csv", "app.csv", "app.csv.expected",
         [](const std::string& path) {
             return fixture("summary.expected") + "CSV file generated : " + path + "\n";
         }},
        {"-range", "memory_info_addr.h", "app.h.expected",
         [](const std::string& path) { return "Header generated : " + path + "\n"; }},
        {"-map", "app.map", "app.map.expected", [](const std::string&) { return std::string(); }},
    };
    for (const job_case& c : cases) {
        test_support::temp_dir dir;
        const std::string path = dir.file(c.file);
        const auto result = run_on_example({c.option, path});
        ASSERT_EQ(result.status, 0) << c.option << ": " << result.err;
        EXPECT_EQ(result.out, c.out(path)) << c.option;
        EXPECT_EQ(result.err, "") << c.option;
        EXPECT_EQ(test_support::mask_dates(test_support::read_file(path).value_or("")),
                  fixture(c.expected))
            << c.option;
    }
}

TEST(FootprintExample, OutputFileIsTruncated) {
    test_support::temp_dir dir;
    const std::string map = dir.file("app.map");
    // The filler is 1 << 20 = 1048576 bytes of x. If the tool wrote over the old file without
    // truncating it, the x's past the end of the new map would stay and the comparison would fail.
    test_support::write_file(map, std::string(1 << 20, 'x'));
    ASSERT_EQ(run_on_example({"-map", map}).status, 0);
    EXPECT_EQ(test_support::mask_dates(test_support::read_file(map).value_or("")),
              fixture("app.map.expected"));
}

}  // namespace
