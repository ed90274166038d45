// footprint-diff run on real reports of footprint -json (of the example images and of
// generated ones) and on reports derived from them, each checked against the report's
// schema: the changes it lists, the budgets and their exit statuses, the Markdown file and
// every error.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Both strings are set during static initialisation. The helpers that build paths from them run
// from test bodies, and examples() makes its reports on its first call, so no other static object
// may need them earlier.
const std::string source_dir = TOOLS_SOURCE_DIR;
const std::string build_dir = TOOLS_BUILD_DIR;

// The schema of footprint's report of `version` in doc/: footprint-report-vN.schema.json,
// or footprint-report.schema.json when that is the one of this version.
std::string report_schema(int version) {
    for (const std::string& name : {"footprint-report-v" + std::to_string(version) + ".schema.json",
                                    std::string("footprint-report.schema.json")}) {
        const std::string path = source_dir + "/doc/" + name;
        const auto text = test_support::read_file(path);
        // A file counts only if its text states the version, spelled with exactly these blanks.
        // For version 2 the search is for "schema_version": {"const": 2}, so the name without a
        // number is not taken for a version it does not describe.
        if (text && text->find("\"schema_version\": {\"const\": " + std::to_string(version) +
                               "}") != std::string::npos) {
            return path;
        }
    }
    // ADD_FAILURE marks the test as failed but does not leave it: the caller gets an empty path
    // and carries on.
    ADD_FAILURE() << "no schema of version " << version << " in doc/";
    return "";
}

// The violations of `schema` in the files, or empty.
std::string violations(const std::string& schema, const std::vector<std::string>& files) {
    // The exit status of the validator decides. What it printed on both streams becomes the
    // result, so a comparison with "" shows the violations themselves when it fails.
    std::vector<std::string> args = {TOOLS_SYSTEM_PYTHON,
                                     source_dir + "/tests/support/validate_json.py", schema};
    args.insert(args.end(), files.begin(), files.end());
    const auto result = test_support::run(args);
    return result.status == 0 ? "" : result.out + result.err;
}

// The violations of the schema of the files' own version (that of the first), or empty.
std::string schema_violations(const std::vector<std::string>& files) {
    // All the files are checked against one schema, chosen by the first, so a list must not be
    // empty or mix versions. With exceptions turned off, text that cannot be parsed gives a
    // discarded value; that is no object, so version 1 is assumed and the validator still runs.
    const json first =
        json::parse(test_support::read_file(files.at(0)).value_or(""), nullptr, false);
    const int version = first.is_object() && first["schema_version"].is_number_integer()
                            ? first["schema_version"].get<int>()
                            : 1;
    std::vector<std::string> args = {TOOLS_SYSTEM_PYTHON,
                                     source_dir + "/tests/support/validate_json.py",
                                     report_schema(version)};
    args.insert(args.end(), files.begin(), files.end());
    const auto result = test_support::run(args);
    return result.status == 0 ? "" : result.out + result.err;
}

// footprint -json on an image and its output mapping; the report's path.
std::string footprint_json(const std::string& config, const std::string& image,
                           const std::string& mapping, const std::string& json_path) {
    const auto result = test_support::run({test_support::program("footprint"), config, "readelf",
                                           image, mapping, "-json", json_path});
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns a string. After a failed run the path is returned all the same, and the output
    // of footprint is in the failure message.
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    return json_path;
}

// The reports of the two example images (the second with its calibration table enlarged),
// made once for the whole test program.
struct example_reports {
    // The directory is a member so that it lives as long as the paths that point into it, and it
    // comes first so that it exists when the constructor body asks it for file names.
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
    // A static of the function: footprint runs twice at the first call, and later calls get the
    // same paths. Several tests and make_report read these two files, so a test that wants a
    // changed report must load one, change the copy and write it under another name.
    static const example_reports reports;
    return reports;
}

json load(const std::string& path) {
    // A file that cannot be read counts as empty text, and empty or broken text gives a discarded
    // value, not an exception. Callers subscript the result at once, so they must pass a path
    // whose report was made before.
    return json::parse(test_support::read_file(path).value_or(""), nullptr, false);
}

// Name and size of a section for make_report. Its addresses are not given here: they follow from
// the sizes of the sections listed before it.
struct section_spec {
    std::string name;
    std::int64_t size;
};
// A symbol for make_report. With the last two members left out it is an entry of the ELF at
// address 0, which is enough where a case is about sizes alone. Cases on the two sources of a
// symbol, or on the bytes that symbols cover, must set both.
struct symbol_spec {
    std::string name;
    std::string section;
    std::int64_t size;
    std::string source = "[C] elf file";
    std::int64_t address = 0;
};

// A report with FLASH of `flash_length` bytes of which `flash_used` are used, the sections
// in one block and the symbols in their sections; every element is a copy of one that
// footprint wrote for the example, so the keys are the writer's own.
json make_report(std::int64_t flash_length, std::int64_t flash_used,
                 const std::vector<section_spec>& sections,
                 const std::vector<symbol_spec>& symbols) {
    // The example report is loaded once, at the first call. Each call changes its own copy r,
    // while real stays as footprint wrote it and supplies the templates for sections, blocks and
    // symbols below.
    static const json real = load(examples().app);
    json r = real;
    // The memories are taken by position: FLASH, then RAM, then the bootloader area. The free
    // bytes are worked out from the two arguments, so the three figures agree: a length of 10000
    // with 9600 used leaves 400, the headroom that the Markdown test expects.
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
    // With a length of 0 there is nothing to take a percentage of, so the percentages become null
    // below. The budget case BOOTLOADER=0% relies on this: its limit is 0% of 0 bytes, and a use
    // of 0 is within it.
    boot["origin"] = boot["start"] = boot["length"] = boot["used"] = boot["free"] = 0;
    // The percentages under the names of the report's own version.
    for (auto& [key, value] : boot.items()) {
        // Looking for the word inside the key finds used_percent of version 1 as well as
        // used_percent_of_length of version 2.
        if (key.find("percent") != std::string::npos) {
            value = nullptr;
        }
    }
    const json section_template = real["sections"][0];
    const json block_template = real["blocks"][0];
    // The first ELF entry of the example is the template for all symbols, also for those that a
    // case gives the mapping as source. The keys set below are replaced; whatever else the entry
    // holds is the same in each symbol made from it.
    json symbol_template;
    for (const json& s : real["symbols"]) {
        if (s["source"] == "[C] elf file") {
            symbol_template = s;
            break;
        }
    }
    // The running address. For base_sections the sections start at 0, 1000, 1200 and 1500, and
    // total ends at 1530. The end of a section is its last byte, so .NR_CST covers 0 to 999. A
    // section of 0 bytes moves nothing that follows it.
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
    // One block holds all the sections, from 0 to the last byte of the last one: 0 to 1529 for
    // base_sections. Tests that need several blocks rewrite this list afterwards.
    block["number"] = 1;
    block["start"] = 0;
    block["end"] = total - 1;
    block["size"] = total;
    // The template tells which name the count has, so the made report keeps to the schema version
    // that footprint writes without this code naming one.
    block[block.contains("section_count") ? "section_count" : "sections"] = sections.size();
    r["blocks"] = json::array({block});
    r["unplaced_symbols"] = json::array();
    r["symbols"] = json::array();
    for (const auto& s : symbols) {
        json symbol = symbol_template;
        symbol["name"] = s.name;
        symbol["address"] = s.address;
        symbol["source"] = s.source;
        // The end is the last byte, not the one after it: 8 bytes at address 16 end at 23. A
        // symbol of 0 bytes has no last byte and gets null.
        symbol["end"] = s.size > 0 ? json(s.address + s.size - 1) : json(nullptr);
        symbol["size"] = s.size;
        symbol["section"] = s.section;
        r["symbols"].push_back(symbol);
    }
    // The copied counts still belong to the example, so they are set again to fit the lists made
    // here.
    r["symbol_count"] = symbols.size();
    r["unplaced_symbol_count"] = 0;
    return r;
}

// The files of one test; the reports it writes from JSON values are checked against the
// schema by `expect_valid`.
class diff_files {
  public:
    // Text is written as it is and not remembered, so expect_valid passes over it. Reports that
    // are broken on purpose, or that belong to a schema version other than footprint's own, go
    // through here as dumped text.
    std::string write(const std::string& name, const std::string& text) {
        test_support::write_file(dir_.file(name), text);
        return dir_.file(name);
    }
    // A report passed as a JSON value is remembered for expect_valid as well as written. The type
    // of the argument makes the choice: write(name, report) is checked later, write(name,
    // report.dump()) is not.
    std::string write(const std::string& name, const json& report) {
        reports_.push_back(write(name, report.dump(1)));
        return reports_.back();
    }
    // A string literal converts to std::string and to json alike, so without this overload such a
    // call would be ambiguous. It forwards to the text overload, and the file is not remembered as
    // a report.
    std::string write(const std::string& name, const char* text) {
        return write(name, std::string(text));
    }
    std::string file(const std::string& name) const { return dir_.file(name); }
    void expect_valid() const {
        // With no report remembered there is no first file to take the schema version from, and
        // files.at(0) in schema_violations would throw. Otherwise one run of the validator checks
        // them all.
        if (!reports_.empty()) {
            EXPECT_EQ(schema_violations(reports_), "");
        }
    }

  private:
    // The paths that write and file return lie in this directory, so an object must outlive the
    // runs that use them. Cases in a loop each make their own, which lets them reuse names such as
    // old.json.
    test_support::temp_dir dir_;
    std::vector<std::string> reports_;
};

// The words are taken by value, so the program's path can be put in front without touching the
// caller's list.
test_support::run_result diff(std::vector<std::string> args) {
    args.insert(args.begin(), test_support::program("footprint-diff"));
    return test_support::run(args);
}

// The output with its runs of blanks squeezed, so that table rows read as words.
std::string squeezed(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        // A blank is kept unless it opens the text or follows another blank or a line break. "  a
        // b" on one line and "  c" on the next become "a b" and "c". A blank at the end of a line
        // stays, so a row searched with a line break behind its last word must have none there.
        if (ch != ' ' || (!out.empty() && out.back() != ' ' && out.back() != '\n')) {
            out += ch;
        }
    }
    return out;
}

std::string signed_text(std::int64_t v) {
    // The minus sign comes from to_string: 500 gives "+500", -50 gives "-50" and 0 gives "0"
    // without a sign.
    return (v > 0 ? "+" : "") + std::to_string(v);
}

// The real reports are what footprint writes, and what the schema describes.
TEST(FootprintDiffReal, ExampleReportsFollowTheSchema) {
    EXPECT_EQ(schema_violations({examples().app, examples().app_large}), "");
}

// The example against its build with the larger calibration table: every memory and every
// section whose size changed is listed with the figures of the two reports.
TEST(FootprintDiffReal, ExamplePairListsWhatTheReportsSay) {
    // The expected rows are worked out from the two reports, not written down here, so the test
    // holds when the example images change their sizes.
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
        const std::int64_t length = n["length"];
        // Memories: old, new, share of the length, change, per cent, headroom.
        char share[32];
        // The share is that of the new report's own length. Both figures are turned into double
        // before the division, which keeps the fraction: 9600 used of 10000 gives 96.00%.
        std::snprintf(share, sizeof share, "%.2f%%",
                      static_cast<double>(after) * 100.0 / static_cast<double>(length));
        // The row as far as the change; the percentage that follows is left to the cases with
        // fixed numbers. The blank at the end closes the number, so "+800 " is not found in a row
        // that says +8000.
        const std::string row = n["name"].get<std::string>() + " " + std::to_string(before) + " " +
                                std::to_string(after) + " " + share + " " +
                                signed_text(after - before) + " ";
        const auto at = out.find("\n" + row);
        EXPECT_NE(at, std::string::npos) << row << "\n" << result.out;
        // The headroom must be the last word of its row. The row is cut out with the line break
        // before it, and the last place of " 400", say, has to be its length less the three digits
        // and the blank: in a cut of 30 characters that is 26 on both sides.
        EXPECT_EQ(
            out.substr(at, out.find('\n', at + 1) - at).rfind(" " + std::to_string(length - after)),
            out.find('\n', at + 1) - at - std::to_string(length - after).size() - 1)
            << row;
    }
    std::map<std::string, std::int64_t> old_sizes;
    for (const json& s : old_report["sections"]) {
        // A section whose size is null counts as 0 bytes, here and for the new report below, so a
        // section that is null in both is no change.
        old_sizes[s["name"]] = s["size"].is_null() ? 0 : s["size"].get<std::int64_t>();
    }
    int grown = 0;
    for (const json& s : new_report["sections"]) {
        // Free space mirrors the use: not a change of its own.
        if (s["empty_area"] == true) {
            EXPECT_EQ(out.find("\n" + s["name"].get<std::string>() + " "), std::string::npos);
            continue;
        }
        const std::int64_t after = s["size"].is_null() ? 0 : s["size"].get<std::int64_t>();
        const auto found = old_sizes.find(s["name"]);
        // The larger table is expected to change sizes but to bring no section of a new name. The
        // iterator is read right below, so the test has to stop here when the name is not found.
        ASSERT_NE(found, old_sizes.end()) << s["name"];
        if (found->second != after) {
            ++grown;
            const std::string row = s["name"].get<std::string>() + " " +
                                    std::to_string(found->second) + " " + std::to_string(after) +
                                    " " + signed_text(after - found->second) + " ";
            EXPECT_NE(out.find("\n" + row), std::string::npos) << row << "\n" << result.out;
        }
    }
    // Without this check the loop above would pass without testing a single row if no section had
    // changed.
    EXPECT_GT(grown, 0) << "the larger table changes no section";
    const auto same = diff({examples().app, examples().app});
    EXPECT_EQ(same.status, 0);
    EXPECT_NE(same.out.find("\nVerdict: no change\n"), std::string::npos) << same.out;
    // Nothing changed: one line for each part, no heading without rows.
    EXPECT_NE(same.out.find("\nSymbols (bytes): no change (51 unchanged)\n"), std::string::npos)
        << same.out;
    EXPECT_NE(same.out.find("\nSections (bytes): no change (19 unchanged, free space left out)\n\n"
                            "Blocks (bytes, by address range): no change (3 unchanged)\n\n"),
              std::string::npos)
        << same.out;
}

// Symbols matched by name and source, the n-th of a name meeting the n-th: the counts the
// comparison prints for two generated images are the counts of their reports' lists.
TEST(FootprintDiffReal, GeneratedImagesCountTheirSymbolChanges) {
    test_support::temp_dir dir;
    std::vector<std::string> reports;
    for (const int count : {3000, 3100}) {
        const std::string image = dir.file("bench_" + std::to_string(count) + ".elf");
        // The steps build on each other: the image is made first, its output mapping is read from
        // the image, and footprint reads both. A failure in either script ends the test, as the
        // next step would have no input.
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
    // The symbols of a report: the output mapping's and the ELF's entries of one name at one
    // address in one section are one symbol, of the ELF's size; by name, in report order.
    const auto sizes_of = [](const json& r) {
        // One symbol of a group, with the sources that have named it so far. It holds an index
        // into the name's list of sizes and not a pointer, because the list may move when it
        // grows.
        struct one {
            std::size_t at;  // in the name's list
            bool mapping, elf;
        };
        std::map<std::string, std::vector<std::int64_t>> out;
        std::map<std::tuple<std::string, std::int64_t, std::string>, std::vector<one>> groups;
        // Unplaced symbols come first. This order fixes which size is the first of a name, which
        // the second and so on, and the counting below compares the two reports by these
        // positions.
        for (const char* list : {"unplaced_symbols", "symbols"}) {
            for (const json& s : r[list]) {
                const std::string section =
                    s["section"].is_null() ? "" : s["section"].get<std::string>();
                // Section, address and name together make the key; a null section becomes an empty
                // string. Two entries that differ in one of the three are never joined here.
                std::vector<one>& group = groups[{section, s["address"], s["name"]}];
                const bool elf = s["source"] == "[C] elf file";
                const std::int64_t size = s["size"].is_null() ? 0 : s["size"].get<std::int64_t>();
                std::vector<std::int64_t>& sizes = out[s["name"]];
                one* pair = nullptr;
                for (one& o : group) {
                    // An entry joins the first symbol of its group that has the other source but
                    // not its own. Two mapping entries followed by one ELF entry therefore give
                    // two symbols, of which the first has both sources and the second the mapping
                    // alone.
                    if (elf ? (!o.elf && o.mapping) : (!o.mapping && o.elf)) {
                        pair = &o;
                        break;
                    }
                }
                if (pair == nullptr) {
                    // The pointer is taken after the push, since growing the vector may move its
                    // elements, and it is not used beyond this entry.
                    group.push_back({sizes.size(), false, false});
                    sizes.push_back(size);
                    pair = &group.back();
                } else if (elf) {
                    // The size from the ELF wins whichever entry comes first: mapping 8 and then
                    // ELF 12 leaves 12, and so does ELF 12 followed by mapping 8, which changes
                    // nothing.
                    sizes[pair->at] = size;
                }
                (elf ? pair->elf : pair->mapping) = true;
            }
        }
        return out;
    };
    const auto olds = sizes_of(load(reports[0]));
    auto news = sizes_of(load(reports[1]));
    std::size_t added = 0, removed = 0, changed = 0;
    for (const auto& [k, old_list] : olds) {
        // For a name that the new report lacks, the subscript adds an empty list, and all its old
        // entries then count as removed. This is why news cannot be const.
        const std::vector<std::int64_t>& new_list = news[k];
        // Entries of one name meet by position: old sizes 4 and 8 against new sizes 4, 12 and 6
        // are one unchanged, one changed and one added.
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
        // Names found in the new report alone were not reached by the loop above. The empty lists
        // which that loop added have names from the old report, so they are passed over here.
        if (olds.find(k) == olds.end()) {
            added += new_list.size();
        }
    }
    // The second image is made with 100 more than the first, so fewer additions would mean that
    // the generator or the counting above went wrong, and the comparison below would prove little.
    EXPECT_GE(added, 100u);
    const auto result = diff({"--all", reports[0], reports[1]});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Symbols (bytes): " + std::to_string(added) + " added, " +
                              std::to_string(removed) + " removed, " + std::to_string(changed) +
                              " changed, "),
              std::string::npos)
        << result.out.substr(0, 3000);
}

// The sizes add up to 1530 bytes, the figure that the next test passes as the use of FLASH.
// make_report does not tie the two together, so the budget tests take the same sections with 9000
// bytes in use.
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
         {".NR_CST 1000 1500 +500 +50.00%"}},
        {"shrunk",
         {{".NR_CST", 1000}, {".R1_VAR", 150}, {".R1_FN", 300}, {".OLD", 30}},
         {".R1_VAR 200 150 -50 -25.00%"}},
        {"added and removed",
         {{".NR_CST", 1000}, {".R1_VAR", 200}, {".R1_FN", 300}, {".NEW", 40}},
         {".NEW - 40 +40 added", ".OLD 30 - -30 removed"}},
        {"renamed",
         {{".NR_CST", 1000}, {".R1_CHK_VAR", 200}, {".R1_FN", 300}, {".OLD", 30}},
         {".R1_CHK_VAR - 200 +200 added", ".R1_VAR 200 - -200 removed"}},
        {"largest change first, either way",
         {{".NR_CST", 990}, {".R1_VAR", 300}, {".R1_FN", 0}, {".OLD", 31}},
         {".R1_FN 300 0 -300 -100.00%", ".R1_VAR 200 300 +100 +50.00%",
          ".NR_CST 1000 990 -10 -1.00%", ".OLD 30 31 +1 +3.33%"}},
    };
    for (const auto& c : cases) {
        diff_files files;
        // The use of FLASH is 1530 in both reports, whatever the sections of the case add up to.
        // The checks below look at the sections table alone.
        const auto old_path =
            files.write("old.json", make_report(0x80000, 1530, base_sections, {}));
        const auto new_path =
            files.write("new.json", make_report(0x80000, 1530, c.new_sections, {}));
        const auto result = diff({old_path, new_path});
        EXPECT_EQ(result.status, 0) << c.label << result.err;
        const std::string rows = squeezed(result.out);
        std::size_t at = rows.find("Sections (bytes)");
        ASSERT_NE(at, std::string::npos) << c.label;
        // Each row is searched from the place of the row before it, so the rows must also come in
        // the given order. In the last case that is -300, +100, -10 and +1: the sign plays no part
        // in the sorting.
        for (const std::string& row : c.rows) {
            const auto found = rows.find("\n" + row + "\n", at);
            EXPECT_NE(found, std::string::npos) << c.label << ": " << row << "\n" << result.out;
            // A row that is missing leaves the position where it was, so the rows after it are
            // still looked for and reported.
            at = found == std::string::npos ? at : found;
        }
        // The last row found must stand before the next heading; a match further down, in another
        // table, does not count.
        EXPECT_LT(at, rows.find("Blocks (bytes)")) << c.label;
        // Unchanged rows are counted, not listed; --all lists them.
        EXPECT_EQ(rows.find("\n.R1_FN 300 300 0"), std::string::npos) << c.label;
        const auto all = diff({"--all", old_path, new_path});
        // Index 2 is .R1_FN in all the cases. The last case shrinks it to 0, so there it has no
        // unchanged row to expect.
        if (c.new_sections[2].size == 300) {
            EXPECT_NE(squeezed(all.out).find("\n.R1_FN 300 300 0 +0.00%\n"), std::string::npos)
                << c.label << all.out;
        }
        files.expect_valid();
    }
}

// The figures of the summary: the 30 symbols named many_ and fresh are 31 added, gone is the one
// removed, table (+200) and the second twice (+4) are the two changed. The symbol same and the
// first twice, 4 bytes in both reports, are unchanged.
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
    // Every symbol comes from the ELF: the column of sources is left out, said once.
    EXPECT_NE(result.out.find("Symbols (bytes): 31 added, 1 removed, 2 changed, 2 unchanged; the "
                              "20 largest changes shown (--all for all); on every row: Sources "
                              "ELF\n"),
              std::string::npos)
        << result.out;
    const auto table = result.out.find("table ");
    const auto fresh = result.out.find("fresh ");
    const auto gone = result.out.find("gone ");
    const auto twice = result.out.find("twice ");
    // npos is the largest position there is. Once twice is known to be found, the chain of
    // comparisons below fails if one of the other three names is missing.
    ASSERT_NE(twice, std::string::npos);
    EXPECT_TRUE(table < fresh && fresh < gone && gone < twice) << result.out;
    EXPECT_NE(result.out.find("+200\n"), std::string::npos);
    EXPECT_NE(result.out.find("+24  added\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("-16  removed\n"), std::string::npos);
    EXPECT_EQ(result.out.find("same "), std::string::npos);
    // The four changes of more than one byte leave 16 of the 20 rows to the 30 symbols of one byte
    // each, and many_19 must not be among those shown.
    EXPECT_EQ(result.out.find("many_19 "), std::string::npos);

    result = diff({"--all", old_path, new_path});
    EXPECT_NE(result.out.find("many_29 "), std::string::npos);
    EXPECT_NE(result.out.find("2 changed, 2 unchanged; on every row: Sources ELF\n"),
              std::string::npos)
        << result.out;
    // The option stands after the reports here, so it also shows that options and reports may be
    // mixed. Two rows have room for table with +200 and fresh with +24, but not for gone with -16.
    result = diff({old_path, new_path, "--top", "2"});
    EXPECT_NE(result.out.find("the 2 largest changes shown"), std::string::npos);
    EXPECT_EQ(result.out.find("gone "), std::string::npos);
    files.expect_valid();
}

// Budgets on FLASH of 10000 bytes; the old report uses 9000.
TEST(FootprintDiffBudgets, ExitStatusAtAndAboveTheLimit) {
    // new_used is the use of FLASH in the new report, and the growth is new_used less 9000, so
    // 9100 is +100 bytes. A limit in per cent is a share of the length: 95% of 10000 is 9500. A
    // figure equal to the limit is within the budget, and one byte more exceeds it.
    struct budget_case {
        std::vector<std::string> options;
        std::int64_t new_used;
        int status;
        // Any part of the output will do, as the text is found by a plain search. Where it begins
        // with a line break, it must open a line.
        const char* line;  // expected on standard output
    } cases[] = {
        {{"--max-use", "FLASH=9500"},
         9500,
         0,
         "within budget: FLASH use 9500 bytes within the budget of 9500 bytes: 0 bytes of "
         "headroom; the use is 95.00% of the 10000 bytes of FLASH\n"},
        {{"--max-use", "FLASH=9500"},
         9501,
         2,
         "BUDGET EXCEEDED: FLASH use 9501 bytes over the budget of 9500 bytes"},
        {{"--max-use", "flash=0x251c"},
         9400,
         0,
         "within budget: FLASH use 9400 bytes within the budget of 0x251c bytes (9500 bytes): "
         "100 bytes of headroom; the use is 94.00% of the 10000 bytes of FLASH\n"},
        {{"--max-use=FLASH=95%"},
         9500,
         0,
         "within budget: FLASH use 9500 bytes within the budget of 95% of 10000 bytes"},
        {{"--max-use", "FLASH=95%"},
         9501,
         2,
         "BUDGET EXCEEDED: FLASH use 9501 bytes over the budget of 95% of 10000 bytes (9500 "
         "bytes): 1 bytes over; the use is 95.01% of the 10000 bytes of FLASH\n"},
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
         "within budget: FLASH growth +100 bytes within the budget of 1% of 10000 bytes (100 "
         "bytes): 0 bytes of headroom; the growth is 1.00% of the 10000 bytes of FLASH\n"},
        {{"--max-growth", "FLASH=1%"}, 9101, 2, "BUDGET EXCEEDED: FLASH growth +101"},
        {{"--max-growth", "RAM=0", "--max-use", "FLASH=100%"},
         10000,
         0,
         "\nVerdict: within every budget; FLASH +1000 bytes\n"},
        {{"--max-use", "RAM=99", "--max-use", "FLASH=9999"},
         9000,
         2,
         "\nVerdict: 1 of 2 budgets exceeded; no change\n"},
        {{"--max-use", "BOOTLOADER=0%"},
         9000,
         0,
         "BOOTLOADER use 0 bytes within the budget of 0% of 0 bytes (0 bytes): 0 bytes of "
         "headroom; BOOTLOADER has a length of 0\n"},
    };
    for (const auto& c : cases) {
        diff_files files;
        std::vector<std::string> args = c.options;
        args.push_back(files.write("old.json", make_report(10000, 9000, base_sections, {})));
        // Both reports have 100 bytes of RAM in use, as make_report sets them. So a growth budget
        // of RAM=0 is kept, and RAM=99 is exceeded by one byte.
        args.push_back(files.write("new.json", make_report(10000, c.new_used, base_sections, {})));
        const auto result = diff(args);
        EXPECT_EQ(result.status, c.status) << c.options[0] << " " << c.new_used << result.err;
        EXPECT_NE(result.out.find(c.line), std::string::npos)
            << c.options[0] << " " << c.new_used << "\n"
            << result.out;
        // An exceeded budget is a result and not an error: the status is 2, the message goes to
        // standard output and standard error stays empty.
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
    // 9600 bytes are 100 over the 95% of 10000. The Markdown file must be written in full even so,
    // which the checks below rely on.
    EXPECT_EQ(result.status, 2);
    // A missing file becomes empty text, so the checks below fail with a message and no empty
    // optional is read. The first of them uses rfind at position 0 as a test for a prefix: the
    // file must begin with the heading and the verdict.
    const std::string text = test_support::read_file(md).value_or("");
    // The verdict first, the reports by their base names, numbers with separators.
    EXPECT_EQ(
        text.rfind("## footprint-diff: old.json -> new.json\n\n"
                   "**Verdict: 1 of 1 budget exceeded; FLASH +600 bytes**\n\n"
                   "- BUDGET EXCEEDED: FLASH use 9,600 bytes over the budget of 95% of 10,000 "
                   "bytes (9,500 bytes): 100 bytes over; the use is 96.00% of the 10,000 bytes of "
                   "FLASH\n",
                   0),
        0u)
        << text;
    EXPECT_NE(text.find("| Memory | Old | New | % of length | Change | Per cent | Headroom |\n"
                        "| --- | ---: | ---: | ---: | ---: | ---: | ---: |\n"
                        "| FLASH | 9,000 | 9,600 | 96.00% | +600 | +6.67% | 400 |\n"),
              std::string::npos)
        << text;
    // The bar and the underscore are special in Markdown. Without the backslash the name a|b would
    // split into two columns and push the others along.
    EXPECT_NE(text.find("| a\\|b | .R1\\_FN | ELF | 4 | 8 | +4 |\n"), std::string::npos) << text;
    // Unchanged sections are counted only, in one line.
    EXPECT_NE(text.find("\n### Sections (bytes): no change (4 unchanged)\n\n### Blocks"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("| .NR\\_CST |"), std::string::npos) << text;
    files.expect_valid();
}

// Names are carried one byte per character; the comparison prints the bytes.
TEST(FootprintDiffNames, BytesOfTheReportComeBack) {
    diff_files files;
    const std::string old_report =
        make_report(10000, 0, base_sections, {{"x", ".R1_FN", 4}}).dump();
    std::string new_report = make_report(10000, 0, base_sections, {{"NAME", ".R1_FN", 4}}).dump();
    // The name is replaced in the dumped text, so that the escapes reach the file exactly as
    // written here. Read as JSON they are q, a quote, a backslash and the code points E9, FF and
    // 01. The output must hold each of these three as a single byte, not in UTF-8.
    new_report.replace(new_report.find("NAME"), 4, "q\\\"\\\\\\u00e9\\u00ff\\u0001");
    const auto result =
        diff({files.write("old.json", old_report), files.write("new.json", new_report)});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("q\"\\\xe9\xff\x01 "), std::string::npos) << result.out;
}

TEST(FootprintDiffErrors, EachEndsWithStatusOneAndNamesTheFile) {
    diff_files files;
    const auto good = files.write("good.json", make_report(10000, 0, base_sections, {}));
    // Each of the four reports differs from the good one in a single place, so the message can be
    // put down to that place. They are written as dumped text further down, which keeps them out
    // of the list for expect_valid.
    json other = make_report(10000, 0, base_sections, {});
    other["schema_version"] = 4;
    json no_sections = make_report(10000, 0, base_sections, {});
    no_sections.erase("sections");
    json wrong_type = make_report(10000, 0, base_sections, {});
    wrong_type["sections"][0]["size"] = "large";
    json negative = make_report(10000, 0, base_sections, {});
    negative["memories"][0]["length"] = -5;
    // The files are written while this table is being built, before the first run. files.file
    // alone only forms a path and creates nothing, which is why missing.json and the directory
    // no/dir do not exist.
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
        {{files.write("v4.json", other.dump()), good},
         "Error : " + files.file("v4.json") +
             " has schema version 4; footprint-diff reads versions 1 to 3\n",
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
         "Error : cannot write the Markdown file " + files.file("no/dir/x.md") +
             ": No such file or directory\n",
         1},
        {{"--json", files.file("no/dir/x.json"), good, good},
         "Error : cannot write the JSON file " + files.file("no/dir/x.json") +
             ": No such file or directory\n",
         1},
        {{"--json", files.file("same"), "--markdown", files.file("same"), good, good},
         "Error : --markdown and --json name the same file " + files.file("same") + "\n",
         1},
        {{"--markdown", good, good, good},
         "Error : output " + good + " and input " + good + " are the same file; nothing written\n",
         1},
    };
    for (const auto& c : cases) {
        const auto result = diff(c.args);
        EXPECT_EQ(result.status, c.status) << c.message;
        // The start of the message is compared and the rest is left open, such as what the JSON
        // parser adds after "is not JSON: ".
        EXPECT_EQ(result.err.substr(0, c.message.size()), c.message) << result.err;
        // Every refusal comes before anything is written.
        EXPECT_EQ(result.out, "") << c.message;
    }
    // The Markdown file is never one of the reports.
    const std::string before = test_support::read_file(good).value_or("");
    const auto same = diff({"--markdown", good, good, files.write("new.json", before)});
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.err.find(good), std::string::npos) << same.err;
    EXPECT_EQ(same.out, "");
    EXPECT_EQ(test_support::read_file(good).value_or(""), before);
    const auto help = diff({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage : footprint-diff [OPTION]... OLD.json NEW.json\n", 0), 0u);
    const auto version = diff({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("footprint-diff ", 0), 0u) << version.out;
    // Among other words they are options as any other, read where the options are read.
    EXPECT_EQ(diff({good, "--help", good}).out, help.out);
    EXPECT_EQ(diff({good, good, "--version"}).out, version.out);
    // After "--" the word --help names the old report and asks for no help, so the run ends with
    // the status of an error.
    EXPECT_EQ(diff({"--", "--help", good}).status, 1);
    // "--" ends the options: a report after it may begin with "--".
    EXPECT_EQ(diff({good, "--", good}).status, 0);
    // In the same way --all after "--" is taken as the new report and not as the option.
    EXPECT_EQ(diff({"--", good, "--all"}).status, 1);
}

// A report of schema version 1 in the layout of version 2: its keys renamed, the memory of
// each block and section found from the memories' ranges, no groupings.
json as_version_2(const json& v1) {
    // The copy is changed while v1 stays whole, so old values and memory ranges can be read from
    // it at any point below.
    json r = v1;
    r["schema_version"] = 2;
    r["generated_stamp"] = v1["generated"];
    // A fixed time keeps the made report the same in each run; the text that version 1 had under
    // this key has moved to generated_stamp.
    r["generated"] = "2026-12-18T12:00:00+00:00";
    // The range includes its start but not the address after its last byte: a memory at 0 of
    // 0x8000 bytes holds 0x7fff and not 0x8000, and one of length 0 holds nothing. An address
    // outside them all gives null. The return type is spelled out because a name and nullptr are
    // of different types.
    const auto memory_at = [&](std::int64_t address) -> json {
        for (const json& m : v1["memories"]) {
            const std::int64_t start = m["start"], length = m["length"];
            if (address >= start && address < start + length) {
                return m["name"];
            }
        }
        return nullptr;
    };
    for (json& m : r["memories"]) {
        // Sets bit 31 of the start address: 0x1000 becomes 0x80001000, and an address that has the
        // bit already stays as it is.
        m["kseg0_start"] = m["start"].get<std::int64_t>() | 0x80000000;
        // The values are copied before the old keys are erased. The other way round, the subscript
        // would create the missing key again and copy a null.
        m["used_percent_of_length"] = m["used_percent"];
        m["free_percent_of_length"] = m["free_percent"];
        m.erase("used_percent");
        m.erase("free_percent");
    }
    json& known = r["summary"]["known_program_sections"];
    json& free = r["summary"]["free_space_sections"];
    // The right side is built whole from the old values before the assignment replaces the object,
    // so known may stand on both sides. A list of pairs that each begin with a string becomes a
    // JSON object. Keys of version 1 that are not named here are gone afterwards.
    known = {{"flash_used", known["flash_used"]},
             {"flash_length", known["flash_size"]},
             {"flash_used_percent_of_length", known["flash_percent"]},
             {"ram_used", known["ram_used"]},
             {"ram_length", known["ram_size"]},
             {"ram_used_percent_of_length", known["ram_percent"]}};
    free = {{"flash_free", free["free_flash"]},
            {"flash_not_free_percent_of_length", free["flash_percent"]},
            {"ram_free", free["free_ram"]},
            {"ram_not_free_percent_of_length", free["ram_percent"]}};
    for (json& b : r["blocks"]) {
        b["section_count"] = b["sections"];
        b.erase("sections");
        b["memory"] = memory_at(b["start"]);
    }
    for (json& s : r["sections"]) {
        s["symbol_count"] = s["symbols"];
        s.erase("symbols");
        s.erase("source");
        s["memory"] = memory_at(s["start"]);
        // The bytes of a section that are not in use: a size of 300 with 260 used gives 40. If
        // either figure is null the difference is unknown, and null says so where 0 would claim
        // full cover.
        s["not_covered"] =
            s["size"].is_null() || s["used"].is_null()
                ? json(nullptr)
                : json(s["size"].get<std::int64_t>() - s["used"].get<std::int64_t>());
    }
    r["components"] = json::array();
    r["source_files"] = nullptr;
    // This note comes back in the output: the version test expects it word for word as the reason
    // why the source files are not compared.
    r["source_files_note"] = "the image has no debug information";
    r["replica_pairs"] = json::array();
    return r;
}

// A source file with all its bytes in FLASH and none elsewhere, so a change of bytes shows as one
// row for FLASH. The percentage is a constant and does not follow from the bytes.
json source_file_group(const std::string& name, std::int64_t bytes) {
    return {{"name", name},      {"flash_bytes", bytes},
            {"ram_bytes", 0},    {"other_bytes", 0},
            {"bytes", bytes},    {"percent_of_symbol_bytes", 50.0},
            {"symbol_count", 1}, {"largest_symbols", json::array()}};
}

// The Markdown of the example pair leads with the verdict and lists only what changed, the
// two entries of one symbol as one row; its JSON follows the comparison's schema.
TEST(FootprintDiffReal, ExamplePairAsMarkdownAndJson) {
    test_support::temp_dir dir;
    const auto result =
        diff({"--require-equal-replicas", "--markdown", dir.file("size.md"), "--json",
              dir.file("size.json"), examples().app, examples().app_large});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string md = test_support::read_file(dir.file("size.md")).value_or("");
    EXPECT_EQ(md.rfind("## footprint-diff: app.json -> app\\_large.json\n\n"
                       "**Verdict: within every budget; FLASH +8,000 bytes**\n\n"
                       "- within budget: replicas: 4 pairs of .R1\\_ and .R2\\_ sections alike\n",
                       0),
              0u)
        << md;
    // The text between the two headings is cut out and compared as a whole. A row for an unchanged
    // section or for free space would show as extra text, which a search for single rows would
    // miss.
    const std::string sections =
        md.substr(md.find("### Sections"), md.find("### Blocks") - md.find("### Sections"));
    EXPECT_EQ(sections,
              "### Sections (bytes): 1 changed, 18 unchanged, free space left out\n\n"
              "| Section | Old | New | Change | Per cent |\n"
              "| --- | ---: | ---: | ---: | ---: |\n"
              "| .NR\\_CST | 120,000 | 128,000 | +8,000 | +6.67% |\n\n");
    EXPECT_NE(md.find("\n| calibration\\_table | .NR\\_CST | mapping+ELF | 120,000 | 128,000 | "
                      "+8,000 |\n"),
              std::string::npos)
        << md;
    // The first and the last place of the name are the same, so it occurs once: the entries of the
    // mapping and of the ELF have become one row.
    EXPECT_EQ(md.find("calibration\\_table"), md.rfind("calibration\\_table")) << md;
    EXPECT_EQ(violations(source_dir + "/doc/footprint-diff.schema.json", {dir.file("size.json")}),
              "");
    const json compared = load(dir.file("size.json"));
    EXPECT_EQ(compared["symbols"]["changes"].size(), 1u);
    EXPECT_EQ(compared["symbols"]["changes"][0]["sources"], "mapping+ELF");
    EXPECT_EQ(compared["verdict"]["budgets_exceeded"], 0);
    // The JSON gives the path as it was on the command line, whereas the heading of the Markdown
    // has the base name.
    EXPECT_EQ(compared["old"], examples().app);
}

// A baseline stored by an earlier build (schema version 1) compares with a report of
// version 2 as with one of version 1; two reports of version 2 compare their source files.
TEST(FootprintDiffVersions, Version1ComparesWithVersion2) {
    diff_files files;
    const std::string fixtures = std::string(FIXTURE_DIR) + "/fixtures/";
    EXPECT_EQ(
        violations(report_schema(1), {fixtures + "app.v1.json", fixtures + "app_large.v1.json"}),
        "");
    json large = as_version_2(load(fixtures + "app_large.v1.json"));
    // Written as text, so it is not remembered as a report. It is of version 2 whatever version
    // footprint itself writes, and the next line checks it against that schema by name.
    const std::string v2 = files.write("app_large.v2.json", large.dump());
    EXPECT_EQ(violations(report_schema(2), {v2}), "");
    const auto one = diff({fixtures + "app.v1.json", fixtures + "app_large.v1.json"});
    const auto two = diff({fixtures + "app.v1.json", v2});
    ASSERT_EQ(two.status, 0) << two.err;
    // The same but for the title and the source files' note.
    const auto body = [](const std::string& out) {
        // Drops the first line, which names the two reports, and then the text from "Source
        // files:" to the end of its line. What is left must be equal for both runs. Each output
        // must have such a line, because erase throws when the position is not found.
        std::string text = out.substr(out.find('\n'));
        const auto at = text.find("Source files:");
        return text.erase(at, text.find('\n', at) - at);
    };
    EXPECT_EQ(body(two.out), body(one.out));
    EXPECT_NE(two.out.find("Source files: not compared (" + fixtures +
                           "app.v1.json: a report of schema version 1 has none; " + v2 +
                           ": the image has no debug information)"),
              std::string::npos)
        << two.out;

    json old_v2 = as_version_2(load(fixtures + "app.v1.json"));
    // The braces hold JSON objects and no pairs that begin with a string, so the list becomes an
    // array of two groups.
    old_v2["source_files"] = {source_file_group("main.c", 100), source_file_group("util.c", 50)};
    old_v2["source_files_note"] = nullptr;
    // The same two files as in the old report, with main.c at 180 bytes instead of 100 and util.c
    // unchanged. The output must then list main.c alone, with +80 and +80.00%.
    large["source_files"] = {source_file_group("main.c", 180), source_file_group("util.c", 50)};
    large["source_files_note"] = nullptr;
    const std::string a = files.write("a.v2.json", old_v2.dump());
    const std::string b = files.write("b.v2.json", large.dump());
    EXPECT_EQ(violations(report_schema(2), {a, b}), "");
    const auto both = diff({a, b});
    ASSERT_EQ(both.status, 0) << both.err;
    const std::string out = squeezed(both.out);
    EXPECT_NE(out.find("Source files by memory (bytes): 1 changed, 3 unchanged\nSource file Memory "
                       "Old New Change Per cent\nmain.c FLASH 100 180 +80 +80.00%\n"),
              std::string::npos)
        << both.out;
}

// Reports of the example built with debug information compare their source files.
TEST(FootprintDiffReal, DebugReportsCompareTheirSourceFiles) {
    diff_files files;
    const std::string image = build_dir + "/examples/image/";
    const std::string path =
        footprint_json(source_dir + "/examples/image/footprint.cfg", image + "app_debug.elf",
                       image + "app_debug.output_mapping", files.file("app_debug.json"));
    json report = load(path);
    // A null here would mean that the image has no debug information. The note in the failure
    // message then gives the reason, and the test stops before it counts or subscripts the list.
    ASSERT_TRUE(report["source_files"].is_array()) << report["source_files_note"];
    const std::size_t count = report["source_files"].size();
    ASSERT_GT(count, 1u);
    const auto same = diff({path, path});
    EXPECT_NE(same.out.find("\nSource files by memory (bytes): no change ("), std::string::npos)
        << same.out;
    // A reference into the report, so the changes below go into the text that is dumped for the
    // second run.
    json& first = report["source_files"][0];
    ASSERT_GT(first["flash_bytes"].get<std::int64_t>(), 0) << first;
    // The old figure is copied as a number first, because the expected row needs it after the
    // report has been changed.
    const std::int64_t bytes = first["flash_bytes"];
    first["flash_bytes"] = bytes + 10;
    // The total of the group goes up by the same 10 bytes, so that it remains the sum of its
    // memories.
    first["bytes"] = first["bytes"].get<std::int64_t>() + 10;
    const auto changed = diff({path, files.write("more.json", report.dump())});
    EXPECT_NE(squeezed(changed.out)
                  .find("\n" + first["name"].get<std::string>() + " FLASH " +
                        std::to_string(bytes) + " " + std::to_string(bytes + 10) + " +10 "),
              std::string::npos)
        << changed.out;
    // Without debug information the note says why, once.
    const auto plain = diff({examples().app, examples().app});
    EXPECT_NE(plain.out.find("\nSource files: not compared (neither report has them: "),
              std::string::npos)
        << plain.out;
}

// Two old blocks that the growth of a section joined read as one merged block.
TEST(FootprintDiffBlocks, AMergeReadsAsAMerge) {
    diff_files files;
    json old_report = make_report(0x80000, 0, {{".A", 100}, {".B", 100}}, {});
    json new_report = make_report(0x80000, 0, {{".A", 200}, {".B", 100}}, {});
    // In the old report .A covers 0 to 99 and .B is moved to 200 to 299, with a gap between the
    // two blocks. In the new one .A has grown to 0 to 199 and meets .B in a single block. The row
    // therefore says 200 bytes before and 300 after, over 0 to 299, which is 0x12b.
    old_report["sections"][1]["block"] = 2;
    old_report["sections"][1]["start"] = 200;
    old_report["sections"][1]["end"] = 299;
    // Copied before the first block is cut down to .A; the keys that differ for .B are set further
    // down.
    json second = old_report["blocks"][0];
    old_report["blocks"][0]["end"] = 99;
    old_report["blocks"][0]["size"] = 100;
    // The count of a block's sections under the name of the report's version.
    const std::string count = second.contains("section_count") ? "section_count" : "sections";
    old_report["blocks"][0][count] = 1;
    second["number"] = 2;
    second["start"] = 200;
    second["end"] = 299;
    second["size"] = 100;
    second[count] = 1;
    old_report["blocks"].push_back(second);
    const auto result =
        diff({files.write("old.json", old_report), files.write("new.json", new_report)});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(
        squeezed(result.out)
            .find("Blocks (bytes, by address range): 1 changed, 0 unchanged\n"
                  "Block Sections Old New Change Per cent\n"
                  "0x00000000-0x0000012b .A .. .B 200 300 +100 +50.00% merged from 2 blocks\n"),
        std::string::npos)
        << result.out;
    files.expect_valid();
}

// --require-equal-replicas: a replica-1 section unlike its replica-2 twin is a budget
// exceeded.
TEST(FootprintDiffReplicas, ADifferingPairFailsTheBudget) {
    struct replica_case {
        // A pair is the two sections whose names agree after .R1_ and .R2_, such as FN. The first
        // case has two pairs alike, the second differs in size, the third lacks a twin and the
        // last has no replicas at all.
        std::vector<section_spec> sections;
        int status;
        // Searched for in the output as it is printed, without squeezing, so the two blanks in
        // front count.
        const char* line;
    } cases[] = {
        {{{".R1_FN", 300}, {".R2_FN", 300}, {".R1_CHK_VAR", 8}, {".R2_CHK_VAR", 8}},
         0,
         "  within budget: replicas: 2 pairs of .R1_ and .R2_ sections alike\n"},
        {{{".R1_FN", 300}, {".R2_FN", 310}, {".R1_CHK_VAR", 8}, {".R2_CHK_VAR", 8}},
         2,
         "  BUDGET EXCEEDED: replicas: 1 of 2 pairs differ: FN (size 300 and 310, used 300 and "
         "310)\n"},
        {{{".R1_FN", 300}, {".R2_FN", 300}, {".R1_CHK_VAR", 8}},
         2,
         "  BUDGET EXCEEDED: replicas: 1 of 2 pairs differ: CHK_VAR (no .R2_CHK_VAR)\n"},
        // Nothing to compare proves nothing: the budget fails with the reason.
        {{{".NR_FN", 300}, {".NR_VAR", 8}},
         2,
         "  BUDGET EXCEEDED: replicas: the new report has no .R1_ or .R2_ section to compare\n"},
    };
    for (const auto& c : cases) {
        diff_files files;
        const auto old_path = files.write("old.json", make_report(0x80000, 0, c.sections, {}));
        // The same file is the old and the new report, so nothing has changed between them and the
        // status can come from the replicas alone.
        const auto result = diff({"--require-equal-replicas", old_path, old_path});
        EXPECT_EQ(result.status, c.status) << c.line;
        EXPECT_NE(result.out.find(c.line), std::string::npos) << result.out;
        // Without the option the pairs are shown, and the status is 0.
        const auto plain = diff({old_path, old_path});
        EXPECT_EQ(plain.status, 0);
        files.expect_valid();
    }
}

// The output mapping's and the ELF's entries of one symbol are one row with both sources,
// a disagreement of their sizes noted; components add up the bytes their symbols cover.
TEST(FootprintDiffSymbols, TheTwoSourcesOfASymbolAreOneRow) {
    diff_files files;
    // Six entries for four symbols, as ctl__step and moved have one from each source. The part of
    // a name before the double underscore is its component: the step covers 16 to 23 and the mode
    // 24 to 27, 12 bytes of ctl in all.
    const std::vector<symbol_spec> old_symbols = {
        {"ctl__step", ".R1_FN", 8, "[B] output mapping", 16},
        {"ctl__step", ".R1_FN", 8, "[C] elf file", 16},
        {"ctl__mode", ".R1_FN", 4, "[C] elf file", 24},
        {"lonely", ".R1_FN", 4, "[B] output mapping", 40},
        {"moved", ".R1_FN", 4, "[B] output mapping", 48},
        {"moved", ".R1_FN", 4, "[C] elf file", 48}};
    // Three symbols change their size: ctl__step, lonely and moved. ctl__mode keeps its 4 bytes
    // and is unchanged although its address went from 24 to 28. For moved the mapping still says
    // 48, which is 0x30, while the ELF says 52, which is 0x34.
    const std::vector<symbol_spec> new_symbols = {
        {"ctl__step", ".R1_FN", 8, "[B] output mapping", 16},
        {"ctl__step", ".R1_FN", 12, "[C] elf file", 16},
        {"ctl__mode", ".R1_FN", 4, "[C] elf file", 28},
        {"lonely", ".R1_FN", 6, "[B] output mapping", 40},
        {"moved", ".R1_FN", 4, "[B] output mapping", 48},
        {"moved", ".R1_FN", 6, "[C] elf file", 52}};
    const auto result =
        diff({files.write("old.json", make_report(0x80000, 0, base_sections, old_symbols)),
              files.write("new.json", make_report(0x80000, 0, base_sections, new_symbols))});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string out = squeezed(result.out);
    EXPECT_NE(out.find("Symbols (bytes): 0 added, 0 removed, 3 changed, 1 unchanged\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(out.find("\nctl__step .R1_FN mapping+ELF 8 12 +4 sizes differ: mapping 8, ELF 12\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(out.find("\nlonely .R1_FN mapping 4 6 +2\n"), std::string::npos) << result.out;
    // One symbol that the two sources place apart is still one row, the disagreement noted.
    EXPECT_NE(out.find("\nmoved .R1_FN mapping+ELF 4 6 +2 addresses differ: mapping 0x00000030, "
                       "ELF 0x00000034; sizes differ: mapping 4, ELF 6\n"),
              std::string::npos)
        << result.out;
    // ctl: 8 + 4 bytes before, 12 + 4 after (the step now covers 16..27, the mode 28..31).
    EXPECT_NE(out.find("\nctl 12 16 +4 +33.33%\n"), std::string::npos) << result.out;
    files.expect_valid();
}

}  // namespace

namespace {

// GCC numbers the statics of functions anew in another build: a numbered name whose base
// name and section no other symbol shares is one symbol across the renumbering; where
// several share them, nothing tells which became which.
TEST(FootprintDiffSymbols, ARenumberedLocalStaticIsOneRow) {
    diff_files files;
    const std::vector<section_spec> sections = {{".NR_CST", 100}, {".NR_VAR", 100}};
    // The base name aBuiltinFunc occurs once in .NR_CST in each report, so .19 and .13 are
    // matched. The base name count occurs twice in .NR_VAR, and even equal sizes and addresses do
    // not decide which is which: two are removed and two are added.
    const std::vector<symbol_spec> old_symbols = {{"aBuiltinFunc.19", ".NR_CST", 40},
                                                  {"count.1", ".NR_VAR", 4, "[C] elf file", 100},
                                                  {"count.2", ".NR_VAR", 4, "[C] elf file", 104}};
    const std::vector<symbol_spec> new_symbols = {{"aBuiltinFunc.13", ".NR_CST", 48},
                                                  {"count.3", ".NR_VAR", 4, "[C] elf file", 100},
                                                  {"count.4", ".NR_VAR", 4, "[C] elf file", 104}};
    const auto old_path = files.write("old.json", make_report(0x80000, 0, sections, old_symbols));
    const auto new_path = files.write("new.json", make_report(0x80000, 0, sections, new_symbols));
    const auto result = diff({old_path, new_path, "--json", files.file("c.json")});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string out = squeezed(result.out);
    EXPECT_NE(out.find("Symbols (bytes): 2 added, 2 removed, 1 changed, 0 unchanged (1 "
                       "renumbered by the compiler)"),
              std::string::npos)
        << result.out;
    EXPECT_NE(out.find("\naBuiltinFunc.13 .NR_CST 40 48 +8 renumbered from aBuiltinFunc.19\n"),
              std::string::npos)
        << result.out;
    // The old name may appear in the note of the row, but not as a row of its own with its section
    // behind it.
    EXPECT_EQ(out.find("aBuiltinFunc.19 .NR_CST"), std::string::npos) << result.out;
    EXPECT_NE(out.find("\ncount.3 .NR_VAR - 4 +4 added\n"), std::string::npos) << result.out;
    const json compared = load(files.file("c.json"));
    EXPECT_EQ(compared["symbols"]["renumbered_count"], 1);
    EXPECT_EQ(violations(source_dir + "/doc/footprint-diff.schema.json", {files.file("c.json")}),
              "");
    files.expect_valid();
}

// A component's bytes are compared memory by memory: flash that fell and RAM that rose are
// two rows, never one sum across the memories.
TEST(FootprintDiffComponents, RowsPerMemoryNeverSummedAcross) {
    diff_files files;
    const std::vector<section_spec> sections = {{".F", 100}, {".R", 100}};
    // The first section fills 0 to 99, so y is placed at 100, where .R begins. x has the default
    // address 0.
    const auto report_of = [&](std::int64_t in_flash, std::int64_t in_ram) {
        json r = make_report(0x80000, 100, sections,
                             {{"x", ".F", in_flash}, {"y", ".R", in_ram, "[C] elf file", 100}});
        // The memory is set by name, because the addresses are made up and both sections are
        // copies of the same template.
        r["sections"][0]["memory"] = "FLASH";
        r["sections"][1]["memory"] = "RAM";
        // In the new report 60 of the 100 bytes of .F are used and covered by x, which leaves 40
        // that no symbol covers. In the old report x covers all 100, so the row for those bytes is
        // an added one. The used bytes of .R stay at its full size, and no such row is expected
        // for RAM.
        r["sections"][0]["used"] = in_flash;  // the rest of the section no symbol covers
        return r;
    };
    const auto result = diff(
        {files.write("old.json", report_of(100, 40)), files.write("new.json", report_of(60, 80))});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string out = squeezed(result.out);
    EXPECT_NE(out.find("Components by memory (bytes): 3 changed, 0 unchanged\n"
                       "Component Memory Old New Change Per cent\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(out.find("\n(none) FLASH 100 60 -40 -40.00%\n"), std::string::npos) << result.out;
    EXPECT_NE(out.find("\n(none) RAM 40 80 +40 +100.00%\n"), std::string::npos) << result.out;
    // With what no symbol covers, the flash rows add up to the section's 100 bytes.
    EXPECT_NE(out.find("\n(not covered by a symbol) FLASH - 40 +40 added\n"), std::string::npos)
        << result.out;
    files.expect_valid();
}

}  // namespace

namespace {

// The sections of `r` as blocks of their own, each [start, end].
void as_blocks(json& r, const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges) {
    // The first block is copied before the list is emptied, as it is the template for the new
    // ones. The range at index i belongs to the section at index i, so there may be no more ranges
    // than sections. Both bounds are included: 150 to 249 is 100 bytes.
    const json block = r["blocks"][0];
    const std::string count = block.contains("section_count") ? "section_count" : "sections";
    r["blocks"] = json::array();
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const auto [start, end] = ranges[i];
        json& s = r["sections"][i];
        s["block"] = i + 1;
        s["start"] = s["kseg0_start"] = s["kseg1_start"] = start;
        s["end"] = end;
        s["size"] = s["used"] = end - start + 1;
        json b = block;
        b["number"] = i + 1;
        b["start"] = start;
        b["end"] = end;
        b["size"] = end - start + 1;
        b[count] = 1;
        r["blocks"].push_back(b);
    }
}

// Two blocks that stay two blocks while their bounds move are one row without a note: "2
// blocks became 2" would say nothing.
TEST(FootprintDiffBlocks, AsManyBlocksAsBeforeNeedNoNote) {
    diff_files files;
    json old_report = make_report(0x80000, 0, {{".A", 100}, {".B", 100}}, {});
    json new_report = make_report(0x80000, 0, {{".A", 200}, {".B", 100}}, {});
    // The old blocks have 200 bytes together and the new ones 300. The old block 150 to 249
    // overlaps both new blocks, and the new block 0 to 199 overlaps both old ones, so all four
    // hang together and are compared as one range, 0 to 299.
    as_blocks(old_report, {{0, 99}, {150, 249}});
    as_blocks(new_report, {{0, 199}, {200, 299}});
    const auto result =
        diff({files.write("old.json", old_report), files.write("new.json", new_report)});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string out = squeezed(result.out);
    EXPECT_NE(out.find("Blocks (bytes, by address range): 1 changed, 0 unchanged\n"
                       "Block Sections Old New Change Per cent\n"
                       "0x00000000-0x0000012b .A .. .B 200 300 +100 +50.00%\n"),
              std::string::npos)
        << result.out;
    // The word belongs to the note on a changed number of blocks, so it must be missing from the
    // whole output.
    EXPECT_EQ(out.find("became"), std::string::npos) << result.out;
    files.expect_valid();
}

}  // namespace

namespace {

// The C example has a local static `written` in logbook.c and one in checksum.c, both
// numbered .0 in .NR_VAR: a build that numbers them anew matches each with itself by its
// source file; reports that do not say the files cannot tell them apart.
TEST(FootprintDiffSymbols, RenumberedStaticsOfTheCExampleMatchByTheirFile) {
    diff_files files;
    const std::string dir = build_dir + "/examples/c_app/";
    const std::string path =
        footprint_json(source_dir + "/examples/image/footprint.cfg", dir + "c_app.elf",
                       dir + "c_app.output_mapping", files.file("c_app.json"));
    json old_report = load(path);
    // The key file of a symbol is an index into this list, so with an empty list the loop below
    // could not tell the two statics apart.
    ASSERT_FALSE(old_report["files"].empty());
    json new_report = old_report;
    int renamed = 0;
    for (json& s : new_report["symbols"]) {
        if (s["name"] == "written.0") {
            // The index is turned into the path, and the path decides the new number: .4 for the
            // static of logbook.c and .9 for the other. The first also grows to 8 bytes, so its
            // last byte is its address plus 7. The result must be two symbols renumbered but one
            // changed.
            const std::string file = new_report["files"][s["file"].get<int>()];
            const bool logbook = file.find("logbook.c") != std::string::npos;
            s["name"] = logbook ? "written.4" : "written.9";
            if (logbook) {
                s["size"] = 8;
                s["end"] = s["address"].get<std::int64_t>() + 7;
            }
            ++renamed;
        }
    }
    // Two statics with two entries each make four. Another number would mean that the example no
    // longer has the symbols this test is about.
    ASSERT_EQ(renamed, 4);  // each listed by the output mapping and the ELF
    const auto by_file = diff({path, files.write("new.json", new_report)});
    ASSERT_EQ(by_file.status, 0) << by_file.err;
    const std::string out = squeezed(by_file.out);
    EXPECT_NE(out.find("Symbols (bytes): 0 added, 0 removed, 1 changed, "), std::string::npos)
        << by_file.out;
    EXPECT_NE(out.find("(2 renumbered by the compiler)"), std::string::npos) << by_file.out;
    EXPECT_NE(out.find("\nwritten.4 .NR_VAR mapping+ELF 4 8 +4 renumbered from written.0\n"),
              std::string::npos)
        << by_file.out;
    // Without the files, two statics share the base name and the section: no match.
    for (json* r : {&old_report, &new_report}) {
        (*r)["files"] = json::array();
        for (json& s : (*r)["symbols"]) {
            // The index must go together with the list, as it would point into an empty one.
            s.erase("file");
        }
    }
    const auto blind = diff(
        {files.write("old_blind.json", old_report), files.write("new_blind.json", new_report)});
    ASSERT_EQ(blind.status, 0) << blind.err;
    // Each report now has two symbols with the base name written in .NR_VAR and nothing to tell
    // them apart. None is matched, so the growth to 8 bytes no longer shows as a change but as
    // part of two removed and two added.
    EXPECT_NE(squeezed(blind.out).find("Symbols (bytes): 2 added, 2 removed, 0 changed, "),
              std::string::npos)
        << blind.out;
}

}  // namespace
