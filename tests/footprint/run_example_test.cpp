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

TEST(FootprintExample, CsvPrintsTheSummaryAndWritesTheReport) {
    test_support::temp_dir dir;
    const std::string csv = dir.file("app.csv");
    const auto result = run_on_example({"-csv", csv});
    ASSERT_EQ(result.status, 0) << result.err;
    // The console text is compared whole: first the summary, then one line that repeats the path
    // just as it was passed to -csv.
    EXPECT_EQ(result.out, fixture("summary.expected") + "CSV file generated : " + csv + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(test_support::mask_dates(test_support::read_file(csv).value_or("")),
              fixture("app.csv.expected"));
}

TEST(FootprintExample, RangeWritesTheHeader) {
    test_support::temp_dir dir;
    const std::string header = dir.file("memory_info_addr.h");
    const auto result = run_on_example({"-range", header});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Header generated : " + header + "\n");
    EXPECT_EQ(test_support::mask_dates(test_support::read_file(header).value_or("")),
              fixture("app.h.expected"));
}

TEST(FootprintExample, MapWritesTheMapFileSilently) {
    test_support::temp_dir dir;
    const std::string map = dir.file("app.map");
    const auto result = run_on_example({"-map", map});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(test_support::mask_dates(test_support::read_file(map).value_or("")),
              fixture("app.map.expected"));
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
