// Unit tests of b_parser on small projects written into a temporary directory, seen through
// the model data group file it writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/regex.h"
#include "pragmascan/b_parser.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

using pragmascan::b_parser;
using test_support::write_file;

namespace {

b_parser make_parser(const std::string& db, const std::string& out) {
    return b_parser(db, out, tools::regex(pragmascan::pragma_pattern),
                    tools::regex(pragmascan::clause_pattern));
}

// The four group lines of the file the parser writes to `out`.
std::vector<std::string> written_groups(b_parser& parser, const std::string& out) {
    // The groups are seen only through the file, so it must be written before it is read back.
    // Should the file be unreadable, value() throws and the test fails.
    parser.write_output();
    std::vector<std::string> groups;
    for (const std::string& line : test_support::lines_of(test_support::read_file(out).value())) {
        // The emptiness check has to come first, since front() on an empty string is undefined.
        if (!line.empty() && line.front() == '%') {
            groups.push_back(line);
        }
    }
    return groups;
}

}  // namespace

// parse() is not called and none.db is never created, so this shows the output of a parser that
// has scanned nothing: each group name stands alone, in this fixed order.
TEST(BParser, StartsWithEmptyGroups) {
    test_support::temp_dir dir;
    b_parser parser = make_parser(dir.file("none.db"), dir.file("out.cfg"));
    EXPECT_EQ(written_groups(parser, dir.file("out.cfg")),
              (std::vector<std::string>{"%constants", "%no_checked_data", "%safety_data",
                                        "%pic_register"}));
}

// The project lists z/a_i, a//b_i, the machine, z/a_i again and m/a_i. Ordered by path they become
// a//b_i, m/a_i, z/a_i, hence "b_i a_i a_i". Listing order would put a_i first, and ordering by
// name would put b_i last.
TEST(BParser, ImplementationsAreScannedInTheOrderOfTheirFilePath) {
    test_support::temp_dir dir;
    const std::string base = dir.path() + "/";
    write_file(dir.file("p.db"),
               "<db_xml><project>"
               "<component_file path=\"" +
                   base +
                   "z\" name=\"a_i\" suffix=\"imp\"/>"
                   "<component_file path=\"" +
                   base +
                   "a/\" name=\"b_i\" suffix=\"imp\"/>"
                   "<component_file path=\"" +
                   base +
                   "a\" name=\"b\" suffix=\"mch\"/>"
                   "<component_file path=\"" +
                   base +
                   "z\" name=\"a_i\" suffix=\"imp\"/>"
                   "<component_file path=\"" +
                   base +
                   "m\" name=\"a_i\" suffix=\"imp\"/>"
                   "</project></db_xml>");
    // Every file holds the same text, so only paths and suffixes can decide what is listed and in
    // which order.
    const std::string pragma = "// pragma CONSTANTS\nVALUES\n";
    for (const char* sub : {"a", "m", "z"}) {
        std::filesystem::create_directory(dir.file(sub));
    }
    write_file(dir.file("a/b_i.imp"), pragma);
    write_file(dir.file("m/a_i.imp"), pragma);
    write_file(dir.file("z/a_i.imp"), pragma);
    // The machine is not an implementation: its file is never read.
    write_file(dir.file("a/b.imp"), pragma);
    b_parser parser = make_parser(dir.file("p.db"), dir.file("out.cfg"));
    parser.parse();
    // Keyed by file path ("a//b_i.imp" first), the repeated z/a_i once.
    EXPECT_EQ(written_groups(parser, dir.file("out.cfg")).at(0), "%constants b_i a_i a_i");
}

TEST(BParser, ParseFillsTheGroupLines) {
    test_support::temp_dir dir;
    // The trailing slash is part of each component's path here, as all four files lie directly in
    // the temporary directory.
    std::string base = dir.path() + "/";
    write_file(dir.file("p.db"),
               "<db_xml><project>"
               "<component_file path=\"" +
                   base +
                   "\" name=\"b_i\" suffix=\"imp\"/>"
                   "<component_file path=\"" +
                   base +
                   "\" name=\"a_i\" suffix=\"imp\"/>"
                   "<component_file path=\"" +
                   base +
                   "\" name=\"c_i\" suffix=\"imp\"/>"
                   "<component_file path=\"" +
                   base +
                   "\" name=\"d_i\" suffix=\"imp\"/>"
                   "</project></db_xml>");
    write_file(dir.file("a_i.imp"), "// pragma CONSTANTS\nVALUES\n");
    write_file(dir.file("b_i.imp"), "/* pragma CONSTANTS */\nVALUES\n");
    write_file(dir.file("c_i.imp"), "/*pragma PIC_REGISTER*/\nINITIALISATION\n");
    write_file(dir.file("d_i.imp"), "OPERATIONS\n");
    b_parser parser = make_parser(dir.file("p.db"), dir.file("out.cfg"));
    parser.parse();
    EXPECT_EQ(written_groups(parser, dir.file("out.cfg")),
              (std::vector<std::string>{"%constants a_i b_i", "%no_checked_data", "%safety_data",
                                        "%pic_register c_i"}));
}
