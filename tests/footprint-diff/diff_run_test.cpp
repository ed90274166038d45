// footprint-diff run on real reports of footprint -json (of the example images and of
// generated ones) and on reports derived from them, each checked against the report's
// schema: the changes it lists, the budgets and their exit statuses, the Markdown file and
// every error.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

const std::string source_dir = TOOLS_SOURCE_DIR;
const std::string build_dir = TOOLS_BUILD_DIR;

// The violations of the report schema in the files, or empty.
std::string schema_violations(const std::vector<std::string>& files) {
    std::vector<std::string> args = {TOOLS_SYSTEM_PYTHON,
                                     source_dir + "/tests/support/validate_json.py",
                                     source_dir + "/doc/footprint-report.schema.json"};
    args.insert(args.end(), files.begin(), files.end());
    const auto result = test_support::run(args);
    return result.status == 0 ? "" : result.out + result.err;
}

// footprint -json on an image and its output mapping; the report's path.
std::string footprint_json(const std::string& config, const std::string& image,
                           const std::string& mapping, const std::string& json_path) {
    const auto result = test_support::run({test_support::program("footprint"), config, "readelf",
                                           image, mapping, "-json", json_path});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    return json_path;
}

// The reports of the two example images (the second with its calibration table enlarged),
// made once for the whole test program.
struct example_reports {
    test_support::temp_dir dir;
    std::string app;
    std::string app_large;
    example_reports() {
        const std::string image = build_dir + "/examples/image/";
        const std::string cfg = source_dir + "/examples/image/footprint.cfg";
        app = footprint_json(cfg, image + "app.elf", image + "app.output_mapping",
                             dir.file("app.json"));
        app_large = footprint_json(cfg, image + "app_large.elf", image + "app_large.output_mapping",
                                   dir.file("app_large.json"));
    }
};

const example_reports& examples() {
    static const example_reports reports;
    return reports;
}

json load(const std::string& path) {
    return json::parse(test_support::read_file(path).value_or(""), nullptr, false);
}

struct section_spec {
    std::string name;
    std::int64_t size;
};
struct symbol_spec {
    std::string name;
    std::string section;
    std::int64_t size;
};

// A report with FLASH of `flash_length` bytes of which `flash_used` are used, the sections
// in one block and the symbols in their sections; every element is a copy of one that
// footprint wrote for the example, so the keys are the writer's own.
json make_report(std::int64_t flash_length, std::int64_t flash_used,
                 const std::vector<section_spec>& sections,
                 const std::vector<symbol_spec>& symbols) {
    static const json real = load(examples().app);
    json r = real;
    json& flash = r["memories"][0];
    flash["length"] = flash_length;
    flash["used"] = flash_used;
    flash["free"] = flash_length - flash_used;
    // RAM of 0x8000 bytes with 100 used, no bootloader area: the budgets' cases count on it.
    json& ram = r["memories"][1];
    ram["length"] = 0x8000;
    ram["used"] = 100;
    ram["free"] = 0x8000 - 100;
    json& boot = r["memories"][2];
    boot["origin"] = boot["start"] = boot["length"] = boot["used"] = boot["free"] = 0;
    boot["used_percent"] = boot["free_percent"] = nullptr;
    const json section_template = real["sections"][0];
    const json block_template = real["blocks"][0];
    json symbol_template;
    for (const json& s : real["symbols"]) {
        if (s["source"] == "[C] elf file") {
            symbol_template = s;
            break;
        }
    }
    std::int64_t total = 0;
    r["sections"] = json::array();
    for (const auto& s : sections) {
        json section = section_template;
        section["name"] = s.name;
        section["block"] = 1;
        section["start"] = section["kseg0_start"] = section["kseg1_start"] = total;
        section["end"] = total + s.size - 1;
        section["size"] = section["used"] = s.size;
        r["sections"].push_back(section);
        total += s.size;
    }
    json block = block_template;
    block["number"] = 1;
    block["start"] = 0;
    block["end"] = total - 1;
    block["size"] = total;
    block["sections"] = sections.size();
    r["blocks"] = json::array({block});
    r["unplaced_symbols"] = json::array();
    r["symbols"] = json::array();
    for (const auto& s : symbols) {
        json symbol = symbol_template;
        symbol["name"] = s.name;
        symbol["address"] = 0;
        symbol["end"] = s.size > 0 ? json(s.size - 1) : json(nullptr);
        symbol["size"] = s.size;
        symbol["section"] = s.section;
        r["symbols"].push_back(symbol);
    }
    r["symbol_count"] = symbols.size();
    r["unplaced_symbol_count"] = 0;
    return r;
}

// The files of one test; the reports it writes from JSON values are checked against the
// schema by `expect_valid`.
class diff_files {
  public:
    std::string write(const std::string& name, const std::string& text) {
        test_support::write_file(dir_.file(name), text);
        return dir_.file(name);
    }
    std::string write(const std::string& name, const json& report) {
        reports_.push_back(write(name, report.dump(1)));
        return reports_.back();
    }
    std::string write(const std::string& name, const char* text) {
        return write(name, std::string(text));
    }
    std::string file(const std::string& name) const { return dir_.file(name); }
    void expect_valid() const {
        if (!reports_.empty()) {
            EXPECT_EQ(schema_violations(reports_), "");
        }
    }

  private:
    test_support::temp_dir dir_;
    std::vector<std::string> reports_;
};

test_support::run_result diff(std::vector<std::string> args) {
    args.insert(args.begin(), test_support::program("footprint-diff"));
    return test_support::run(args);
}

// The output with its runs of blanks squeezed, so that table rows read as words.
std::string squeezed(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        if (ch != ' ' || (!out.empty() && out.back() != ' ' && out.back() != '\n')) {
            out += ch;
        }
    }
    return out;
}

std::string signed_text(std::int64_t v) {
    return (v > 0 ? "+" : "") + std::to_string(v);
}

// The real reports are what footprint writes, and what the schema describes.
TEST(FootprintDiffReal, ExampleReportsFollowTheSchema) {
    EXPECT_EQ(schema_violations({examples().app, examples().app_large}), "");
}

// The example against its build with the larger calibration table: every memory and every
// section whose size changed is listed with the figures of the two reports.
TEST(FootprintDiffReal, ExamplePairListsWhatTheReportsSay) {
    const json old_report = load(examples().app);
    const json new_report = load(examples().app_large);
    const auto result = diff({examples().app, examples().app_large});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string out = squeezed(result.out);
    for (std::size_t i = 0; i < 3; ++i) {
        const json& o = old_report["memories"][i];
        const json& n = new_report["memories"][i];
        const std::int64_t before = o["used"];
        const std::int64_t after = n["used"];
        const std::string row = n["name"].get<std::string>() + " " + std::to_string(before) + " " +
                                std::to_string(after) + " " + signed_text(after - before);
        EXPECT_NE(out.find("\n" + row + "\n"), std::string::npos) << row << "\n" << result.out;
    }
    std::map<std::string, std::int64_t> old_sizes;
    for (const json& s : old_report["sections"]) {
        old_sizes[s["name"]] = s["size"].is_null() ? 0 : s["size"].get<std::int64_t>();
    }
    int grown = 0;
    for (const json& s : new_report["sections"]) {
        const std::int64_t after = s["size"].is_null() ? 0 : s["size"].get<std::int64_t>();
        const auto found = old_sizes.find(s["name"]);
        ASSERT_NE(found, old_sizes.end()) << s["name"];
        if (found->second != after) {
            ++grown;
            const std::string row = s["name"].get<std::string>() + " " +
                                    std::to_string(found->second) + " " + std::to_string(after) +
                                    " " + signed_text(after - found->second);
            EXPECT_NE(out.find("\n" + row + "\n"), std::string::npos) << row << "\n" << result.out;
        }
    }
    EXPECT_GT(grown, 0) << "the larger table changes no section";
    const auto same = diff({examples().app, examples().app});
    EXPECT_EQ(same.status, 0);
    EXPECT_NE(same.out.find("Symbols (bytes): 0 added, 0 removed, 0 changed\n"), std::string::npos)
        << same.out;
}

// Symbols matched by name and source, the n-th of a name meeting the n-th: the counts the
// comparison prints for two generated images are the counts of their reports' lists.
TEST(FootprintDiffReal, GeneratedImagesCountTheirSymbolChanges) {
    test_support::temp_dir dir;
    std::vector<std::string> reports;
    for (const int count : {3000, 3100}) {
        const std::string image = dir.file("bench_" + std::to_string(count) + ".elf");
        const auto made = test_support::run(
            {"sh", source_dir + "/bench/image/make_image.sh", std::to_string(count), image});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        const std::string mapping = image + ".output_mapping";
        ASSERT_EQ(test_support::run({"sh", source_dir + "/tools/output_mapping/output_mapping.sh",
                                     "readelf", image, mapping})
                      .status,
                  0);
        reports.push_back(footprint_json(source_dir + "/bench/image/footprint.cfg", image, mapping,
                                         image + ".json"));
    }
    EXPECT_EQ(schema_violations(reports), "");
    // The multiset of (name, source) with the sizes in their order.
    using key = std::pair<std::string, std::string>;
    const auto sizes_of = [](const json& r) {
        std::map<key, std::vector<std::int64_t>> out;
        for (const char* list : {"unplaced_symbols", "symbols"}) {
            for (const json& s : r[list]) {
                out[{s["name"], s["source"]}].push_back(
                    s["size"].is_null() ? 0 : s["size"].get<std::int64_t>());
            }
        }
        return out;
    };
    const auto olds = sizes_of(load(reports[0]));
    auto news = sizes_of(load(reports[1]));
    std::size_t added = 0, removed = 0, changed = 0;
    for (const auto& [k, old_list] : olds) {
        const std::vector<std::int64_t>& new_list = news[k];
        for (std::size_t i = 0; i < std::max(old_list.size(), new_list.size()); ++i) {
            if (i >= new_list.size()) {
                ++removed;
            } else if (i >= old_list.size()) {
                ++added;
            } else if (old_list[i] != new_list[i]) {
                ++changed;
            }
        }
    }
    for (const auto& [k, new_list] : news) {
        if (olds.find(k) == olds.end()) {
            added += new_list.size();
        }
    }
    EXPECT_GE(added, 100u);
    const auto result = diff({"--all", reports[0], reports[1]});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Symbols (bytes): " + std::to_string(added) + " added, " +
                              std::to_string(removed) + " removed, " + std::to_string(changed) +
                              " changed\n"),
              std::string::npos)
        << result.out.substr(0, 3000);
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
        files.expect_valid();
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
    files.expect_valid();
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
        files.expect_valid();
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
    files.expect_valid();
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
        {{files.write("v2.json", other.dump()), good},
         "Error : " + files.file("v2.json") +
             " has schema version 2; footprint-diff reads version 1\n",
         1},
        {{good, files.write("object.json", "{\"a\": [1, 2]}")},
         "Error : " + files.file("object.json") + " is not a footprint report: no schema version\n",
         1},
        {{good, files.write("partial.json", no_sections.dump())},
         "Error : " + files.file("partial.json") +
             " is not a footprint report: not the layout of footprint -json\n",
         1},
        {{good, files.write("type.json", wrong_type.dump())},
         "Error : " + files.file("type.json") +
             " is not a footprint report: \"size\" is not an integer\n",
         1},
        {{good, files.write("negative.json", negative.dump())},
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
