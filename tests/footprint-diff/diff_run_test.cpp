// footprint-diff run on reports in the layout of footprint -json: the changes it lists,
// the budgets and their exit statuses, the Markdown file and every error.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

struct section_spec {
    std::string name;
    std::int64_t size;
};
struct symbol_spec {
    std::string name;
    std::string section;
    std::int64_t size;
};

// A report with FLASH of `flash_length` bytes of which `flash_used` are used, a RAM of
// 0x8000 bytes, the sections in one block and the symbols in their sections.
json make_report(std::int64_t flash_length, std::int64_t flash_used,
                 const std::vector<section_spec>& sections,
                 const std::vector<symbol_spec>& symbols) {
    json r;
    r["format"] = "footprint report";
    r["schema_version"] = 1;
    r["generated"] = "Fri Dec 18 12:00:00 2026";
    r["configuration"] = "footprint.cfg";
    r["image"] = "app.elf";
    r["output_mapping"] = "app.output_mapping";
    auto memory = [](const char* name, std::int64_t length, std::int64_t used) {
        return json{{"name", name},
                    {"origin", 0},
                    {"start", 0},
                    {"length", length},
                    {"used", used},
                    {"free", length - used},
                    {"used_percent", nullptr},
                    {"free_percent", nullptr}};
    };
    r["memories"] = {memory("FLASH", flash_length, flash_used), memory("RAM", 0x8000, 100),
                     memory("BOOTLOADER", 0, 0)};
    r["summary"] = json::object();
    std::int64_t total = 0;
    r["sections"] = json::array();
    for (const auto& s : sections) {
        r["sections"].push_back({{"name", s.name},
                                 {"block", 1},
                                 {"start", total},
                                 {"size", s.size},
                                 {"used", s.size},
                                 {"source", "FLASH"}});
        total += s.size;
    }
    r["blocks"] = {{{"number", 1},
                    {"start", 0},
                    {"end", total - 1},
                    {"size", total},
                    {"sections", sections.size()}}};
    r["unplaced_symbols"] = json::array();
    r["symbols"] = json::array();
    for (const auto& s : symbols) {
        r["symbols"].push_back({{"name", s.name},
                                {"address", 0},
                                {"size", s.size},
                                {"pointer", false},
                                {"source", "[C] elf file"},
                                {"section", s.section}});
    }
    r["symbol_count"] = symbols.size();
    r["unplaced_symbol_count"] = 0;
    return r;
}

class diff_files {
  public:
    std::string write(const std::string& name, const std::string& text) {
        test_support::write_file(dir_.file(name), text);
        return dir_.file(name);
    }
    std::string write(const std::string& name, const json& report) {
        return write(name, report.dump(1));
    }
    std::string write(const std::string& name, const char* text) {
        return write(name, std::string(text));
    }
    std::string file(const std::string& name) const { return dir_.file(name); }

  private:
    test_support::temp_dir dir_;
};

test_support::run_result diff(std::vector<std::string> args) {
    args.insert(args.begin(), test_support::program("footprint-diff"));
    return test_support::run(args);
}

const std::vector<section_spec> base_sections = {
    {".NR_CST", 1000}, {".R1_VAR", 200}, {".R1_FN", 300}, {".OLD", 30}};

// Each case changes the sections of the new report and expects these lines (leading blanks
// and column padding squeezed) in the sections table, in this order.
TEST(FootprintDiffChanges, SectionsAreListedByTheSizeOfTheChange) {
    struct change_case {
        const char* label;
        std::vector<section_spec> new_sections;
        std::vector<std::string> rows;
    } cases[] = {
        {"grown",
         {{".NR_CST", 1500}, {".R1_VAR", 200}, {".R1_FN", 300}, {".OLD", 30}},
         {".NR_CST 1000 1500 +500", ".R1_VAR 200 200 0"}},
        {"shrunk",
         {{".NR_CST", 1000}, {".R1_VAR", 150}, {".R1_FN", 300}, {".OLD", 30}},
         {".R1_VAR 200 150 -50", ".NR_CST 1000 1000 0"}},
        {"added and removed",
         {{".NR_CST", 1000}, {".R1_VAR", 200}, {".R1_FN", 300}, {".NEW", 40}},
         {".NEW - 40 +40 added", ".OLD 30 - -30 removed", ".NR_CST 1000 1000 0"}},
        {"renamed",
         {{".NR_CST", 1000}, {".R1_CHK_VAR", 200}, {".R1_FN", 300}, {".OLD", 30}},
         {".R1_CHK_VAR - 200 +200 added", ".R1_VAR 200 - -200 removed"}},
        {"largest change first, either way",
         {{".NR_CST", 990}, {".R1_VAR", 300}, {".R1_FN", 0}, {".OLD", 31}},
         {".R1_FN 300 0 -300", ".R1_VAR 200 300 +100", ".NR_CST 1000 990 -10", ".OLD 30 31 +1"}},
    };
    for (const auto& c : cases) {
        diff_files files;
        const auto old_path =
            files.write("old.json", make_report(0x80000, 1530, base_sections, {}));
        const auto new_path =
            files.write("new.json", make_report(0x80000, 1530, c.new_sections, {}));
        const auto result = diff({old_path, new_path});
        EXPECT_EQ(result.status, 0) << c.label << result.err;
        // Squeeze the runs of blanks so that the rows read as words.
        std::string squeezed;
        for (const char ch : result.out) {
            if (ch != ' ' ||
                (!squeezed.empty() && squeezed.back() != ' ' && squeezed.back() != '\n')) {
                squeezed += ch;
            }
        }
        std::size_t at = squeezed.find("Sections (bytes)");
        ASSERT_NE(at, std::string::npos) << c.label;
        for (const std::string& row : c.rows) {
            const auto found = squeezed.find("\n" + row + "\n", at);
            EXPECT_NE(found, std::string::npos) << c.label << ": " << row << "\n" << result.out;
            at = found == std::string::npos ? at : found;
        }
        EXPECT_LT(at, squeezed.find("Blocks (bytes)")) << c.label;
    }
}

TEST(FootprintDiffChanges, SymbolsAddedRemovedAndChangedLargestFirst) {
    diff_files files;
    std::vector<symbol_spec> old_symbols = {{"table", ".NR_CST", 800},
                                            {"gone", ".R1_VAR", 16},
                                            {"same", ".R1_FN", 100},
                                            {"twice", ".R1_FN", 4},
                                            {"twice", ".R1_FN", 8}};
    std::vector<symbol_spec> new_symbols = {{"table", ".NR_CST", 1000},
                                            {"fresh", ".R1_VAR", 24},
                                            {"same", ".R1_FN", 100},
                                            {"twice", ".R1_FN", 4},
                                            {"twice", ".R1_FN", 12}};
    for (int i = 0; i < 30; ++i) {
        new_symbols.push_back({"many_" + std::to_string(i), ".R1_FN", 1});
    }
    const auto old_path =
        files.write("old.json", make_report(0x80000, 0, base_sections, old_symbols));
    const auto new_path =
        files.write("new.json", make_report(0x80000, 0, base_sections, new_symbols));
    auto result = diff({old_path, new_path});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Symbols (bytes): 31 added, 1 removed, 2 changed; the 20 largest "
                              "changes shown (--all for all)\n"),
              std::string::npos)
        << result.out;
    const auto table = result.out.find("table ");
    const auto fresh = result.out.find("fresh ");
    const auto gone = result.out.find("gone ");
    const auto twice = result.out.find("twice ");
    ASSERT_NE(twice, std::string::npos);
    EXPECT_TRUE(table < fresh && fresh < gone && gone < twice) << result.out;
    EXPECT_NE(result.out.find("+200\n"), std::string::npos);
    EXPECT_NE(result.out.find("+24  added\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("-16  removed\n"), std::string::npos);
    EXPECT_EQ(result.out.find("same "), std::string::npos);
    EXPECT_EQ(result.out.find("many_19 "), std::string::npos);

    result = diff({"--all", old_path, new_path});
    EXPECT_NE(result.out.find("many_29 "), std::string::npos);
    EXPECT_NE(result.out.find("2 changed\n"), std::string::npos);
    result = diff({old_path, new_path, "--top", "2"});
    EXPECT_NE(result.out.find("the 2 largest changes shown"), std::string::npos);
    EXPECT_EQ(result.out.find("gone "), std::string::npos);
}

// Budgets on FLASH of 10000 bytes; the old report uses 9000.
TEST(FootprintDiffBudgets, ExitStatusAtAndAboveTheLimit) {
    struct budget_case {
        std::vector<std::string> options;
        std::int64_t new_used;
        int status;
        const char* line;  // expected on standard output
    } cases[] = {
        {{"--max-use", "FLASH=9500"},
         9500,
         0,
         "within budget: FLASH use 9500 bytes within the budget of 9500 bytes"},
        {{"--max-use", "FLASH=9500"},
         9501,
         2,
         "BUDGET EXCEEDED: FLASH use 9501 bytes over the budget of 9500 bytes"},
        {{"--max-use", "flash=0x251c"}, 9500, 0, "within budget: FLASH use 9500"},
        {{"--max-use=FLASH=95%"},
         9500,
         0,
         "within budget: FLASH use 9500 bytes within the budget of 95% of 10000 bytes"},
        {{"--max-use", "FLASH=95%"},
         9501,
         2,
         "BUDGET EXCEEDED: FLASH use 9501 bytes over the budget of 95% of 10000 bytes"},
        {{"--max-use", "FLASH=95.01%"}, 9501, 0, "within budget"},
        {{"--max-use", "FLASH=95.5%"}, 9551, 2, "BUDGET EXCEEDED"},
        {{"--max-growth", "FLASH=0"},
         9000,
         0,
         "within budget: FLASH growth 0 bytes within the budget of 0 bytes"},
        {{"--max-growth", "FLASH=0"},
         9001,
         2,
         "BUDGET EXCEEDED: FLASH growth +1 bytes over the budget of 0 bytes"},
        {{"--max-growth", "FLASH=0"}, 8000, 0, "FLASH growth -1000 bytes within"},
        {{"--max-growth", "FLASH=1%"},
         9100,
         0,
         "within budget: FLASH growth +100 bytes within the budget of 1% of 10000 bytes"},
        {{"--max-growth", "FLASH=1%"}, 9101, 2, "BUDGET EXCEEDED: FLASH growth +101"},
        {{"--max-growth", "RAM=0", "--max-use", "FLASH=100%"}, 10000, 0, "Within every budget\n"},
        {{"--max-use", "RAM=99", "--max-use", "FLASH=9999"}, 9000, 2, "1 of 2 budgets exceeded\n"},
        {{"--max-use", "BOOTLOADER=0%"},
         9000,
         0,
         "BOOTLOADER use 0 bytes within the budget of 0% of 0 bytes"},
    };
    for (const auto& c : cases) {
        diff_files files;
        std::vector<std::string> args = c.options;
        args.push_back(files.write("old.json", make_report(10000, 9000, base_sections, {})));
        args.push_back(files.write("new.json", make_report(10000, c.new_used, base_sections, {})));
        const auto result = diff(args);
        EXPECT_EQ(result.status, c.status) << c.options[0] << " " << c.new_used << result.err;
        EXPECT_NE(result.out.find(c.line), std::string::npos)
            << c.options[0] << " " << c.new_used << "\n"
            << result.out;
        EXPECT_EQ(result.err, "");
    }
}

TEST(FootprintDiffMarkdown, WritesTheSameTablesForAPullRequest) {
    diff_files files;
    const auto old_path =
        files.write("old.json", make_report(10000, 9000, base_sections, {{"a|b", ".R1_FN", 4}}));
    const auto new_path =
        files.write("new.json", make_report(10000, 9600, base_sections, {{"a|b", ".R1_FN", 8}}));
    const auto md = files.file("size.md");
    const auto result = diff({"--markdown", md, "--max-use", "FLASH=95%", old_path, new_path});
    EXPECT_EQ(result.status, 2);
    const std::string text = test_support::read_file(md).value_or("");
    EXPECT_EQ(text.rfind("## footprint-diff: " + old_path + " -> " + new_path + "\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("| Memory | Old | New | Change |\n| --- | ---: | ---: | ---: |\n"
                        "| FLASH | 9000 | 9600 | +600 |\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("| a\\|b | .R1\\_FN | \\[C] elf file | 4 | 8 | +4 |  |\n"),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find(
            "- BUDGET EXCEEDED: FLASH use 9600 bytes over the budget of 95% of 10000 bytes\n"),
        std::string::npos);
    EXPECT_NE(text.find("**1 of 1 budget exceeded**"), std::string::npos);
}

// Names are carried one byte per character; the comparison prints the bytes.
TEST(FootprintDiffNames, BytesOfTheReportComeBack) {
    diff_files files;
    const std::string old_report =
        make_report(10000, 0, base_sections, {{"x", ".R1_FN", 4}}).dump();
    std::string new_report = make_report(10000, 0, base_sections, {{"NAME", ".R1_FN", 4}}).dump();
    new_report.replace(new_report.find("NAME"), 4, "q\\\"\\\\\\u00e9\\u00ff\\u0001");
    const auto result =
        diff({files.write("old.json", old_report), files.write("new.json", new_report)});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("q\"\\\xe9\xff\x01 "), std::string::npos) << result.out;
}

TEST(FootprintDiffErrors, EachEndsWithStatusOneAndNamesTheFile) {
    diff_files files;
    const auto good = files.write("good.json", make_report(10000, 0, base_sections, {}));
    json other = make_report(10000, 0, base_sections, {});
    other["schema_version"] = 2;
    json no_sections = make_report(10000, 0, base_sections, {});
    no_sections.erase("sections");
    json wrong_type = make_report(10000, 0, base_sections, {});
    wrong_type["sections"][0]["size"] = "large";
    json negative = make_report(10000, 0, base_sections, {});
    negative["memories"][0]["length"] = -5;
    struct error_case {
        std::vector<std::string> args;
        std::string message;  // the start of standard error
        int status;
    } cases[] = {
        {{files.file("missing.json"), good},
         "Error : cannot read " + files.file("missing.json") + ": No such file or directory\n",
         1},
        {{good, files.file("")}, "Error : cannot read " + files.file("") + ": Is a directory\n", 1},
        {{good, files.write("text.json", "not json")},
         "Error : " + files.file("text.json") + " is not JSON: ",
         1},
        {{good, files.write("empty.json", "")},
         "Error : " + files.file("empty.json") + " is not JSON: ",
         1},
        {{good,
          files.write("cut.json", make_report(10000, 0, base_sections, {}).dump().substr(0, 200))},
         "Error : " + files.file("cut.json") + " is not JSON: ",
         1},
        {{files.write("v2.json", other), good},
         "Error : " + files.file("v2.json") +
             " has schema version 2; footprint-diff reads version 1\n",
         1},
        {{good, files.write("object.json", "{\"a\": [1, 2]}")},
         "Error : " + files.file("object.json") + " is not a footprint report: no schema version\n",
         1},
        {{good, files.write("partial.json", no_sections)},
         "Error : " + files.file("partial.json") +
             " is not a footprint report: not the layout of footprint -json\n",
         1},
        {{good, files.write("type.json", wrong_type)},
         "Error : " + files.file("type.json") +
             " is not a footprint report: \"size\" is not an integer\n",
         1},
        {{good, files.write("negative.json", negative)},
         "Error : " + files.file("negative.json") +
             " is not a footprint report: \"length\" is out of range: -5\n",
         1},
        {{good}, "Error : two reports are needed, OLD and NEW\nUsage : footprint-diff", 1},
        {{good, good, good}, "Error : more than two reports given\n", 1},
        {{"--max-use", "FLASH", good, good},
         "Error : --max-use: \"FLASH\" is not MEMORY=LIMIT\n",
         1},
        {{"--max-use", "ROM=1", good, good}, "Error : --max-use: unknown memory \"ROM\"", 1},
        {{"--max-growth", "RAM=101%", good, good},
         "Error : --max-growth: \"101%\" is more than 100%\n",
         1},
        {{"--max-growth", "RAM=1.234%", good, good},
         "Error : --max-growth: \"1.234%\" is not a percentage",
         1},
        {{"--max-use", "RAM=12k", good, good}, "Error : --max-use: \"12k\" is not a byte count", 1},
        {{"--max-use", "RAM=4294967296", good, good},
         "Error : --max-use: \"4294967296\" is more than",
         1},
        {{"--top", "0", good, good}, "Error : --top: \"0\" is not a positive number\n", 1},
        {{good, good, "--max-use"}, "Error : --max-use needs a value\n", 1},
        {{"--colour", good, good}, "Error : unknown option --colour\n", 1},
        {{"--markdown", files.file("no/dir/x.md"), good, good},
         "Error : cannot write the Markdown file " + files.file("no/dir/x.md") + "\n",
         1},
        {{"--markdown", good, good, good},
         "Error : output " + good + " and input " + good + " are the same file; nothing written\n",
         1},
    };
    for (const auto& c : cases) {
        const auto result = diff(c.args);
        EXPECT_EQ(result.status, c.status) << c.message;
        EXPECT_EQ(result.err.substr(0, c.message.size()), c.message) << result.err;
    }
    // The Markdown file is never one of the reports.
    const std::string before = test_support::read_file(good).value_or("");
    const auto same = diff({"--markdown", good, good, files.write("new.json", before)});
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.err.find(good), std::string::npos) << same.err;
    EXPECT_EQ(test_support::read_file(good).value_or(""), before);
    const auto help = diff({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage : footprint-diff [OPTION]... OLD.json NEW.json\n", 0), 0u);
    const auto version = diff({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("footprint-diff ", 0), 0u) << version.out;
    // "--" ends the options: a report after it may begin with "--".
    EXPECT_EQ(diff({good, "--", good}).status, 0);
    EXPECT_EQ(diff({"--", good, "--all"}).status, 1);
}

}  // namespace
