// Runs the built pragmascan on project databases and implementation sources.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

using test_support::program;
using test_support::read_file;
using test_support::run;
using test_support::write_file;

namespace {

struct source_file {
    std::string path;  // relative to the project directory
    std::string text;
};

struct outcome {
    test_support::run_result result;
    // Empty when there is no such file, which is not the same as a file without content.
    std::optional<std::string> written;  // the model data group file, if any
    std::string out_path;
};

// Writes the database and the sources into a fresh directory and runs pragmascan there.
outcome pragmascan(const std::string& db, const std::vector<source_file>& sources) {
    test_support::temp_dir dir;
    write_file(dir.file("project.db"), db);
    for (const auto& s : sources) {
        std::filesystem::path p(dir.file(s.path));
        // Sources such as "m/n/a_i.imp" lie in subdirectories, which must exist before the file is
        // written.
        std::filesystem::create_directories(p.parent_path());
        write_file(p.string(), s.text);
    }
    outcome o;
    o.out_path = dir.file("model_data_group.cfg");
    // The program runs inside the fresh directory, because relative component paths are resolved
    // against the working directory. The output path is passed in full and comes back in that form
    // in the success message.
    o.result = run({program("pragmascan"), "project.db", o.out_path}, {"", dir.path(), {}});
    o.written = read_file(o.out_path);
    return o;
}

// The values go in without XML escaping, so a case can pass character references such as
// "s&#x72;c" and have the program resolve them.
std::string component(const std::string& path, const std::string& name,
                      const std::string& suffix = "imp") {
    return "<component_file path=\"" + path + "\" name=\"" + name + "\" suffix=\"" + suffix +
           "\"/>";
}

// Each string is inserted as raw XML, so a case may also pass an element that is incomplete or
// wrapped in another one.
std::string database(const std::vector<std::string>& components) {
    std::string db = "<?xml version=\"1.0\"?>\n<db_xml>\n  <project name=\"p\">\n";
    for (const auto& c : components) {
        db += "    " + c + "\n";
    }
    return db + "  </project>\n</db_xml>\n";
}

// The model data group file; each argument is the names part of its group line.
std::string group_file(const std::string& constants, const std::string& no_checked,
                       const std::string& safety, const std::string& pic) {
    // The tests compare the whole file byte for byte, so this text has to follow the program's
    // wording exactly. A names part starts with its own blank, as in " a_i b_i", and an empty one
    // leaves the bare keyword. The last line has no line end.
    return "# Model Data Group\n"
           "#\n"
           "# This configuration file sort implementations in 3 groups :\n"
           "#   - constants\n"
           "#   - no_checked_data\n"
           "#   - safety_data\n"
           "\n"
           "# Implementations containing constants definitions\n"
           "# Note : machine containing SETS have to be in the constant clause too\n"
           "%constants" +
           constants +
           "\n"
           "\n"
           "# Implementations containing data which don't have to be checked.\n"
           "# Their values can be different in each replicas\n"
           "%no_checked_data" +
           no_checked +
           "\n"
           "\n"
           "# Implementations containing data that have to be checked.\n"
           "# Their values must be the same in each replicas\n"
           "%safety_data" +
           safety +
           "\n"
           "\n"
           "# Implementations containing pic_register definitions.\n"
           "# Alowing them to be written by replicas\n"
           "%pic_register" +
           pic;
}

// The path appears as it was given on the command line, whether relative or full.
std::string success(const outcome& o) {
    return o.out_path + " successfully generated.\n";
}

const std::string constants_source = "// pragma CONSTANTS\nVALUES\n";

}  // namespace

// There are two kinds of failure. A file that is missing, blank or not well-formed XML could not
// be opened; one that parses but has no project directly inside a top-level db_xml is empty. The
// case with the NUL byte gives its length, 27 characters of document, the NUL and two more,
// because a plain literal would end at the NUL.
TEST(Pragmascan, DatabaseLoadFailures) {
    struct {
        const char* name;
        std::optional<std::string> db;  // nullopt: no file at all
        std::string err;
    } cases[] = {
        {"zero bytes", std::string(), "Couldn't open db file, at project.db\n"},
        {"blanks only, no node", std::string(" \n\t\r\n"),
         "Couldn't open db file, at project.db\n"},
        {"not XML", std::string("component_file path=a name=b suffix=imp\n"),
         "Couldn't open db file, at project.db\n"},
        {"element not closed", std::string("<db_xml><project>"),
         "Couldn't open db file, at project.db\n"},
        {"attribute not quoted", std::string("<db_xml><project><component_file path=a/>"),
         "Couldn't open db file, at project.db\n"},
        {"NUL byte after the document", std::string("<db_xml><project/></db_xml>\0<x", 30),
         "Couldn't open db file, at project.db\n"},
        {"missing file", std::nullopt, "Couldn't open db file, at project.db\n"},
        {"wrong root", std::string("<db><project/></db>"), "empty .db file\n"},
        {"comment only", std::string("<!-- db_xml -->"), "empty .db file\n"},
        {"no project", std::string("<db_xml><projects/></db_xml>"), "empty .db file\n"},
        {"project nested deeper",
         std::string("<db_xml><group><project>" + component("a", "x_i") +
                     "</project></group></db_xml>"),
         "empty .db file\n"},
        {"db_xml not top-level", std::string("<root><db_xml><project/></db_xml></root>"),
         "empty .db file\n"},
    };
    for (const auto& c : cases) {
        test_support::temp_dir dir;
        // Without a value no file is written at all; an empty string still creates a file of zero
        // bytes.
        if (c.db) {
            write_file(dir.file("project.db"), *c.db);
        }
        std::filesystem::create_directory(dir.file("a"));
        // The source named by the too deeply nested project does exist, so that case can fail on
        // the nesting alone.
        write_file(dir.file("a/x_i.imp"), constants_source);
        auto r = run({program("pragmascan"), "project.db", "out.cfg"}, {"", dir.path(), {}});
        // A load failure reports on standard error, prints nothing on standard output and leaves
        // no output file behind.
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_FALSE(read_file(dir.file("out.cfg"))) << c.name;
    }
}

// A directory exists and can have a valid name, yet has no content to read. It must end with the
// same message as a missing file, with the blank in the path printed as it is.
TEST(Pragmascan, DatabaseThatIsADirectory) {
    test_support::temp_dir dir;
    std::filesystem::create_directory(dir.file("project dir.db"));
    auto r = run({program("pragmascan"), dir.file("project dir.db"), dir.file("out.cfg")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Couldn't open db file, at " + dir.file("project dir.db") + "\n");
    EXPECT_FALSE(read_file(dir.file("out.cfg")));
}

// Elements count when they are direct children of the project, have all three attributes and the
// exact suffix "imp"; "IMP", ".imp" and "imp " are refused. The key is the joined file path: m/n
// with a_i and m with n/a_i both give m/n/a_i.imp, so one entry remains, with the later name. Keys
// sort by bytes, so m//z_i.imp comes before m/b_i.imp, because a slash is lower than the letter b.
TEST(Pragmascan, ComponentsThatDescribeImplementations) {
    struct {
        const char* name;
        std::vector<std::string> components;
        // Sources are also written for components that must be skipped. Their absence from the
        // constants line then shows that they were passed over, not that they could not be read.
        std::vector<source_file> sources;
        std::string constants;  // expected names part of the constants line
        // An empty path attribute gives /a_i.imp, a full path, so its warning does not mention the
        // working directory. The warning for a relative path does.
        std::string err = "";   // <DIR>: the directory pragmascan runs in
    } cases[] = {
        {"no component at all", {}, {}, ""},
        {"machines, refinements and other suffixes skipped",
         {component("m", "x", "mch"), component("m", "y_i", "IMP"), component("m", "z_i", ".imp"),
          component("m", "w_i", "imp "), component("m", "v_r", "ref"), component("m", "u_i", "")},
         {{"m/x.imp", constants_source},
          {"m/y_i.imp", constants_source},
          {"m/z_i.imp", constants_source},
          {"m/w_i.imp", constants_source},
          {"m/v_r.imp", constants_source},
          {"m/u_i.imp", constants_source}},
         ""},
        {"a missing attribute skips the element",
         {"<component_file name=\"a_i\" suffix=\"imp\"/>",
          "<component_file path=\"m\" suffix=\"imp\"/>",
          "<component_file path=\"m\" name=\"b_i\"/>", component("m", "c_i")},
         {{"/a_i.imp", constants_source},
          {"m/.imp", constants_source},
          {"m/b_i.imp", constants_source},
          {"m/c_i.imp", constants_source}},
         " c_i"},
        {"empty attributes are present",
         {component("", "a_i")},
         {{"a_i.imp", constants_source}},
         "",
         "[PRAGMASCAN] WARNING: Couldn't open implementation file /a_i.imp: No such file or "
         "directory\n"},
        {"same path and name give one entry",
         {component("m", "a_i"), component("m", "a_i"), component("m", "a_i", "mch")},
         {{"m/a_i.imp", constants_source}},
         " a_i"},
        {"two components forming one file path: the later name is kept",
         {component("m/n", "a_i"), component("m", "n/a_i")},
         {{"m/n/a_i.imp", constants_source}},
         " n/a_i"},
        {"same name under two paths is listed twice",
         {component("m", "a_i"), component("n", "a_i")},
         {{"m/a_i.imp", constants_source}, {"n/a_i.imp", constants_source}},
         " a_i a_i"},
        {"ordered by file path, not document order",
         {component("b", "A_i"), component("a", "Z_i")},
         {{"b/A_i.imp", constants_source}, {"a/Z_i.imp", constants_source}},
         " Z_i A_i"},
        {"byte-wise order: capitals first",
         {component("m", "b_i"), component("m", "a_i"), component("m", "C_i")},
         {{"m/a_i.imp", constants_source},
          {"m/b_i.imp", constants_source},
          {"m/C_i.imp", constants_source}},
         " C_i a_i b_i"},
        {"a trailing slash in path is kept, which changes the order",
         {component("m", "b_i"), component("m/", "z_i")},
         {{"m/b_i.imp", constants_source}, {"m/z_i.imp", constants_source}},
         " z_i b_i"},
        {"character references are resolved",
         {component("s&#x72;c", "a&#95;i"), component("src", "b&amp;_i")},
         {{"src/a_i.imp", constants_source}, {"src/b&_i.imp", constants_source}},
         " a_i b&_i"},
        {"a missing source is read as empty",
         {component("m", "gone_i"), component("m", "here_i")},
         {{"m/here_i.imp", constants_source}},
         " here_i",
         "[PRAGMASCAN] WARNING: Couldn't open implementation file m/gone_i.imp (relative to "
         "the working directory <DIR>): No such file or directory\n"},
        {"nested component elements are not seen",
         {"<group>" + component("m", "deep_i") + "</group>", component("m", "top_i")},
         {{"m/deep_i.imp", constants_source}, {"m/top_i.imp", constants_source}},
         " top_i"},
    };
    for (const auto& c : cases) {
        auto o = pragmascan(database(c.components), c.sources);
        // A source that cannot be opened costs a warning and not the run: the status stays 0 and
        // the file is still written.
        EXPECT_EQ(o.result.status, 0) << c.name << o.result.err;
        std::string err = c.err;
        // The directory is not known until the run is over, so the mark is replaced here by the
        // parent of the output path.
        if (auto at = err.find("<DIR>"); at != std::string::npos) {
            err.replace(at, 5, std::filesystem::path(o.out_path).parent_path().string());
        }
        EXPECT_EQ(o.result.err, err) << c.name;
        EXPECT_EQ(o.result.out, success(o)) << c.name;
        EXPECT_EQ(o.written, group_file(c.constants, "", "", "")) << c.name;
    }
}

// Four components are spread over the first project, a second project, the space after the
// projects and a second db_xml. All four sources exist and would be listed if read, so a_i alone
// in the result shows where the search ends.
TEST(Pragmascan, OnlyTheFirstProjectOfTheFirstDatabaseElementCounts) {
    std::string db = "<db_xml><project>" + component("m", "a_i") + "</project><project>" +
                     component("m", "b_i") + "</project>" + component("m", "c_i") +
                     "</db_xml>\n<db_xml><project>" + component("m", "d_i") + "</project></db_xml>";
    auto o = pragmascan(db, {{"m/a_i.imp", constants_source},
                             {"m/b_i.imp", constants_source},
                             {"m/c_i.imp", constants_source},
                             {"m/d_i.imp", constants_source}});
    EXPECT_EQ(o.result.status, 0) << o.result.err;
    EXPECT_EQ(o.written, group_file(" a_i", "", "", ""));
}

// The text from database() brings its own declaration, so this document has two of them after the
// byte order mark, the first ended by CRLF. The component must still be found.
TEST(Pragmascan, ByteOrderMarkAndDeclaration) {
    std::string db = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" +
                     database({component("m", "a_i")});
    auto o = pragmascan(db, {{"m/a_i.imp", constants_source}});
    EXPECT_EQ(o.result.status, 0) << o.result.err;
    EXPECT_EQ(o.written, group_file(" a_i", "", "", ""));
}

TEST(Pragmascan, PragmaAndClauseLines) {
    // One implementation a_i per case; `group` tells which group line lists it.
    enum group { none, constants, no_checked, safety, pic };
    enum verdict { fine, useless, missing };
    const std::string mb(1024 * 1024, 'x');
    struct {
        const char* name;
        std::string source;
        // Also serves as the index into `names` below, so the enumerators have to keep their
        // values from 0 to 4.
        group listed;
        verdict judged;
    } cases[] = {
        {"block comment, safety", "/* pragma SAFETY_VARS */\nVALUES\n", safety, fine},
        {"line comment, constants", "// pragma CONSTANTS\nVALUES\n", constants, fine},
        {"no blanks at all", "//pragmaNO_CHK_VARS\nINITIALISATION\n", no_checked, fine},
        {"tabs and leading blanks", " \t/*\tpragma \tPIC_REGISTER*/\n\tINITIALISATION x := 0\n",
         pic, fine},
        {"keyword followed by more characters", "/* pragma SAFETY_VARS_2 */\nVALUES\n", safety,
         fine},
        {"pragma in capitals", "// PRAGMA CONSTANTS\nVALUES\n", none, missing},
        {"pragma capitalised", "// Pragma CONSTANTS\nVALUES\n", none, missing},
        {"keyword in lower case", "// pragma constants\nVALUES\n", none, missing},
        {"unknown keyword", "// pragma VARIABLES\nVALUES\n", none, missing},
        {"code before the comment", "x := 1; // pragma CONSTANTS\nVALUES\n", none, missing},
        {"other comment opening", "# pragma CONSTANTS\nVALUES\n", none, missing},
        {"clause word with more characters", "// pragma CONSTANTS\nVALUES_x\n", constants, fine},
        {"clause word further on a line", "// pragma CONSTANTS\nEND VALUES\n", constants, useless},
        {"clause word in lower case", "// pragma CONSTANTS\nvalues\n", constants, useless},
        {"pragma line holding a clause word", "/* pragma CONSTANTS */ VALUES\n", constants,
         useless},
        {"clause before the pragma", "INITIALISATION\n/* pragma SAFETY_VARS */\n", safety, fine},
        {"CRLF line ends", "// pragma CONSTANTS\r\nVALUES\r\n", constants, fine},
        {"last line without line end", "// pragma CONSTANTS\nVALUES", constants, fine},
        {"pragma only, in a file without line end", "/* pragma PIC_REGISTER */", pic, useless},
        {"neither pragma nor clause", "IMPLEMENTATION a_i\nOPERATIONS\nEND\n", none, fine},
        {"empty file", "", none, fine},
        {"second pragma after the clause is not seen",
         "// pragma CONSTANTS\nVALUES\n// pragma SAFETY_VARS\n", constants, fine},
        {"1 MB line ahead of the pragma", mb + "\n// pragma SAFETY_VARS\nVALUES\n", safety, fine},
        {"1 MB pragma line", "// pragma NO_CHK_VARS " + mb + "\nVALUES\n", no_checked, fine},
        {"1 MB clause line without pragma", "INITIALISATION " + mb + "\n", none, missing},
    };
    for (const auto& c : cases) {
        auto o = pragmascan(database({component("m", "a_i")}), {{"m/a_i.imp", c.source}});
        // No output file exists in this case, so the comparison of its content is skipped.
        if (c.judged == missing) {
            EXPECT_EQ(o.result.status, 1) << c.name;
            EXPECT_EQ(o.result.out, "") << c.name;
            EXPECT_EQ(o.result.err, "[PRAGMASCAN] ERROR: a_i implementation must contain pragma.\n")
                << c.name;
            EXPECT_FALSE(o.written) << c.name;
            continue;
        }
        // One slot for each enumerator of `group`. Slot 0 belongs to `none` and is not passed to
        // group_file, so a name put there must not appear in the file.
        std::string names[5];
        names[c.listed] = " a_i";
        EXPECT_EQ(o.result.status, 0) << c.name;
        EXPECT_EQ(o.result.err, "") << c.name;
        EXPECT_EQ(
            o.result.out,
            (c.judged == useless
                 ? std::string("[PRAGMASCAN] WARNING: Useless pragma in a_i implementation.\n")
                 : std::string()) +
                success(o))
            << c.name;
        EXPECT_EQ(o.written,
                  group_file(names[constants], names[no_checked], names[safety], names[pic]))
            << c.name;
    }
}

TEST(Pragmascan, GroupsFollowTheFilePaths) {
    auto o = pragmascan(
        database({component("p", "pic_i"), component("d", "cst_b_i"), component("c", "cst_a_i"),
                  component("e", "safe_i"), component("f", "plain_i"), component("g", "chk_i"),
                  component("h", "useless_i")}),
        {{"p/pic_i.imp", "/* pragma PIC_REGISTER */\nINITIALISATION\n"},
         {"d/cst_b_i.imp", "// pragma CONSTANTS\nVALUES\n"},
         {"c/cst_a_i.imp", "/* pragma CONSTANTS */\nVALUES\n"},
         {"e/safe_i.imp", "/* pragma SAFETY_VARS */\nINITIALISATION\n"},
         {"f/plain_i.imp", "OPERATIONS\n"},
         {"g/chk_i.imp", "// pragma NO_CHK_VARS\nINITIALISATION\n"},
         {"h/useless_i.imp", "// pragma SAFETY_VARS\nOPERATIONS\n"}});
    EXPECT_EQ(o.result.status, 0) << o.result.err;
    EXPECT_EQ(o.result.out,
              "[PRAGMASCAN] WARNING: Useless pragma in useless_i implementation.\n" + success(o));
    EXPECT_EQ(o.written, group_file(" cst_a_i cst_b_i", " chk_i", " safe_i useless_i", " pic_i"));
}

TEST(Pragmascan, EveryMissingPragmaIsReportedAndNothingWritten) {
    test_support::temp_dir dir;
    write_file(dir.file("project.db"), database({component(".", "c_i"), component(".", "a_i"),
                                                 component(".", "b_i"), component(".", "d_i")}));
    write_file(dir.file("a_i.imp"), "INITIALISATION\n");
    write_file(dir.file("b_i.imp"), "// pragma CONSTANTS\nOPERATIONS\n");
    write_file(dir.file("c_i.imp"), "VALUES\n");
    write_file(dir.file("d_i.imp"), "/* pragma SAFETY_VARS */\nINITIALISATION\n");
    // An output file from before shows whether a failed run touches it.
    write_file(dir.file("out.cfg"), "earlier content");
    auto r = run({program("pragmascan"), "project.db", "out.cfg"}, {"", dir.path(), {}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[PRAGMASCAN] WARNING: Useless pragma in b_i implementation.\n");
    EXPECT_EQ(r.err,
              "[PRAGMASCAN] ERROR: a_i implementation must contain pragma.\n"
              "[PRAGMASCAN] ERROR: c_i implementation must contain pragma.\n");
    // The old content must survive, so the output file may not be emptied before all the sources
    // have been judged.
    EXPECT_EQ(read_file(dir.file("out.cfg")), "earlier content");
}

TEST(Pragmascan, MultiplePragmaStopsAtOnce) {
    struct {
        const char* name;
        // Goes into the middle one of three sources, so that there is one to read before it and
        // one after it.
        std::string source;
    } cases[] = {
        {"two pragmas ahead of the clause", "// pragma CONSTANTS\n// pragma CONSTANTS\nVALUES\n"},
        {"two groups", "/* pragma SAFETY_VARS */\n/* pragma NO_CHK_VARS */\nINITIALISATION\n"},
        {"two pragmas and no clause", "// pragma CONSTANTS\n//pragma PIC_REGISTER\n"},
    };
    for (const auto& c : cases) {
        auto o = pragmascan(
            database({component("m", "a_i"), component("m", "b_i"), component("m", "c_i")}),
            {{"m/a_i.imp", "VALUES\n"},
             {"m/b_i.imp", c.source},
             {"m/c_i.imp", "INITIALISATION\n"}});
        EXPECT_EQ(o.result.status, 1) << c.name;
        EXPECT_EQ(o.result.out, "") << c.name;
        // The two messages appear in the order of the scan. The second ends without a full stop,
        // and the comparison is exact.
        EXPECT_EQ(o.result.err,
                  "[PRAGMASCAN] ERROR: a_i implementation must contain pragma.\n"
                  "[PRAGMASCAN] ERROR: Multiple pragma definition in b_i\n")
            << c.name;
        EXPECT_FALSE(o.written) << c.name;
    }
}

// The database and the source are in order here, so the output path alone decides the result.
TEST(Pragmascan, OutputFileThatCannotBeWritten) {
    test_support::temp_dir dir;
    write_file(dir.file("project.db"), database({component(".", "a_i")}));
    write_file(dir.file("a_i.imp"), constants_source);
    // The first two paths cannot be opened for writing: one lies in a directory that does not
    // exist, the other is itself a directory. /dev/full opens normally, but on Linux each write to
    // it fails for lack of space, so the program has to check its writes and not just the opening.
    struct {
        std::string path;
        std::string message;
    } cases[] = {
        {dir.file("no/such/dir/out.cfg"), "Couldn't open output file, at "},
        {dir.path(), "Couldn't open output file, at "},
        {"/dev/full", "Couldn't write output file, at "},
    };
    for (const auto& c : cases) {
        auto r = run({program("pragmascan"), "project.db", c.path}, {"", dir.path(), {}});
        EXPECT_EQ(r.status, 1) << c.path;
        // These messages go to standard output, unlike the ones about the database, and standard
        // error stays empty.
        EXPECT_EQ(r.out, c.message + c.path + "\n") << c.path;
        EXPECT_EQ(r.err, "") << c.path;
    }
}

// Covers the argument counts: none prints the usage, one falls back to the default output name,
// and more than two behave like two.
TEST(Pragmascan, CommandLine) {
    test_support::temp_dir dir;
    write_file(dir.file("project.db"), database({component(".", "a_i")}));
    write_file(dir.file("a_i.imp"), constants_source);
    const std::string expected = group_file(" a_i", "", "", "");

    // The usage text names the program by the path it was started with and goes to standard
    // output, yet the status is 1.
    auto usage = run({program("pragmascan")}, {"", dir.path(), {}});
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.out, "Usage : " + program("pragmascan") +
                             " [.db file] [output file]\n"
                             "  [.db file]           : path of .db file\n"
                             "  [output_file.cfg]    : output configuration file used by Mavric "
                             "(model_data_group.cfg by default)\n");
    EXPECT_EQ(usage.err, "");

    // The database alone: the default name in the working directory.
    auto alone = run({program("pragmascan"), "project.db"}, {"", dir.path(), {}});
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.out, "model_data_group.cfg successfully generated.\n");
    EXPECT_EQ(read_file(dir.file("model_data_group.cfg")), expected);

    // Arguments after the second are ignored; an existing file is replaced.
    write_file(dir.file("out.cfg"), std::string(5000, '#'));
    // The 5000 characters already in out.cfg are more than the new text needs. Had the file been
    // overwritten without being cut, the rest of them would follow the new text and the comparison
    // would fail.
    auto extra =
        run({program("pragmascan"), "project.db", "out.cfg", "more", "args"}, {"", dir.path(), {}});
    EXPECT_EQ(extra.status, 0) << extra.err;
    EXPECT_EQ(extra.out, "out.cfg successfully generated.\n");
    EXPECT_EQ(read_file(dir.file("out.cfg")), expected);
    // The third argument must not be taken as another output file.
    EXPECT_FALSE(read_file(dir.file("more")));
}

// Runs inside the example project, where the relative paths of its database lead to the sources,
// and writes to a temporary directory so that the source tree stays as it is. One of the project's
// sources, speed_average_i, is in no group and causes no message.
TEST(Pragmascan, ExampleProject) {
    test_support::temp_dir dir;
    auto r = run({program("pragmascan"), "speed_monitor.db", dir.file("mdg.cfg")},
                 {"", std::string(TOOLS_SOURCE_DIR) + "/examples/bproject", {}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, dir.file("mdg.cfg") + " successfully generated.\n");
    EXPECT_EQ(
        read_file(dir.file("mdg.cfg")),
        group_file(" cst_limits_i cst_wheel_i", " ctx_ticks_i", " ctx_speed_i", " reg_can_i"));
}

// Run from another directory, the implementations' relative paths name nothing: each one
// is named on standard error, and the run still ends as written, with empty groups.
TEST(Pragmascan, ImplementationsThatCannotBeRead) {
    test_support::temp_dir dir;
    // A full path, so the database is found from either working directory. The component paths in
    // it stay relative and follow the working directory, not the place of the database.
    const std::string db = std::string(TOOLS_SOURCE_DIR) + "/examples/bproject/speed_monitor.db";
    // Makes a directory with the name of a source file. From dir.path() the relative path leads to
    // it; from dir.file("src") the same path would need a second src inside and names nothing.
    std::filesystem::create_directories(dir.file("src/context/ctx_speed_i.imp"));
    const std::string missing = "No such file or directory";
    const struct {
        std::string label;
        std::string working_dir;
        // Entry i belongs to entry i of `paths` below, so both lists need six entries in the same
        // order.
        std::vector<std::string> reasons;  // per implementation, in path order
    } cases[] = {
        {"another directory",
         dir.file("src"),
         {missing, missing, missing, missing, missing, missing}},
        {"a directory in place of an implementation",
         dir.path(),
         {missing, missing, "Is a directory", missing, missing, missing}},
    };
    // This is the order in which the warnings come, sorted by bytes: "constants" stands before
    // "context" because s is lower than t.
    const std::vector<std::string> paths = {
        "src/constants/cst_limits_i.imp", "src/constants/cst_wheel_i.imp",
        "src/context/ctx_speed_i.imp",    "src/context/ctx_ticks_i.imp",
        "src/drivers/reg_can_i.imp",      "src/services/speed_average_i.imp"};
    for (const auto& c : cases) {
        const std::string out = dir.file("groups.cfg");
        auto r = run({program("pragmascan"), db, out}, {"", c.working_dir, {}});
        // Standard error is compared as a whole, so a warning that is missing, repeated or out of
        // order fails the test.
        std::string err;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            err += "[PRAGMASCAN] WARNING: Couldn't open implementation file " + paths[i] +
                   " (relative to the working directory " + c.working_dir + "): " + c.reasons[i] +
                   "\n";
        }
        EXPECT_EQ(r.status, 0) << c.label;
        EXPECT_EQ(r.out, out + " successfully generated.\n") << c.label;
        EXPECT_EQ(r.err, err) << c.label;
        // Both cases write to the same path, so the second run replaces the file of the first.
        EXPECT_EQ(read_file(out), group_file("", "", "", "")) << c.label;
    }
}
