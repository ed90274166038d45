// The JSON report and the page format their symbol lines on several threads: the text is the
// same at any thread count. Labelled for the ThreadSanitizer build.
#include <gtest/gtest.h>

#include <string>

#include "footprint/config.h"
#include "footprint/usage_analysis.h"
#include "reference/flatten.h"
#include "run_test_support.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

using namespace footprint;
namespace ref = footprint::reference;

namespace {

// Sections of many symbols (several pieces each), most listed by both sources, some
// pointers, some unplaced.
void fill(ref::section_set& sections, ref::symbol_set& symbols) {
    const char* names[] = {".NR_FN", ".R1_CHK_VAR", ".NR_CST"};
    const std::uint32_t starts[] = {0x1D000000, 0x0, 0x1D040000};
    for (int i = 0; i < 3; ++i) {
        ref::section s(names[i], starts[i]);
        // Has to hold the 10,000 slots of 8 bytes that each section gets below: 80,000 bytes of
        // the 131,072 here.
        s.set_size(0x20000);
        sections.insert(s);
    }
    for (std::uint32_t n = 0; n < 30000; ++n) {
        // The remainder picks the section and the quotient the slot: n = 7 lands in the second
        // section at 2 * 8 = 0x10. Sizes run from 4 to 8, so no symbol reaches into the next slot.
        const std::uint32_t at = starts[n % 3] + (n / 3) * 8;
        const std::string name = "machine_" + std::to_string(n % 17) + "__op_" + std::to_string(n);
        ref::symbol elf(name, at);
        elf.set_size(4 + n % 5);
        elf.set_source("[C] elf file");
        symbols.insert(elf);
        // Three in four symbols get a second entry with the same name and start; the set keeps
        // both because their sources differ. Odd n leaves it without a size. For n = 22 the
        // mapping says 1 byte and the elf entry 4 + 22 % 5 = 6, which yields the disagreement the
        // page has to report.
        if (n % 4 != 0) {
            ref::symbol mapped(name, at, n % 97 == 0);
            if (n % 2 == 0) {
                mapped.set_size(n % 11 == 0 ? 1 : 4 + n % 5);  // some disagree
            }
            mapped.set_source("[B] output mapping");
            symbols.insert(mapped);
        }
    }
    // These start above the end of the last section, 0x1D05FFFF, so no section contains them.
    for (std::uint32_t n = 0; n < 5000; ++n) {
        ref::symbol lost("lost_" + std::to_string(n), 0x1E000000 + n * 4);
        lost.set_source("[B] output mapping");
        symbols.insert(lost);
    }
}

TEST(FootprintReportThreads, TextIsTheSameAtEveryThreadCount) {
    test_support::temp_dir dir;
    run_test::config_lines lines;
    test_support::write_file(dir.file("footprint.cfg"), lines.text());
    // The image is not created: the sections and symbols come from fill, and the config just needs
    // a path.
    const config cfg(dir.file("footprint.cfg"), "readelf", dir.file("none.elf"));
    ref::section_set sections;
    ref::symbol_set symbols;
    fill(sections, symbols);
    usage_analysis analysis(cfg);
    name_store names;
    ref::place_flat(analysis, sections, symbols, names);
    analysis.build_section_memory();
    analysis.count_usage();

    std::string json_one;
    std::string page_one;
    // One thread has to come first, since its texts are the reference for the runs with 2 and 8.
    for (const unsigned threads : {1u, 2u, 8u}) {
        const std::string json = run_test::run_job("-json", cfg, analysis.result(), threads).file;
        const std::string page = run_test::run_job("-html", cfg, analysis.result(), threads).file;
        if (threads == 1) {
            json_one = json;
            page_one = page;
            // Every entry has its line; the page one row per symbol of both sources.
            EXPECT_GT(json.size(), 30000u * 100);
            // The last symbol of the main loop in fill, with 29999 % 17 = 11 in its name; finding
            // it shows that the tail of the reference text is there, so the comparisons below do
            // not merely match two truncated texts.
            EXPECT_NE(json.find("\"name\": \"machine_11__op_29999\""), std::string::npos);
            EXPECT_NE(page.find("[\"machine_11__op_29999\","), std::string::npos);
            EXPECT_NE(page.find("\"the output mapping gives 1 bytes\""), std::string::npos);
            continue;
        }
        EXPECT_EQ(json, json_one) << threads << " threads";
        EXPECT_EQ(page, page_one) << threads << " threads";
    }
}

// Beyond 100,000 symbols the page carries the largest 200 of each section and counts the
// rest; up to it every one.
TEST(FootprintReportThreads, PageCarriesEverySymbolUpTo100000) {
    test_support::temp_dir dir;
    run_test::config_lines lines;
    test_support::write_file(dir.file("footprint.cfg"), lines.text());
    const config cfg(dir.file("footprint.cfg"), "readelf", dir.file("none.elf"));
    // The limit itself and one symbol beyond it, as the page changes its form between the two.
    for (const std::uint32_t count : {100000u, 100001u}) {
        ref::section_set sections;
        ref::section big(".NR_FN", 0x1D000000);
        big.set_size(0x80000);
        sections.insert(big);
        ref::section small(".R1_FN", 0x1D080000);
        small.set_size(0x100);
        sections.insert(small);
        ref::symbol_set symbols;
        // Stops one short of count, because the symbol of the small section makes up the total. At
        // 4 bytes apart, 100,000 symbols take 400,000 bytes of the 524,288 in the big section.
        for (std::uint32_t n = 0; n + 1 < count; ++n) {
            ref::symbol s("f_" + std::to_string(n), 0x1D000000 + n * 4);
            // Sizes 4 and 2 make the largest symbols predictable: f_0, f_300, f_600 and so on are
            // the big ones.
            s.set_size(n % 300 == 0 ? 4 : 2);
            s.set_source("[C] elf file");
            symbols.insert(s);
        }
        ref::symbol last("g", 0x1D080000);
        last.set_size(4);
        last.set_source("[C] elf file");
        symbols.insert(last);
        usage_analysis analysis(cfg);
        name_store names;
        ref::place_flat(analysis, sections, symbols, names);
        analysis.build_section_memory();
        analysis.count_usage();
        const std::string page = run_test::run_job("-html", cfg, analysis.result(), 4).file;
        std::size_t rows = 0;
        // The newline in the pattern ties a match to the start of a line, so the same bracket and
        // quote within a line are not counted as a row.
        for (std::size_t at = page.find("\n[\""); at != std::string::npos;
             at = page.find("\n[\"", at + 1)) {
            ++rows;
        }
        if (count == 100000) {
            EXPECT_EQ(rows, 100000u);
            EXPECT_NE(page.find("\"page_symbols_per_section\": null,\n\"page_left_out\": [0,0,0]"),
                      std::string::npos);
        } else {
            // .NR_FN's 200 largest: its 334 symbols of 4 bytes come first.
            EXPECT_EQ(rows, 201u);
            // The big section holds 100,000 symbols here and shows 200, which leaves out 99,800;
            // the one symbol of the small section is the 201st row.
            EXPECT_NE(
                page.find("\"page_symbols_per_section\": 200,\n\"page_left_out\": [99800,0,0]"),
                std::string::npos);
            // f_1 has 2 bytes and falls outside the largest 200, while f_300 has 4 and is among
            // the first of them.
            EXPECT_EQ(page.find("[\"f_1\","), std::string::npos);
            EXPECT_NE(page.find("[\"f_300\","), std::string::npos);
        }
    }
}

}  // namespace
