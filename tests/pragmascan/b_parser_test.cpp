// Unit tests of b_parser on small projects written into a temporary directory.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/regex.h"
#include "pragmascan/b_parser.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

using pragmascan::b_parser;
using test_support::write_file;

namespace {

b_parser make_parser(const std::string& db, const std::string& out) {
    return b_parser(
        db, out,
        tools::regex(
            R"re(^[\t ]*(?:\/\/|\/\*)[\t ]*pragma[\t ]*(CONSTANTS|NO_CHK_VARS|SAFETY_VARS|PIC_REGISTER).*$)re"),
        tools::regex(R"re(^[\t ]*(INITIALISATION|VALUES).*$)re"));
}

}  // namespace

// The parser is not asked to read anything here, so the database need not exist. Each group line
// starts as its bare keyword, and parse() adds the names to it.
TEST(BParser, StartsWithEmptyGroups) {
    b_parser parser = make_parser("none.db", "none.cfg");
    EXPECT_TRUE(parser.get_implementations().empty());
    EXPECT_EQ(parser.get_constants_group(), "%constants");
    EXPECT_EQ(parser.get_no_checked_group(), "%no_checked_data");
    EXPECT_EQ(parser.get_safety_group(), "%safety_data");
    EXPECT_EQ(parser.get_pic_register_group(), "%pic_register");
}

// The key is path, slash, name and ".imp", joined without tidying: path "a/" gives "a//b_i.imp".
// Of the five elements, the one with suffix mch is skipped and the repeated z/a_i falls together
// with the first, which leaves three. No source files are written, since building the list does
// not need them.
TEST(BParser, ImplementationsListIsKeyedByFilePath) {
    test_support::temp_dir dir;
    write_file(dir.file("p.db"),
               "<db_xml><project>"
               "<component_file path=\"z\" name=\"a_i\" suffix=\"imp\"/>"
               "<component_file path=\"a/\" name=\"b_i\" suffix=\"imp\"/>"
               "<component_file path=\"a\" name=\"b\" suffix=\"mch\"/>"
               "<component_file path=\"z\" name=\"a_i\" suffix=\"imp\"/>"
               "<component_file path=\"m\" name=\"a_i\" suffix=\"imp\"/>"
               "</project></db_xml>");
    b_parser parser = make_parser(dir.file("p.db"), dir.file("out.cfg"));
    parser.build_implementations_list();
    const std::map<std::string, std::string> expected{
        {"a//b_i.imp", "b_i"}, {"m/a_i.imp", "a_i"}, {"z/a_i.imp", "a_i"}};
    EXPECT_EQ(parser.get_implementations(), expected);
}

TEST(BParser, ParseFillsTheGroupLines) {
    test_support::temp_dir dir;
    // The slash at the end doubles the one the parser adds, which the system accepts when the file
    // is opened.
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
    // parse() builds the implementations list itself, so no call to build_implementations_list()
    // comes before it.
    parser.parse();
    EXPECT_EQ(parser.get_implementations().size(), 4u);
    EXPECT_EQ(parser.get_constants_group(), "%constants a_i b_i");
    EXPECT_EQ(parser.get_no_checked_group(), "%no_checked_data");
    EXPECT_EQ(parser.get_safety_group(), "%safety_data");
    EXPECT_EQ(parser.get_pic_register_group(), "%pic_register c_i");
}
