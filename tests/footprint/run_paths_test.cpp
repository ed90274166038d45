// Paths reach readelf as the words the user gave, never through a shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_test_support.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace {

using run_test::section_line;
using run_test::symbol_line;

// Checks that footprint passes the image path to readelf as a single argument, whatever blanks,
// quotes or shell characters it holds. Most tests use a fake_readelf, which serves prepared
// listings and records its arguments: the listings, the configuration and the mapping must be in
// place before the run, and the recorded words are compared after it. A successful run calls
// readelf twice, first with -S -W for the sections and then with -s -W for the symbols. The last
// test runs the real readelf. The names that contain a touch command would leave a file called
// pwned if a shell read them.
const std::vector<std::string> valid_sections = {
    section_line(1, ".NR_FN", "9d000000", "040000"),
    section_line(2, ".FREE_FLASH", "9d040000", "040000"),
    section_line(3, ".FREE_RAM", "a0000000", "008000"),
};
const std::vector<std::string> valid_symbols = {symbol_line(1, "9d000000", "16", "main", "1")};

// Image paths as given on the command line, and the word readelf must receive.
TEST(FootprintPaths, ImagePathReachesReadelfUnchanged) {
    // An @ stands for the directory of the fake readelf. One pair of double quotes round the whole
    // path is taken off; a leading quote without its partner, or quotes inside the path, belong to
    // the name and stay.
    struct path_case {
        const char* given;
        const char* received;
    } cases[] = {
        {"@/my image.elf", "@/my image.elf"},
        {"@/two  blanks.elf", "@/two  blanks.elf"},
        {"\"@/quoted image.elf\"", "@/quoted image.elf"},
        {"@/image$(touch @/pwned).elf", "@/image$(touch @/pwned).elf"},
        {"@/a;touch @/pwned;b `touch @/pwned` 'q' \"d\".elf",
         "@/a;touch @/pwned;b `touch @/pwned` 'q' \"d\".elf"},
        {"@/glob*?[x].elf", "@/glob*?[x].elf"},
        {"\"@/only a leading quote.elf", "\"@/only a leading quote.elf"},
        {"@/odd\" \"name \"\".elf", "@/odd\" \"name \"\".elf"},
    };
    for (const auto& c : cases) {
        // Each case gets its own fake, so neither recorded arguments nor a pwned file can carry
        // over from the case before.
        run_test::fake_readelf fake;
        fake.set_sections(run_test::section_listing(valid_sections));
        fake.set_symbols(run_test::symbol_listing(valid_symbols));
        auto expand = [&](std::string text) {
            for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
                text.replace(at, 1, fake.dir());
                // The search goes on behind the inserted directory, so an @ in the directory's own
                // name is not expanded again, which would never end.
                at += fake.dir().size();
            }
            return text;
        };
        test_support::write_file(fake.file("footprint.cfg"), run_test::config_lines{}.text());
        test_support::write_file(fake.file("app.output_mapping"), "");
        // No image file is created: the fake answers from its listings, and only the word it
        // receives matters here.
        const auto result = run_test::footprint({fake.file("footprint.cfg"), fake.program(),
                                                 expand(c.given), fake.file("app.output_mapping")},
                                                {fake.env()});
        EXPECT_EQ(result.status, 0) << c.given << ": " << result.err;
        const std::string received = expand(c.received);
        EXPECT_EQ(fake.arguments(),
                  (std::vector<std::string>{received, "-S", "-W", received, "-s", "-W"}))
            << c.given;
        EXPECT_FALSE(std::filesystem::exists(fake.file("pwned"))) << c.given;
    }
}

// A relative path that begins with a blank: its prepared form begins with a double quote.
TEST(FootprintPaths, ImagePathBeginningWithABlank) {
    run_test::fake_readelf fake;
    fake.set_sections(run_test::section_listing(valid_sections));
    fake.set_symbols(run_test::symbol_listing(valid_symbols));
    test_support::write_file(fake.file("footprint.cfg"), run_test::config_lines{}.text());
    test_support::write_file(fake.file("app.output_mapping"), "");
    test_support::run_options options;
    // The blank must be the first character of the path, which rules out an absolute one. The run
    // therefore starts in the fake's directory, where the relative names of the configuration and
    // the mapping are found.
    options.working_dir = fake.dir();
    options.env = {fake.env()};
    const auto result = test_support::run({test_support::program("footprint"), "footprint.cfg",
                                           fake.program(), " lead.elf", "app.output_mapping"},
                                          options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(fake.arguments(),
              (std::vector<std::string>{" lead.elf", "-S", "-W", " lead.elf", "-s", "-W"}));
}

// A readelf path with blanks is started as it is; the message shows the prepared form, blanks
// wrapped in double quotes, as the command line of the listing.
TEST(FootprintPaths, ReadelfPathWithBlanks) {
    run_test::fake_readelf fake("my tools/read elf");
    // With no section recognised, the run ends after the first call: the status is 1 and only the
    // -S arguments are recorded.
    fake.set_sections("nothing that matches\n");
    test_support::write_file(fake.file("footprint.cfg"), run_test::config_lines{}.text());
    test_support::write_file(fake.file("app.output_mapping"), "");
    const std::string image = fake.file("my image.elf");
    const auto result = run_test::footprint(
        {fake.file("footprint.cfg"), fake.program(), image, fake.file("app.output_mapping")},
        {fake.env()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(fake.arguments(), (std::vector<std::string>{image, "-S", "-W"}));
    // Each blank appears as a quoted blank, so my image.elf becomes my" "image.elf. The expected
    // text wraps only the blanks in the names given here, so it holds only while the temporary
    // directory has none in its own path.
    EXPECT_EQ(result.err, "ERROR : Didn't get any match in the .elf section search with command " +
                              fake.file("my\" \"tools/read\" \"elf") + " " +
                              fake.file("my\" \"image.elf") + " -S -W\n");
}

// The real readelf on a copy of the example image under an awkward name gives the same map.
TEST(FootprintPaths, RealReadelfOnAnImageWithShellCharactersInItsName) {
    test_support::temp_dir dir;
    const std::string image = dir.file("my app $(touch pwned) ; `x`.elf");
    std::filesystem::copy_file(run_test::example_image(), image);
    const std::string expected_map = dir.file("expected.map");
    const std::string map = dir.file("got.map");
    // The reference map comes from the same program and the same image under its usual name, so
    // the file name is the only thing that differs between the runs.
    ASSERT_EQ(run_test::footprint({run_test::example_config(), "readelf", run_test::example_image(),
                                   run_test::example_mapping(), "-map", expected_map})
                  .status,
              0);
    const auto result = run_test::footprint(
        {run_test::example_config(), "readelf", image, run_test::example_mapping(), "-map", map});
    EXPECT_EQ(result.status, 0) << result.err;
    // The two fallback texts differ on purpose: if neither map could be read, "none" against ""
    // would still fail.
    EXPECT_EQ(test_support::mask_dates(test_support::read_file(map).value_or("none")),
              test_support::mask_dates(test_support::read_file(expected_map).value_or("")));
    // The touch in the name has a relative path, so a shell would create the file in its working
    // directory; both that of the test and the temporary one are checked.
    EXPECT_FALSE(std::filesystem::exists(dir.file("pwned")));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

}  // namespace
