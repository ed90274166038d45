// footprint -json and -html: the report checked against the schema in doc/ and against the
// CSV report of the same run, and on crafted names and ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "footprint/json_text.h"
#include "linker_map.h"
#include "run_test_support.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Built during static initialization from the source path compiled into the test, so it does not
// depend on the working directory the tests start in.
const std::string schema = std::string(TOOLS_SOURCE_DIR) + "/doc/footprint-report.schema.json";

// Validates the files with Debian's jsonschema; the violations, or empty.
std::string schema_violations(const std::vector<std::string>& files) {
    // The script takes the schema as its first argument and the files to check after it, so one
    // call can check several files.
    std::vector<std::string> args = {
        TOOLS_SYSTEM_PYTHON, std::string(TOOLS_SOURCE_DIR) + "/tests/support/validate_json.py",
        schema};
    args.insert(args.end(), files.begin(), files.end());
    const auto result = test_support::run(args);
    // The exit status alone decides. On failure the status opens the text, so the result is not
    // empty even when the script prints nothing, and a comparison with "" still fails.
    if (result.status == 0) {
        return "";
    }
    return "status " + std::to_string(result.status) + ": " + result.out + result.err;
}

// A report's text back to the bytes it names: each character (below U+0100, so one or two
// bytes of UTF-8 as the library hands it over) is one byte.
std::string bytes_of(const json& text) {
    // The conversion throws when the value is not a string, so a null name ends the test instead
    // of passing as an empty one.
    const std::string utf8 = text.get<std::string>();
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // Below 0x80 the UTF-8 byte is the character itself and goes over unchanged.
        if (lead < 0x80) {
            out += utf8[i];
            continue;
        }
        // C2 and C3 are the only lead bytes of U+0080 to U+00FF. The expectation does not stop the
        // loop, so the byte is still put together and the caller's comparison shows where the text
        // went wrong.
        EXPECT_TRUE(lead == 0xC2 || lead == 0xC3) << "a character above U+00FF";
        const auto next = static_cast<unsigned char>(utf8[++i]);
        // The lead gives the two high bits and the next byte the low six: C3 A9 becomes 0xC0 |
        // 0x29, which is the byte 0xE9. The ++i above has already stepped over the second byte, so
        // the loop goes on at the next character.
        out += static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F));
    }
    return out;
}

// Keeps empty cells, so the index of a column stays fixed: "a;;b" gives "a", "" and "b". An empty
// line gives no cells at all, so a caller must check the count before it reads cells[0].
std::vector<std::string> split(const std::string& line, char by) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, by)) {
        cells.push_back(cell);
    }
    // getline reports nothing after a closing separator. Without this step "a;b;" would give two
    // cells instead of three, and a row whose last column is empty would look one column short.
    if (!line.empty() && line.back() == by) {
        cells.push_back("");
    }
    return cells;
}

// Unlike split, takes any run of white space as one separator and gives no empty items, which
// suits column-aligned tool output.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

std::string address(const json& value) {
    // Ten characters and the terminating null fit with room to spare. The value must be a number,
    // since the conversion throws on null; callers deal with a null end before they come here.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value.get<unsigned>());
    return text;
}

// The CSV writes "-" where the JSON report has null; every other value must be a number and is
// compared in decimal.
std::string number_or_dash(const json& value) {
    return value.is_null() ? "-" : std::to_string(value.get<std::uint64_t>());
}

// Every byte value, alone and in a name, comes back from the library's reading; the text
// is printable ASCII, and for a page "<", ">" and "&" never appear.
TEST(FootprintJsonText, EveryByteRoundTrips) {
    // Starts with the null byte and runs to 0xFF, 256 bytes in all, so a writer that stopped at a
    // null or let a high byte through unchanged would fail below.
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    for (const bool for_html : {false, true}) {
        std::string written;
        footprint::json_text text(written, for_html);
        // raw writes the array's punctuation and string the quoted names. The three strings thus
        // form one JSON document that a parser of another origin can read back.
        text.raw('[').string(all).raw(',').string("").raw(',').string("plain_name").raw(']');
        for (const char c : written) {
            // Holds for either signedness of char: a byte from 0x80 up is negative or above 0x7E,
            // and fails one of the two bounds.
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(c);
            if (for_html) {
                EXPECT_TRUE(c != '<' && c != '>' && c != '&');
            }
        }
        const json parsed = json::parse(written);
        EXPECT_EQ(bytes_of(parsed[0]), all);
        EXPECT_EQ(bytes_of(parsed[1]), "");
        EXPECT_EQ(bytes_of(parsed[2]), "plain_name");
    }
}

// One run of the tool with -json: its exit status and output, the report's exact text for checks
// on layout, and the same text parsed for checks on values.
struct example_run {
    test_support::run_result result;
    std::string text;
    json report;
};

example_run run_json(const std::vector<std::string>& args, const std::string& path) {
    example_run run;
    std::vector<std::string> all = args;
    all.insert(all.end(), {"-json", path});
    run.result = run_test::footprint(all);
    // A report that was not written becomes an empty text here, and the parse below then gives a
    // discarded value. Tests check the status first, so that the tool's own error message is what
    // shows.
    run.text = test_support::read_file(path).value_or("");
    // The last argument turns exceptions off: text that is not JSON gives a discarded value, which
    // the tests can assert on and print.
    run.report = json::parse(run.text, nullptr, false);
    return run;
}

// The four positional arguments in the order the tool takes them: configuration, readelf program,
// image, output mapping. Options are appended after them.
std::vector<std::string> example_args() {
    return {run_test::example_config(), "readelf", run_test::example_image(),
            run_test::example_mapping()};
}

// Every row of the CSV report of the same run, section by section and symbol by symbol,
// has its figures in the JSON report, in the same order; the summary's figures too.
TEST(FootprintJson, ExampleAgreesWithTheCsvAndTheSchema) {
    test_support::temp_dir dir;
    const example_run run = run_json(example_args(), dir.file("app.json"));
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.result.out, "JSON report generated : " + dir.file("app.json") + "\n");
    ASSERT_FALSE(run.report.is_discarded());
    EXPECT_EQ(schema_violations({dir.file("app.json")}), "");

    // A second run of the tool on the same four inputs; only the option differs, so every
    // difference in the figures comes from the reports.
    std::vector<std::string> csv_args = example_args();
    csv_args.insert(csv_args.end(), {"-csv", dir.file("app.csv")});
    const auto csv_run = run_test::footprint(csv_args);
    ASSERT_EQ(csv_run.status, 0);
    std::istringstream csv(test_support::read_file(dir.file("app.csv")).value_or(""));

    const json& sections = run.report["sections"];
    const json& symbols = run.report["symbols"];
    // One cursor for each array of the JSON report. Each moves only when the CSV has a matching
    // row, so a row missing or out of order on either side shows up as a mismatch there or as a
    // wrong final count.
    std::size_t section_row = 0;
    std::size_t symbol_row = 0;
    std::size_t block_row = 0;
    bool in_symbols = false;
    std::string line;
    while (std::getline(csv, line)) {
        // This title divides the CSV: rows before it are compared with the sections and blocks,
        // rows after it with the symbols.
        if (line == "Table des symboles") {
            in_symbols = true;
            continue;
        }
        const auto cells = split(line, ';');
        // The count comes first in the condition, because an empty line has no cells[0]. Titles,
        // column headings and short rows are passed over; among them the seven-cell "Fin" row
        // still carries a block's end and size and is compared here.
        if (cells.size() < 10 || cells[0] == "Bloc" || cells[0] == "Section") {
            if (!in_symbols && cells.size() == 7 && cells[0] == "Fin") {
                // Asserted before the index is used, since reading past the end of a const array
                // is undefined in the library. The same guard stands before the other two cursors.
                ASSERT_LT(block_row, run.report["blocks"].size());
                const json& b = run.report["blocks"][block_row++];
                EXPECT_EQ(cells[5], address(b["end"]));
                EXPECT_EQ(cells[6], number_or_dash(b["size"]));
            }
            continue;
        }
        if (!in_symbols) {
            ASSERT_LT(section_row, sections.size());
            const json& s = sections[section_row++];
            EXPECT_EQ(cells[0], std::to_string(s["block"].get<int>()));
            EXPECT_EQ(cells[1], bytes_of(s["name"]));
            EXPECT_EQ(cells[2], address(s["start"]));
            EXPECT_EQ(cells[3], address(s["kseg0_start"]));
            EXPECT_EQ(cells[4], address(s["kseg1_start"]));
            // A section of length 0 starting at 0x9d000000 has a null end in the JSON, while the
            // CSV shows 0x9cffffff. The subtraction is done in 32 unsigned bits, so a start of 0
            // would wrap to 0xffffffff.
            if (s["size"] == 0) {
                // No last byte in the report; the CSV writes the one before the start.
                EXPECT_TRUE(s["end"].is_null());
                EXPECT_EQ(cells[5], address(json((s["start"].get<std::uint32_t>() - 1u))));
            } else {
                EXPECT_EQ(cells[5], address(s["end"]));
            }
            EXPECT_EQ(cells[6], number_or_dash(s["size"]));
            EXPECT_EQ(cells[7], number_or_dash(s["used"]));
            // The CSV's source names FLASH and RAM only; the report ties the bootloader
            // area's sections to their memory too.
            const std::string memory = s["memory"].is_null() ? "" : s["memory"].get<std::string>();
            EXPECT_EQ(cells[8], memory == "BOOTLOADER" ? "" : memory) << cells[1];
            EXPECT_EQ(cells[9], s["description"].get<std::string>());
        } else if (cells[0] != "None") {
            // A row with "None" for its section has no entry in the symbols array, so it does not
            // reach this branch and the cursor stays where it is.
            ASSERT_LT(symbol_row, symbols.size());
            const json& s = symbols[symbol_row++];
            EXPECT_EQ(cells[0], bytes_of(s["section"]));
            // The CSV marks a pointer by a "* " before the name, where the JSON has a field of its
            // own.
            EXPECT_EQ(cells[1], (s["pointer"].get<bool>() ? "* " : "") + bytes_of(s["name"]));
            EXPECT_EQ(cells[2], address(s["address"]));
            // A symbol of size 0 has no last byte; the CSV writes the one before its start.
            EXPECT_EQ(cells[5], s["size"] == 0
                                    ? address(json(s["address"].get<std::uint32_t>() - 1u))
                                : s["end"].is_null() ? "-"
                                                     : address(s["end"]));
            // A symbol of unknown size has null for both size and end. It passes the test for 0
            // above, since null is not equal to 0, and both of its cells are "-".
            EXPECT_EQ(cells[6], number_or_dash(s["size"]));
            EXPECT_EQ(cells[8], s["source"].get<std::string>());
        }
    }
    // Shows that the JSON has no rows beyond those the CSV led to; the assertions in the loop show
    // only the reverse.
    EXPECT_EQ(section_row, sections.size());
    EXPECT_EQ(symbol_row, symbols.size());
    EXPECT_EQ(block_row, run.report["blocks"].size());
    // Entries as the CSV lists them; distinct symbols, the two entries of one name at one
    // address once, as the sections count them.
    EXPECT_EQ(run.report["symbol_entry_count"], symbols.size());
    // Section, name and address together identify a symbol. One that both the output mapping and
    // the ELF list has two entries in the array but a single tuple here.
    std::set<std::tuple<std::string, std::string, std::uint32_t>> distinct;
    for (const json& s : symbols) {
        distinct.emplace(s["section"], s["name"], s["address"].get<std::uint32_t>());
    }
    EXPECT_EQ(run.report["symbol_count"], distinct.size());
    // The example must contain at least one symbol listed twice, otherwise the two counts would be
    // equal and the check above could not tell them apart.
    EXPECT_LT(distinct.size(), symbols.size());
    std::int64_t by_sections = 0;
    std::int64_t entries = 0;
    for (const json& s : sections) {
        by_sections += s["symbol_count"].get<std::int64_t>();
        entries += s["entry_count"].get<std::int64_t>();
        // What the entries exceed the distinct symbols by is the number listed by both sources: 5
        // entries for 3 symbols mean that 2 were listed twice.
        EXPECT_EQ(s["both_sources_count"],
                  s["entry_count"].get<std::int64_t>() - s["symbol_count"].get<std::int64_t>());
    }
    EXPECT_EQ(by_sections, run.report["symbol_count"]);
    EXPECT_EQ(entries, run.report["symbol_entry_count"]);
    EXPECT_EQ(run.report["unplaced_symbol_entry_count"], run.report["unplaced_symbols"].size());
    // Keeps two empty reports from passing as two that agree.
    EXPECT_GT(symbols.size(), 50u);

    // The summary's figures, with the percentages as printed.
    const json& known = run.report["summary"]["known_program_sections"];
    const json& free = run.report["summary"]["free_space_sections"];
    std::ostringstream summary;
    // The expected console text is built from the JSON run's figures and looked up in the CSV
    // run's output. dump() gives a percentage the same digits as the report, which stream
    // formatting of a double need not do.
    summary << "  Flash memory usage           " << known["flash_used_percent_of_length"].dump()
            << "%\n"
            << "   - " << known["flash_used"] << " / " << known["flash_length"] << " bytes\n"
            << "  RAM memory usage             " << known["ram_used_percent_of_length"].dump()
            << "%\n"
            << "   - " << known["ram_used"] << " / " << known["ram_length"] << " bytes\n";
    EXPECT_NE(csv_run.out.find(summary.str()), std::string::npos) << csv_run.out;
    std::ostringstream free_summary;
    free_summary << "  Flash memory usage           "
                 << free["flash_not_free_percent_of_length"].dump() << "%\n"
                 << "   - FREE_FLASH_SECTION   " << free["flash_free"] << " bytes\n";
    EXPECT_NE(csv_run.out.find(free_summary.str()), std::string::npos);
    // Checks the digits in the file itself: a percentage written with more digits than the library
    // needs would parse to the same value, but would not be found here.
    EXPECT_NE(run.text.find("\"flash_used_percent_of_length\": " +
                            known["flash_used_percent_of_length"].dump()),
              std::string::npos);
    const json& flash = run.report["memories"][0];
    EXPECT_EQ(flash["name"], "FLASH");
    EXPECT_EQ(flash["used"], known["flash_used"]);
    EXPECT_EQ(flash["length"].get<std::int64_t>() - flash["used"].get<std::int64_t>(),
              flash["free"].get<std::int64_t>());
}

// Two runs on the same inputs differ only in the stamp line.
TEST(FootprintJson, SameInputsGiveTheSameLines) {
    test_support::temp_dir dir;
    const example_run a = run_json(example_args(), dir.file("a.json"));
    const example_run b = run_json(example_args(), dir.file("b.json"));
    // Works on a copy and cuts each key's line up to, but not including, its newline, so the line
    // count stays equal. A missing key makes erase throw, which fails the test. The closing quote
    // in the first key keeps it from matching "generated_stamp".
    auto without_stamp = [](std::string text) {
        for (const char* key : {"\"generated\": ", "\"generated_stamp\": "}) {
            const auto at = text.find(key);
            text.erase(at, text.find('\n', at) - at);
        }
        return text;
    };
    EXPECT_EQ(without_stamp(a.text), without_stamp(b.text));
    // One element per line.
    std::size_t element_lines = 0;
    std::istringstream lines(a.text);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind with position 0 tests only for a prefix. The result is a bool added as 0 or 1, so
        // a line counts at most once, and objects nested within an element's line do not count.
        element_lines += line.rfind("{\"name\": ", 0) == 0 || line.rfind("{\"number\": ", 0) == 0;
    }
    const json& r = a.report;
    EXPECT_EQ(element_lines, r["memories"].size() + r["blocks"].size() + r["sections"].size() +
                                 r["components"].size() + r["replica_pairs"].size() +
                                 r["unplaced_symbols"].size() + r["symbols"].size());
}

// Crafted names, a range of length 0 and symbols in no section.
TEST(FootprintJson, NamesRangesAndUnplacedSymbols) {
    using run_test::section_line;
    using run_test::symbol_line;
    // Stands in for readelf: the listings set here are what the tool reads as the image's sections
    // and symbols, so the addresses and sizes below are fully under the test's control.
    run_test::fake_readelf fake;
    fake.set_sections(run_test::section_listing({
        section_line(1, ".NR_FN", "9d000000", "040000"),
        section_line(2, ".FREE_FLASH", "9d040000", "040000"),
    }));
    fake.set_symbols(run_test::symbol_listing({symbol_line(1, "9d000000", "16", "main")}));
    run_test::config_lines cfg;
    // Lengths of 0 make the divisor of every percentage for these two memories 0, which the null
    // checks near the end of the test rely on.
    cfg.program_data = "PROGRAM_DATA : ORIGIN = 0xA0000000, LENGTH = 0x0";
    cfg.bootloader = "BOOTLOADER_AREA : ORIGIN = 0xBFC00000, LENGTH = 0x0";
    test_support::write_file(fake.file("footprint.cfg"), cfg.text());
    // A quote and a backslash, which JSON must escape; control characters; a valid UTF-8 pair;
    // lone high bytes that are not valid UTF-8; and a tag that would end a page's script element.
    const std::vector<std::string> names = {
        "quote\"d",      "back\\slash",     "ctl\x01\x1f\x7f",
        "utf8_\xc3\xa9", "latin1_\xe9\xff", "</script>&",
    };
    std::string mapping;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The decimal digits 10 to 15 are read as hexadecimal, giving 0x9d000010 to 0x9d000015.
        // They begin just after main, which covers 0x9d000000 to 0x9d00000f. Each is 2 bytes long
        // at a distance of 1, so neighbours overlap. More than 90 names would need a third digit
        // and spoil the addresses.
        mapping += "=0x9d0000" + std::to_string(10 + i) + " ~ 2 " + names[i] + "\n";
    }
    // The first address lies behind both sections and the second in the RAM of length 0, so
    // neither symbol has a section to go to. The second is a pointer, with "*" in place of a size.
    mapping += "=0x9e000000 ~ 4 outside\n=0xA0000010 * \xc3\n";
    test_support::write_file(fake.file("app.output_mapping"), mapping);
    // The report's own path holds a quote and a lone high byte, so the tool and the validator must
    // both take a file name as plain bytes.
    const std::string path = fake.file("a\"b\xe9.json");
    auto run =
        run_test::footprint({fake.file("footprint.cfg"), fake.program(), fake.file("app.elf"),
                             fake.file("app.output_mapping"), "-json", path},
                            {fake.env()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string text = test_support::read_file(path).value_or("");
    // The newline is the only control character let through, as the report has one element per
    // line. An assertion, so that the first bad character ends the test instead of filling the
    // log.
    for (const char c : text) {
        ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "not printable ASCII: " << int(c);
    }
    const json report = json::parse(text, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << text;
    EXPECT_EQ(schema_violations({path}), "");
    EXPECT_EQ(bytes_of(report["output_mapping"]), fake.file("app.output_mapping"));

    std::vector<std::string> found;
    for (const json& s : report["symbols"]) {
        EXPECT_EQ(s["section"], ".NR_FN");
        found.push_back(bytes_of(s["name"]));
    }
    std::vector<std::string> expected = {"main"};
    expected.insert(expected.end(), names.begin(), names.end());
    // Both lists are sorted because only the set of names matters here. Comparing whole vectors
    // also catches a name that was lost or listed twice.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);

    ASSERT_EQ(report["unplaced_symbols"].size(), 2u);
    EXPECT_EQ(report["unplaced_symbol_count"], 2);
    EXPECT_EQ(report["unplaced_symbol_entry_count"], 2);
    EXPECT_EQ(bytes_of(report["unplaced_symbols"][0]["name"]), "\xc3");
    // The mapping's 0xA0000010 is reported without its segment bits: 0xA0000010 & 0x1FFFFFFF is
    // 0x10. The pointer also comes first here although the mapping lists it second.
    EXPECT_EQ(report["unplaced_symbols"][0]["address"], 0x10);
    EXPECT_EQ(report["unplaced_symbols"][0]["pointer"], true);
    EXPECT_TRUE(report["unplaced_symbols"][0]["size"].is_null());
    EXPECT_TRUE(report["unplaced_symbols"][0]["end"].is_null());
    EXPECT_TRUE(report["unplaced_symbols"][0]["section"].is_null());
    EXPECT_EQ(bytes_of(report["unplaced_symbols"][1]["name"]), "outside");
    EXPECT_EQ(report["unplaced_symbols"][1]["size"], 4);

    // RAM and the bootloader area have the length 0: no percentage, no NaN.
    const json& ram = report["memories"][1];
    EXPECT_EQ(ram["length"], 0);
    EXPECT_TRUE(ram["used_percent_of_length"].is_null());
    EXPECT_TRUE(ram["free_percent_of_length"].is_null());
    EXPECT_TRUE(report["memories"][2]["used_percent_of_length"].is_null());
    EXPECT_TRUE(
        report["summary"]["known_program_sections"]["ram_used_percent_of_length"].is_null());
    EXPECT_TRUE(
        report["summary"]["free_space_sections"]["ram_not_free_percent_of_length"].is_null());
    // .NR_FN takes 0x40000 bytes and .FREE_FLASH as many again, so half of a flash of 0x80000
    // bytes is used.
    EXPECT_EQ(report["summary"]["known_program_sections"]["flash_used_percent_of_length"], 50.0);
    for (const char* number : {": nan", ": -nan", ": inf", ": -inf"}) {
        EXPECT_EQ(text.find(number), std::string::npos) << number;
    }

    // The page embeds the same names, safe inside its script element.
    const std::string page = fake.file("page.html");
    run = run_test::footprint({fake.file("footprint.cfg"), fake.program(), fake.file("app.elf"),
                               fake.file("app.output_mapping"), "-html", page},
                              {fake.env()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "HTML report generated : " + page + "\n");
    const std::string html = test_support::read_file(page).value_or("");
    // An HTML parser ends a script element at the first closing tag, even inside a JavaScript
    // string, so the raw form must not occur anywhere in the page.
    EXPECT_EQ(html.find("</script>&"), std::string::npos);
    EXPECT_NE(html.find("\\u003c/script\\u003e\\u0026"), std::string::npos);
    EXPECT_EQ(schema_violations({page}), "");
}

// The groups break each memory's use down: in flash, in RAM and in the bootloader area their
// rows, the bytes no symbol covers and those not in the debug information included, add up to
// the memory's used bytes; on the example without debug information, on its build with it and
// on the C example.
TEST(FootprintJson, ComponentsAndSourceFilesAddUpToTheSections) {
    const std::string build = std::string(TOOLS_BUILD_DIR) + "/examples/";
    for (const std::string name : {"image/app", "image/app_debug", "c_app/c_app"}) {
        SCOPED_TRACE(name);
        // A new directory for each image, so a run that wrote nothing cannot be mistaken for a
        // good one by way of the previous report.
        test_support::temp_dir dir;
        const example_run run = run_json({run_test::example_config(), "readelf",
                                          build + name + ".elf", build + name + ".output_mapping"},
                                         dir.file("app.json"));
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        EXPECT_EQ(schema_violations({dir.file("app.json")}), "");
        const json& r = run.report;
        std::map<std::string, std::int64_t> used;  // by memory, as the memories say
        for (const json& m : r["memories"]) {
            const std::string memory = m["name"];
            // Every memory other than FLASH and RAM goes under "other", since the groups have only
            // flash_bytes, ram_bytes and other_bytes to compare with.
            used[memory == "FLASH" || memory == "RAM" ? memory : "other"] +=
                m["used"].get<std::int64_t>();
        }
        std::int64_t symbols = 0;
        std::int64_t counted = 0;  // distinct symbols of the sections that the usage counts
        std::map<std::string, std::int64_t> not_covered;  // by memory, from the sections
        for (const json& s : r["sections"]) {
            symbols += s["entry_count"].get<std::int64_t>();
            const std::string memory = s["memory"].is_null() ? "" : s["memory"].get<std::string>();
            // Sections marked as empty areas stand for free space, so their bytes and symbols stay
            // out of what the groups must add up to. Their entries are still in the total above.
            if (!s["empty_area"].get<bool>()) {
                counted += s["symbol_count"].get<std::int64_t>();
                not_covered[memory == "FLASH" || memory == "RAM" ? memory : "other"] +=
                    s["not_covered"].get<std::int64_t>();
            }
        }
        // Lower bounds that keep the sums below from agreeing on zero.
        EXPECT_GT(used["FLASH"], 1000);
        EXPECT_GT(used["RAM"], 100);
        EXPECT_GT(used["other"], 0);  // .boot, in the bootloader area
        const bool debug = name != "image/app";
        const bool c_app = name == "c_app/c_app";
        // Source files come from debug information: without it the grouping is null and the note
        // gives the reason, with it the grouping is there and the note is null.
        ASSERT_EQ(r["source_files"].is_null(), !debug);
        EXPECT_EQ(r["source_files_note"].is_null(), debug);
        for (const char* grouping : {"components", "source_files"}) {
            if (r[grouping].is_null()) {
                continue;
            }
            SCOPED_TRACE(grouping);
            std::map<std::string, std::int64_t> bytes;
            std::int64_t distinct = 0;
            double flash_share = 0;
            for (const json& g : r[grouping]) {
                bytes["FLASH"] += g["flash_bytes"].get<std::int64_t>();
                bytes["RAM"] += g["ram_bytes"].get<std::int64_t>();
                bytes["other"] += g["other_bytes"].get<std::int64_t>();
                EXPECT_EQ(g["bytes"], g["flash_bytes"].get<std::int64_t>() +
                                          g["ram_bytes"].get<std::int64_t>() +
                                          g["other_bytes"].get<std::int64_t>());
                distinct += g["symbol_count"].get<std::int64_t>();
                flash_share += g["flash_percent_of_used"].get<double>();
            }
            // Comparing the maps checks all three memories at once, keys included. A byte counted
            // in two groups or in none shows up here.
            EXPECT_EQ(bytes, used);
            // The tolerance leaves room for the rounding of each row's share, which adds up over
            // the rows.
            EXPECT_NEAR(flash_share, 100.0, 0.1);
            // The last row is what no symbol covers, as the sections count it.
            const json& last = r[grouping].back();
            EXPECT_EQ(last["name"], "(not covered by a symbol)");
            EXPECT_EQ(last["kind"], "not covered by a symbol");
            EXPECT_TRUE(last["percent_of_symbol_bytes"].is_null());
            EXPECT_EQ(last["flash_bytes"], not_covered["FLASH"]);
            EXPECT_EQ(last["ram_bytes"], not_covered["RAM"]);
            EXPECT_EQ(last["other_bytes"], not_covered["other"]);
            // Most symbols are listed by both the output mapping and the ELF.
            EXPECT_LT(distinct, symbols);
            // Two sources give a symbol at most two entries, so the distinct ones are at least
            // half of the entries. With 100 entries this bound and the one above allow 46 to 99.
            EXPECT_GT(distinct * 2, symbols - 10);
            // One meaning of a count of symbols: the groups count what the sections count.
            EXPECT_EQ(distinct, counted);
        }
        // Components by the code generator's names.
        std::map<std::string, json> components;
        for (const json& g : r["components"]) {
            components[g["name"].get<std::string>()] = g;
        }
        if (c_app) {
            ASSERT_TRUE(components.count("logbook"));
            EXPECT_EQ(components["logbook"]["largest_symbols"][0]["name"], "logbook__text");
            continue;  // its files: SourceFilesOfTheCExampleAgreeWithTheLinkerMap
        }
        ASSERT_TRUE(components.count("speed_average"));
        ASSERT_TRUE(components.count("(none)"));
        EXPECT_EQ(components["(none)"]["largest_symbols"][0]["name"], "calibration_table");
        // This one table belongs to no component and outweighs the rest of its group, so it also
        // shows that largest_symbols begins with the largest.
        EXPECT_EQ(components["(none)"]["largest_symbols"][0]["size"], 120000);
        if (debug) {
            // Code from the unit that assembled it; data, which the assembler describes in
            // no unit, in a group of its own.
            std::map<std::string, json> files;
            for (const json& g : r["source_files"]) {
                const std::string file = g["name"].get<std::string>();
                // Keyed by file name alone, so the test does not depend on where the sources were
                // built. For a name without a slash rfind gives npos, and npos + 1 is 0, which
                // keeps the whole name.
                files[file.substr(file.rfind('/') + 1)] = g;
            }
            ASSERT_TRUE(files.count("main.S")) << r["source_files"].dump();
            ASSERT_TRUE(files.count("replica.S"));
            ASSERT_TRUE(files.count("(not in the debug information)"));
            EXPECT_EQ(files["main.S"]["ram_bytes"], 0);
            EXPECT_GT(files["main.S"]["flash_bytes"], 0);
            EXPECT_EQ(files["crt0.S"]["other_bytes"], 16);  // _reset
            EXPECT_EQ(files["(not in the debug information)"]["largest_symbols"][0]["name"],
                      "calibration_table");
        } else {
            EXPECT_EQ(r["source_files_note"], "the image has no debug information");
        }
    }
}

// The C example's bytes by source file are the linker's: in each memory, a file has the bytes
// of its object's input sections in the map file that the image's symbols cover (readelf
// -s). What no symbol covers (string literals, the padding in and between input sections)
// is the sections' bytes not covered by a symbol.
TEST(FootprintJson, SourceFilesOfTheCExampleAgreeWithTheLinkerMap) {
    const std::string dir_of_app = std::string(TOOLS_BUILD_DIR) + "/examples/c_app/";
    test_support::temp_dir dir;
    const example_run run =
        run_json({run_test::example_config(), "readelf", dir_of_app + "c_app.elf",
                  dir_of_app + "c_app.output_mapping"},
                 dir.file("c_app.json"));
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(schema_violations({dir.file("c_app.json")}), "");
    const test_support::linker_map map(
        test_support::read_file(dir_of_app + "c_app.map").value_or(""));
    ASSERT_FALSE(map.sections().empty());
    // The map's memory regions by the report's names of them.
    const std::map<std::string, std::string> memory_of_region = {
        {"FLASH", "FLASH"}, {"RAM", "RAM"}, {"BOOT", "BOOTLOADER"}};
    // Brings an object and its source to one key: "x/logbook.o" and "y/logbook.c" both give
    // "logbook". This needs file names that differ in more than directory and extension, as two
    // alike would share an entry.
    const auto stem = [](std::string path) {
        path = path.substr(path.rfind('/') + 1);
        return path.substr(0, path.rfind('.'));
    };
    std::set<std::string> free_sections;
    for (const json& s : run.report["sections"]) {
        if (s["empty_area"].get<bool>()) {
            free_sections.insert(s["name"].get<std::string>());
        }
    }
    // Pins the names taken from the report, because a section wrongly marked as free would be
    // skipped in both calculations and go unnoticed.
    ASSERT_EQ(free_sections, (std::set<std::string>{".FREE_FLASH", ".FREE_RAM"}));
    using per_memory = std::map<std::string, std::int64_t>;
    // The bytes that symbols of the image cover, as readelf lists them.
    const auto symbols = test_support::run({"readelf", "-s", "-W", dir_of_app + "c_app.elf"});
    ASSERT_EQ(symbols.status, 0) << symbols.err;
    // A set of single addresses, so bytes that two symbols share, such as an alias of a function,
    // count once.
    std::set<std::uint64_t> covered;
    std::istringstream lines(symbols.out);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> w = words(line);
        // A full row of the symbol table has eight fields: number, value, size, type, binding,
        // visibility, section index and name. The type picks functions and data objects; headings,
        // section symbols and the unnamed first row drop out.
        if (w.size() == 8 && (w[3] == "FUNC" || w[3] == "OBJECT")) {
            const std::uint64_t value = std::stoull(w[1], nullptr, 16);
            // Base 0 lets the prefix decide, because readelf prints small sizes in decimal and
            // large ones in hexadecimal with 0x. The value above is always hexadecimal and has no
            // prefix.
            const std::uint64_t size = std::stoull(w[2], nullptr, 0);
            for (std::uint64_t a = value; a < value + size; ++a) {
                covered.insert(a);
            }
        }
    }
    ASSERT_GT(covered.size(), 1000u);
    std::map<std::string, per_memory> expected;  // by object, then memory
    per_memory uncovered;
    std::int64_t strings = 0;
    for (const auto& in : map.sections()) {
        const std::string region = map.region_of(in.address);
        // Input sections outside the memory regions, empty ones and those in the free areas take
        // up nothing that the report counts as used.
        if (region.empty() || in.size == 0 || free_sections.count(in.output_section) != 0) {
            continue;
        }
        const std::string memory = memory_of_region.at(region);
        for (std::uint64_t a = in.address; a < in.address + in.size; ++a) {
            // Goes byte by byte because a symbol may cover just part of an input section. A
            // section of 16 bytes with a 12-byte function gives 12 to its object and 4 to the
            // uncovered bytes.
            if (!in.object.empty() && covered.count(a) != 0) {
                ++expected[stem(in.object)][memory];
            } else {
                ++uncovered[memory];
                // Adds 0 or 1 per byte. The compiler puts mergeable string literals in sections
                // with ".str" in the name, and these have no symbol of their own.
                strings += in.name.find(".str") != std::string::npos;
            }
        }
    }
    EXPECT_EQ(expected.size(), 6u);  // crt0 and the five C files
    EXPECT_GT(strings, 40);          // the messages of logbook.c
    std::map<std::string, per_memory> seen;
    for (const json& g : run.report["source_files"]) {
        const std::string name = g["name"].get<std::string>();
        per_memory bytes;
        for (const auto& [memory, key] :
             {std::pair{"FLASH", "flash_bytes"}, std::pair{"RAM", "ram_bytes"},
              std::pair{"BOOTLOADER", "other_bytes"}}) {
            // Zeros are left out because the expected maps have a key only for memories in which a
            // byte was counted, and map equality compares keys as well.
            if (g[key].get<std::int64_t>() != 0) {
                bytes[memory] = g[key].get<std::int64_t>();
            }
        }
        // Names in parentheses are groups rather than files: one holds the uncovered bytes, and
        // any other must be empty for this image. Real files go into the comparison with the
        // linker map.
        if (name == "(not covered by a symbol)") {
            EXPECT_EQ(bytes, uncovered);
        } else if (name.front() == '(') {
            EXPECT_EQ(bytes, per_memory{}) << name;  // every symbol of the C example is described
        } else {
            seen[stem(name)] = bytes;
        }
    }
    EXPECT_EQ(seen, expected);
    // The same uncovered bytes for the third time, now from the report's sections, so that map
    // file, groups and sections all agree.
    per_memory not_covered;
    for (const json& s : run.report["sections"]) {
        if (!s["empty_area"].get<bool>() && !s["memory"].is_null()) {
            not_covered[s["memory"].get<std::string>()] += s["not_covered"].get<std::int64_t>();
        }
    }
    // The sums above create a key even for 0, while the map file's side has none for a memory that
    // is fully covered.
    std::erase_if(not_covered, [](const auto& m) { return m.second == 0; });
    EXPECT_EQ(not_covered, uncovered);
}

// The stamp in ISO 8601 and in the written form name the same instant.
TEST(FootprintJson, GeneratedInBothForms) {
    test_support::temp_dir dir;
    const example_run run = run_json(example_args(), dir.file("app.json"));
    ASSERT_EQ(run.result.status, 0);
    const std::string iso = run.report["generated"].get<std::string>();
    const std::string stamp = run.report["generated_stamp"].get<std::string>();
    // YYYY-MM-DDThh:mm:ss and a zone offset such as +hh:mm make 19 + 6 characters; the written
    // form, Www Mmm dd hh:mm:ss yyyy, makes 24. Both lengths are asserted first because the
    // offsets below depend on them.
    ASSERT_EQ(iso.size(), 25u) << iso;
    ASSERT_EQ(stamp.size(), 24u) << stamp;
    EXPECT_EQ(iso.substr(11, 8), stamp.substr(11, 8));  // hh:mm:ss
    EXPECT_EQ(iso.substr(0, 4), stamp.substr(20, 4));   // year
    // Compared as numbers, since the written form may pad a one-digit day with a space where ISO
    // 8601 has a zero; stoi accepts both.
    EXPECT_EQ(std::stoi(iso.substr(8, 2)), std::stoi(stamp.substr(8, 2)));
}

// Replica 1 and replica 2 side by side: the example's are alike; crafted ones differ in
// size, in use and in their symbols, or miss their twin.
TEST(FootprintJson, ReplicaPairs) {
    test_support::temp_dir dir;
    const example_run example = run_json(example_args(), dir.file("app.json"));
    ASSERT_EQ(example.result.status, 0);
    std::vector<std::string> names;
    for (const json& p : example.report["replica_pairs"]) {
        names.push_back(p["name"].get<std::string>());
        EXPECT_FALSE(p["differs"].get<bool>()) << p.dump();
        EXPECT_EQ(p["replica_1"]["size"], p["replica_2"]["size"]);
        // names.back() is the name pushed at the top of this pass, so each pair is checked against
        // the two section names it was made from.
        EXPECT_EQ(p["replica_1"]["section"], ".R1_" + names.back());
        EXPECT_EQ(p["replica_2"]["section"], ".R2_" + names.back());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"CHK_VAR", "NCHK_VAR", "FN", "CST"}));

    using run_test::section_line;
    using run_test::symbol_line;
    // Three crafted cases: the FN sections differ in size, 0x100 against 0x80; the CST sections
    // are equal in size and in use but not in symbols; .R1_VAR has no second replica. .FREE_FLASH
    // has no replica prefix and must form no pair.
    run_test::fake_readelf fake;
    fake.set_sections(run_test::section_listing({
        section_line(1, ".R1_FN", "9d000000", "000100"),
        section_line(2, ".R2_FN", "9d000100", "000080"),
        section_line(3, ".R1_CST", "9d000200", "000010"),
        section_line(4, ".R2_CST", "9d000210", "000010"),
        section_line(5, ".R1_VAR", "9d000220", "000010"),
        section_line(6, ".FREE_FLASH", "9d040000", "040000"),
    }));
    // Both FN replicas hold one symbol of 16 bytes, so nothing but their size differs. In CST one
    // symbol of 8 bytes stands against two of 4, at 0x9d000210 and 0x9d000214.
    fake.set_symbols(run_test::symbol_listing({
        symbol_line(1, "9d000000", "16", "a__f"),
        symbol_line(2, "9d000100", "16", "r2__a__f"),
        symbol_line(3, "9d000200", "8", "k"),
        symbol_line(4, "9d000210", "4", "r2__k"),
        symbol_line(5, "9d000214", "4", "r2__k2"),
    }));
    run_test::config_lines cfg;
    test_support::write_file(fake.file("footprint.cfg"), cfg.text());
    // A mapping with nothing but a comment line, so every symbol in this report comes from the
    // listing above and has one entry.
    test_support::write_file(fake.file("app.output_mapping"), "# none\n");
    const auto result =
        run_test::footprint({fake.file("footprint.cfg"), fake.program(), fake.file("app.elf"),
                             fake.file("app.output_mapping"), "-json", fake.file("r.json")},
                            {fake.env()});
    ASSERT_EQ(result.status, 0) << result.err;
    const json r = json::parse(test_support::read_file(fake.file("r.json")).value_or(""));
    EXPECT_EQ(schema_violations({fake.file("r.json")}), "");
    std::map<std::string, json> pairs;
    for (const json& p : r["replica_pairs"]) {
        pairs[p["name"].get<std::string>()] = p;
        // The flag and the list must tell the same story: a pair differs exactly when at least one
        // difference is named.
        EXPECT_EQ(p["differs"], !p["differences"].empty());
    }
    // Asserted before the lookups, because operator[] on the map would add a null entry for a
    // missing name.
    ASSERT_EQ(pairs.size(), 3u);
    // Compared as a whole array, so a further difference reported beside the expected one fails as
    // well.
    EXPECT_EQ(pairs["FN"]["differences"], json::array({"size"}));
    EXPECT_EQ(pairs["FN"]["replica_2"]["size"], 128);
    EXPECT_EQ(pairs["CST"]["differences"], json::array({"symbol_count"}));  // 8 bytes both
    EXPECT_EQ(pairs["CST"]["replica_1"]["used"], 8);
    EXPECT_EQ(pairs["CST"]["replica_2"]["symbol_count"], 2);
    EXPECT_EQ(pairs["VAR"]["differences"], json::array({"missing"}));
    EXPECT_TRUE(pairs["VAR"]["replica_2"].is_null());
}

}  // namespace
