// The writers of the CSV report, the map file and the range header, and the run's placement
// and counters, on elements built by hand.
#include <gtest/gtest.h>

#include <cstdio>

#include <memory>
#include <sstream>
#include <string>

#include "common/output_file.h"
#include "common/stamp.h"
#include "footprint/config.h"
#include "footprint/convert_to_string.h"
#include "footprint/usage_analysis.h"
#include "reference/flatten.h"
#include "run_test_support.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

using namespace footprint;
namespace ref = footprint::reference;

namespace {

ref::section make_section(const std::string& name, std::uint32_t start, std::uint32_t size,
                          const std::string& source) {
    ref::section s(name, start);
    s.set_size(size);
    s.set_source(source);
    return s;
}

ref::symbol make_symbol(const std::string& name, std::uint32_t start, std::uint32_t size,
                        const std::string& source = "[C] elf file", bool pointer = false) {
    ref::symbol s(name, start, pointer);
    // Size 0 means that the symbol has no size at all: set_size is not called, and the CSV then
    // shows "-" for its end and size, while the map file leaves out the "~ size" part.
    if (size != 0) {
        s.set_size(size);
    }
    s.set_source(source);
    return s;
}

const std::string sections_title =
    "Table des sections\n"
    "Bloc;Nom;Debut;Debut KSEG0;Debut KSEG1;Fin;Taille (octets);Utilise (octets);Provenance;"
    "Description;Commentaire\n";
// CsvSymbols also searches for this text to cut the report where the symbols table begins.
const std::string symbols_title =
    "Table des symboles\n"
    "Section;Nom;Debut;Debut KSEG0;Debut KSEG1;Fin;Taille (octets);Type;Provenance;Traduit;"
    "Commentaire\n";

// A configuration for the writers that need an analysis; its values do not show.
const config& any_config() {
    // The directory is declared before the configuration, so it is destroyed after it. Being
    // static, both are made once, on the first call, and every later caller shares them.
    static const test_support::temp_dir dir;
    static const config cfg = [&] {
        test_support::write_file(dir.file("footprint.cfg"), run_test::config_lines().text());
        return config(dir.file("footprint.cfg"), "readelf", "app.elf");
    }();
    return cfg;
}

// The flat form of a memory and unplaced symbols built by hand with the reference's types.
analysis_result flat(const ref::memory<ref::section>& sections,
                     const ref::symbol_set& unplaced = {}) {
    return ref::take_over(any_config(), sections, unplaced);
}

// The file a job writes for a memory and unplaced symbols built by hand.
std::string report(const std::string& option, const ref::memory<ref::section>& sections,
                   const ref::symbol_set& unplaced = {}) {
    return run_test::run_job(option, any_config(), flat(sections, unplaced)).file;
}

// The CSV report's head (its stamp line and the empty line) and the sections table of no
// section: what comes before the symbols table when there are no sections.
const std::string csv_head = "Generated on Sat Dec 19 00:00:00 2026\n\n";

TEST(FootprintWriters, ConvertToString) {
    EXPECT_EQ(convert_to_string(0), "0x00000000");
    EXPECT_EQ(convert_to_string(0xFFFFFFFFu), "0xffffffff");
    // Short values are padded to eight lower-case digits, here from five.
    EXPECT_EQ(convert_to_string(0x1D4C0), "0x0001d4c0");
    EXPECT_EQ(convert_to_string(0xA0000100u), "0xa0000100");
    // Every digit value at every place, and values spread over the whole range.
    const auto printed = [](std::uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(v));
        return std::string(text);
    };
    for (int place = 0; place < 8; ++place) {
        for (std::uint32_t digit = 0; digit < 16; ++digit) {
            // Puts one digit among zeros and, through the complement, its opposite among F's:
            // digit 0xA at place 3 gives 0x0000a000 and 0xffff5fff.
            const std::uint32_t v = digit << (4 * place);
            ASSERT_EQ(convert_to_string(v), printed(v));
            ASSERT_EQ(convert_to_string(~v), printed(~v));
        }
    }
    // The counter has 64 bits because a 32-bit one could not exceed 0xFFFFFFFF and the loop would
    // not end. The step is 0xFFF1, so the low digits change along with the high ones over some
    // 65,000 values.
    for (std::uint64_t v = 0; v <= 0xFFFFFFFFu; v += 65521) {
        ASSERT_EQ(convert_to_string(static_cast<std::uint32_t>(v)),
                  printed(static_cast<std::uint32_t>(v)));
    }
}

// Two sections that touch, 0x000 to 0x0ff and 0x100 to 0x1ff, must come out as a single block,
// both rows carrying the number 1.
TEST(FootprintWriters, CsvSectionsOfOneBlock) {
    ref::section r1 = make_section(".R1_CHK_VAR", 0x000, 0x100, "RAM");
    // try_insert reports whether the section took the symbol, so a refusal stops the test here and
    // does not surface later as a missing row.
    ASSERT_TRUE(r1.try_insert(make_symbol("a", 0x000, 8)));
    ASSERT_TRUE(r1.try_insert(make_symbol("b", 0x008, 8)));
    ref::memory<ref::section> sections;
    sections.insert(r1);
    sections.insert(make_section(".R2_CHK_VAR", 0x100, 0x100, "RAM"));
    // End addresses are inclusive: 0x000 + 0x100 - 1 is 0xff. The used column adds up the symbols,
    // 8 + 8 = 16, and the closing row gives the block's last address and its total, 256 + 256 =
    // 512. The symbols table closes with .R1_CHK_VAR alone, because .R2_CHK_VAR holds no symbols.
    EXPECT_EQ(report("-csv", sections),
              csv_head + sections_title +
                  "Debut;;0x00000000;0x80000000;0xa0000000\n"
                  "1;.R1_CHK_VAR;0x00000000;0x80000000;0xa0000000;0x000000ff;256;16;RAM;Replica 1 "
                  "checked variables\n"
                  "1;.R2_CHK_VAR;0x00000100;0x80000100;0xa0000100;0x000001ff;256;0;RAM;Replica 2 "
                  "checked variables\n"
                  "Fin;;;;;0x000001ff;512\n"
                  "\n" +
                  symbols_title +
                  "\n"
                  "Debut;;0x00000000;0x80000000;0xa0000000\n"
                  ".R1_CHK_VAR;a;0x00000000;0x80000000;0xa0000000;0x00000007;8;variable;[C] elf "
                  "file;oui\n"
                  ".R1_CHK_VAR;b;0x00000008;0x80000008;0xa0000008;0x0000000f;8;variable;[C] elf "
                  "file;oui\n"
                  "Fin;;;;;0x000000ff;256\n");
}

TEST(FootprintWriters, CsvBlocksAreNumberedAndFreeSpaceIsAnEmptyArea) {
    ref::memory<ref::section> sections;
    for (std::uint32_t i = 0; i < 10; ++i) {
        // Each section fills 0x10 bytes of a 0x100 step, and the gaps keep them in separate
        // blocks. The tenth starts at 9 * 0x100 = 0x900 and tests a number of two digits.
        sections.insert(make_section(".NR_VAR", i * 0x100, 0x10, "RAM"));
    }
    ref::section free_ram = make_section(".FREE_RAM", 0x2000, 0x100, "RAM");
    free_ram.set_is_empty_area(true);
    sections.insert(free_ram);
    const std::string text = report("-csv", sections);
    EXPECT_NE(text.find("\n10;.NR_VAR;0x00000900;0x80000900;0xa0000900;0x0000090f;16;0;RAM;Non "
                        "Replicated variables\nFin;;;;;0x0000090f;16\n"),
              std::string::npos)
        << text;
    // The free section lies apart from the others at 0x2000, so it takes the next number, 11. Its
    // size is shown in full while its used bytes stay 0.
    EXPECT_NE(text.find("\n11;.FREE_RAM;0x00002000;0x80002000;0xa0002000;0x000020ff;256;0;RAM;"
                        "Empty area\n"),
              std::string::npos)
        << text;
}

TEST(FootprintWriters, CsvSymbols) {
    ref::section nr_var = make_section(".NR_VAR", 0x10, 0x10, "RAM");
    // A pointer without a size: its name is printed with "* " in front, and its end and size as
    // "-".
    ASSERT_TRUE(nr_var.try_insert(make_symbol("tab", 0x10, 0, "[B] output mapping", true)));
    ASSERT_TRUE(nr_var.try_insert(make_symbol("count", 0x14, 4)));
    ref::memory<ref::section> sections;
    sections.insert(make_section(".NR_FN", 0x1D000000, 0x100, "FLASH"));  // no symbols: no rows
    sections.insert(nr_var);
    ref::symbol_set unplaced;
    // Symbols that belong to no section are listed ahead of the blocks under "None", with "-" for
    // type and translation. One that has a size still gets its end, 0x1fc00010 + 4 - 1 =
    // 0x1fc00013.
    unplaced.insert(make_symbol("lost", 0x1FC00000, 0, "[B] output mapping"));
    unplaced.insert(make_symbol("lost_sized", 0x1FC00010, 4));

    const std::string text = report("-csv", sections, unplaced);
    const std::size_t table = text.find(symbols_title);
    ASSERT_NE(table, std::string::npos) << text;
    // The comparison runs to the end of the report, so it also proves that .NR_FN adds neither a
    // symbol row nor a block of its own.
    EXPECT_EQ(text.substr(table),
              symbols_title +
                  "\n"
                  "None;lost;0x1fc00000;0x9fc00000;0xbfc00000;-;-;-;[B] output mapping;-\n"
                  "None;lost_sized;0x1fc00010;0x9fc00010;0xbfc00010;0x1fc00013;4;-;[C] elf file;-\n"
                  "\n"
                  "Debut;;0x00000010;0x80000010;0xa0000010\n"
                  ".NR_VAR;* tab;0x00000010;0x80000010;0xa0000010;-;-;variable;[B] output "
                  "mapping;non\n"
                  ".NR_VAR;count;0x00000014;0x80000014;0xa0000014;0x00000017;4;variable;[C] elf "
                  "file;non\n"
                  "Fin;;;;;0x0000001f;16\n");

    const std::string without_unplaced = report("-csv", sections);
    const std::size_t plain_table = without_unplaced.find(symbols_title);
    ASSERT_NE(plain_table, std::string::npos) << without_unplaced;
    // The 7 extra characters are the line break and "Debut;". They show that the first block
    // follows the title after one empty line when there are no unplaced symbols to list.
    EXPECT_EQ(without_unplaced.substr(plain_table, symbols_title.size() + 7),
              symbols_title + "\nDebut;");
}

// The counterpart of the .NR_VAR rows above: a symbol in .R1_FN is reported as a function, and its
// translated column says "oui".
TEST(FootprintWriters, CsvSymbolsOfATranslatedSection) {
    ref::section r1 = make_section(".R1_FN", 0x1D000000, 0x100, "FLASH");
    ASSERT_TRUE(r1.try_insert(make_symbol("step", 0x1D000000, 0x20)));
    ref::memory<ref::section> sections;
    sections.insert(r1);
    const std::string text = report("-csv", sections);
    EXPECT_NE(text.find(".R1_FN;step;0x1d000000;0x9d000000;0xbd000000;0x1d00001f;32;function;"
                        "[C] elf file;oui\n"),
              std::string::npos)
        << text;
}

// The configuration's FLASH is 0x9D000000 + 0x80000, its RAM 0xA0000000 + 0x8000.
TEST(FootprintWriters, MapFile) {
    // Sections and symbols are given physical addresses here. The expected text shows the segment
    // that the writer picks for each from the configured ranges.
    ref::section nr_var = make_section(".NR_VAR", 0x10, 0x10, "RAM");
    ASSERT_TRUE(nr_var.try_insert(make_symbol("tab", 0x10, 4, "[B] output mapping", true)));
    ref::section nr_fn = make_section(".NR_FN", 0x1D000000, 0x100, "FLASH");
    ASSERT_TRUE(nr_fn.try_insert(make_symbol("main", 0x1D000000, 0, "[B] output mapping")));
    ref::memory<ref::section> sections;
    sections.insert(nr_var);
    sections.insert(nr_fn);
    sections.insert(ref::section(".NR_CST", 0x10000000));  // outside both ranges, no size
    ref::symbol_set unplaced;
    unplaced.insert(make_symbol("ptr", 0x00000020, 0, "[B] output mapping", true));
    unplaced.insert(make_symbol("far", 0x1FC00000, 16));

    const std::string head = "# Autogenerated file on Sat Dec 19 00:00:00 2026\n\n";
    // Address 0x10 falls in RAM and is printed as 0xa0000010, and 0x1D000000 falls in flash and
    // becomes 0x9d000000. 0x10000000 and 0x1fc00000 are in neither range and stay as they are.
    // Unplaced symbols come first under <_NONE_>, then the sections by address and not in the
    // order of insertion, each followed by its symbols and an empty line.
    EXPECT_EQ(report("-map", sections, unplaced), head +
                                                      "= <_NONE_> 0xa0000020 * ptr\n"
                                                      "= <_NONE_> 0x1fc00000 ~ 16 far\n"
                                                      "\n"
                                                      "= 0xa0000010 ~ 16 .NR_VAR\n"
                                                      "= <.NR_VAR> 0xa0000010 * ~ 4 tab\n"
                                                      "\n"
                                                      "= 0x10000000 .NR_CST\n"
                                                      "\n"
                                                      "= 0x9d000000 ~ 256 .NR_FN\n"
                                                      "= <.NR_FN> 0x9d000000 main\n"
                                                      "\n");

    // The 26 characters are the length of the first section line with its line break. Without
    // unplaced symbols that line comes straight after the head, with no extra empty line between
    // them.
    EXPECT_EQ(report("-map", sections).substr(0, head.size() + 26),
              head + "= 0xa0000010 ~ 16 .NR_VAR\n");
}

// A configuration file with the given region lines, read as the program reads it.
std::string config_file(const test_support::temp_dir& dir, const std::string& program_mem,
                        const std::string& program_data, const std::string& bootloader) {
    // Only the three region lines are replaced; the other keys keep their defaults, among them the
    // names of the free-space sections that the summary tests rely on.
    run_test::config_lines lines;
    lines.program_mem = "PROGRAM_MEM : " + program_mem;
    lines.program_data = "PROGRAM_DATA : " + program_data;
    lines.bootloader = "BOOTLOADER_AREA : " + bootloader;
    const std::string path = dir.file("footprint.cfg");
    test_support::write_file(path, lines.text());
    return path;
}

std::string header_of(const config& cfg, const application_range& program,
                      const application_range& data, const std::vector<section>& sections) {
    // The ranges and sections are handed over directly, without any placement, so a test can
    // combine them freely. Everything else in the result keeps its default.
    analysis_result analysis;
    analysis.program = program;
    analysis.data = data;
    analysis.sections = sections;
    const run_test::job_written job = run_test::run_job("-range", cfg, analysis);
    EXPECT_EQ(job.printed, "Header generated : <path>\n");
    // The stamp becomes <DATE>, which the expected headers contain in its place.
    return test_support::mask_dates(job.file);
}

TEST(FootprintWriters, RangeHeaderWithoutPlacedSymbols) {
    test_support::temp_dir dir;
    const config cfg(
        config_file(dir, "ORIGIN = 0x1D000000, LENGTH = 0x80000",
                    "ORIGIN = 0x00000000, LENGTH = 0x8000", "ORIGIN = 0x1FC00000, LENGTH = 0x100"),
        "readelf", "app.elf");
    // Ranges that were never widened are still printed: the start stays 0xffffffff and the end
    // shows only the segment base, 0x80000000 for the program and 0xa0000000 for the data. The
    // bootloader, configured at 0x1FC00000, is moved to 0x9fc00000, whereas the flash and RAM
    // limits keep the configured segment. Each region ends at origin + length - 1, so RAM ends at
    // 0x7fff.
    EXPECT_EQ(header_of(cfg, {}, {}, {}),
              "// Autogenerated file on <DATE>\n"
              "\n"
              "#ifndef MEMORY_INFO_ADDR_H\n"
              "#define MEMORY_INFO_ADDR_H\n"
              "\n"
              "// Bootloader\n"
              "#define BOOTLOADER_START_ADDR 0x9fc00000\n"
              "#define BOOTLOADER_END_ADDR   0x9fc000ff\n"
              "\n"
              "// Flash\n"
              "#define FLASH_START_ADDR      0x1d000000\n"
              "#define FLASH_END_ADDR        0x1d07ffff\n"
              "\n"
              "#define PRG_APP_START_ADDR    0xffffffff\n"
              "#define PRG_APP_END_ADDR      0x80000000\n"
              "\n"
              "// Ram\n"
              "#define RAM_START_ADDR        0x0\n"
              "#define RAM_END_ADDR          0x7fff\n"
              "\n"
              "#define DATA_APP_START_ADDR   0xffffffff\n"
              "#define DATA_APP_END_ADDR     0xa0000000\n"
              "\n"
              "// Safety control\n"
              "#endif  /* MEMORY_INFO_ADDR_H */\n");
}

TEST(FootprintWriters, RangeHeaderSafetyControlEntries) {
    test_support::temp_dir dir;
    const config cfg(
        config_file(dir, "ORIGIN = 0x9D000000, LENGTH = 0x80000",
                    "ORIGIN = 0xA0000000, LENGTH = 0x8000", "ORIGIN = 0x9FC00000, LENGTH = 0x100"),
        "readelf", "app.elf");
    application_range program;
    // Both bounds are physical and inclusive. They come out as 0x9d000010 and 0x9d00001f, and the
    // data bounds below as 0xa0000020 and 0xa000002f.
    program.widen(0x1D000010, 0x1D00001F);
    application_range data;
    data.widen(0x20, 0x2F);
    section crc(".CRC", 0x100);
    crc.set_size(4);
    section test_flash(".TEST_FLASH", 0x1D07FF00);
    test_flash.set_size(0x20);
    section other(".NR_FN", 0x1D000000);
    other.set_size(0x100);
    // .CRC is passed twice, with .NR_FN in between, to show that entries follow the order of the
    // list, that a repeated section is written again and that .NR_FN gets no entry.
    const std::string header = header_of(cfg, program, data, {crc, other, test_flash, crc});
    EXPECT_NE(header.find("#define BOOTLOADER_START_ADDR 0x9fc00000\n"
                          "#define BOOTLOADER_END_ADDR   0x9fc000ff\n"),
              std::string::npos);
    EXPECT_NE(header.find("#define FLASH_START_ADDR      0x9d000000\n"), std::string::npos);
    EXPECT_NE(header.find("#define PRG_APP_START_ADDR    0x9d000010\n"
                          "#define PRG_APP_END_ADDR      0x9d00001f\n"),
              std::string::npos);
    EXPECT_NE(header.find("#define DATA_APP_START_ADDR   0xa0000020\n"
                          "#define DATA_APP_END_ADDR     0xa000002f\n"),
              std::string::npos);
    const std::string crc_lines =
        "#define CRC_START_ADDR        0x80000100\n"
        "#define CRC_END_ADDR          0x80000103\n";
    const std::string test_flash_lines =
        "#define TEST_FLASH_START_ADDR 0x9d07ff00\n"
        "#define TEST_FLASH_END_ADDR   0x9d07ff1f\n";
    const std::string tail = "// Safety control\n" + crc_lines + "\n" + test_flash_lines + "\n" +
                             crc_lines + "\n#endif  /* MEMORY_INFO_ADDR_H */\n";
    // Without this check a header shorter than the tail would make the unsigned subtraction below
    // wrap, and substr would throw instead of reporting a failed expectation.
    ASSERT_GE(header.size(), tail.size());
    EXPECT_EQ(header.substr(header.size() - tail.size()), tail);
}

// Placement, application ranges and counters of a run, from sets built by hand.
class FootprintAnalysis : public ::testing::Test {
  protected:
    FootprintAnalysis()
        : cfg_(config_file(dir_, "ORIGIN = 0x9D000000, LENGTH = 0x80000",
                           "ORIGIN = 0xA0000000, LENGTH = 0x8000",
                           "ORIGIN = 0xBFC00000, LENGTH = 0x3000"),
               "readelf", "app.elf") {}

    // Must stay ahead of cfg_: members are initialised in the order of declaration, and the
    // initialiser of cfg_ already writes its file into this directory.
    test_support::temp_dir dir_;
    config cfg_;
};

TEST_F(FootprintAnalysis, SymbolsGoToTheFirstContainingSection) {
    // .R1_CHK_VAR and .R2_CHK_VAR both start at 0 and both cover `counter` at 0x4, so the test
    // shows which of two candidates gets the symbol.
    ref::section_set sections = {
        make_section(".NR_FN", 0x1D000000, 0x100, "FLASH"),
        make_section(".CRC", 0x1D07FFF0, 0x10, "FLASH"),
        make_section(".R1_CHK_VAR", 0x0, 0x100, "RAM"),
        make_section(".R2_CHK_VAR", 0x0, 0x10, "RAM"),
    };
    ref::symbol_set symbols = {
        make_symbol("main", 0x1D000010, 0x10),
        make_symbol("crc_value", 0x1D07FFF0, 4),
        make_symbol("counter", 0x4, 4),
        make_symbol("nowhere", 0x1FC00000, 4),
    };
    usage_analysis analysis(cfg_);
    name_store names;
    ref::place_flat(analysis, sections, symbols, names);
    // .CRC does not widen the program range.
    EXPECT_EQ(analysis.result().program.lowest_start, 0x1D000010u);
    // This is the last byte of `main`, 0x1D000010 + 0x10 - 1. Had `crc_value` counted, the end
    // would be 0x1D07FFF3.
    EXPECT_EQ(analysis.result().program.highest_end, 0x1D00001Fu);
    EXPECT_EQ(analysis.result().data.lowest_start, 0x4u);
    EXPECT_EQ(analysis.result().data.highest_end, 0x7u);
    // No section covers 0x1FC00000, so `nowhere` is kept aside and not dropped.
    ASSERT_EQ(analysis.result().unplaced.size(), 1u);
    EXPECT_EQ(analysis.result().unplaced.begin()->get_name(), "nowhere");

    analysis.build_section_memory();
    std::vector<std::string> holders;
    // Flattens blocks, their sections and the symbols of each into "section:symbol" entries, so
    // one comparison covers both the holder of a symbol and the order.
    for (const auto& b : analysis.result().section_memory.get_blocks()) {
        for (const section& s : b.get_memory_elements()) {
            for (const auto& sb : s.get_symbols_memory().get_blocks()) {
                for (const symbol& sym : sb.get_memory_elements()) {
                    holders.push_back(s.get_name() + ":" + std::string(sym.get_name()));
                }
            }
        }
    }
    // `counter` appears once, under .R1_CHK_VAR, and .CRC holds its symbol even though it leaves
    // the program range alone.
    EXPECT_EQ(holders,
              (std::vector<std::string>{".R1_CHK_VAR:counter", ".NR_FN:main", ".CRC:crc_value"}));
    std::vector<std::string> recorded;
    for (const section& a : analysis.result().sections) {
        recorded.push_back(a.get_name());
    }
    // The recorded list includes sections without symbols, such as .R2_CHK_VAR, and runs by
    // address although the set was written with flash first.
    EXPECT_EQ(recorded, (std::vector<std::string>{".R1_CHK_VAR", ".R2_CHK_VAR", ".NR_FN", ".CRC"}));
}

TEST_F(FootprintAnalysis, CountersAndSummary) {
    ref::section free_flash = make_section(".FREE_FLASH", 0x1D07F000, 0x1000, "FLASH");
    free_flash.set_is_empty_area(true);
    ref::section free_ram = make_section(".FREE_RAM", 0x4000, 0x4000, "RAM");
    free_ram.set_is_empty_area(true);
    // .boot lies outside both configured ranges, so its 0x10 bytes must not show up in the flash
    // or the RAM count.
    ref::section_set sections = {
        make_section(".NR_FN", 0x1D000000, 0x200, "FLASH"), free_flash,
        make_section(".NR_VAR", 0x0, 0x100, "RAM"),         free_ram,
        make_section(".boot", 0x1FC00000, 0x10, ""),
    };
    // Left empty on purpose of the counts: usage comes from the sizes of the sections, so 0x200
    // bytes of flash are in use without a single symbol.
    ref::symbol_set symbols;
    usage_analysis analysis(cfg_);
    name_store names;
    ref::place_flat(analysis, sections, symbols, names);
    analysis.build_section_memory();
    analysis.count_usage();
    EXPECT_EQ(analysis.result().flash_used, 0x200u);
    EXPECT_EQ(analysis.result().ram_used, 0x100u);
    EXPECT_EQ(analysis.result().free_flash, 0x1000u);
    EXPECT_EQ(analysis.result().free_ram, 0x4000u);
    std::ostringstream out;
    analysis.result().print_summary(out);
    // The two estimates are independent. The first divides the known sections by the range, 512 /
    // 524288 = 0.10%. The second takes what the free section leaves over, 1 - 4096 / 524288 =
    // 99.22%. They are far apart here because the sections built above fill only a little of the
    // memory.
    EXPECT_EQ(out.str(),
              "\n"
              "  -------Estimated-memory-usage-------\n"
              "  According to known program sections\n"
              "  Flash memory usage           0.10%\n"
              "   - 512 / 524288 bytes\n"
              "  RAM memory usage             0.78%\n"
              "   - 256 / 32768 bytes\n"
              "  ------------------------------------\n"
              "  According to free space sections\n"
              "  Flash memory usage           99.22%\n"
              "   - FREE_FLASH_SECTION   4096 bytes\n"
              "  RAM memory usage             50.00%\n"
              "   - FREE_RAM_SECTION     16384 bytes\n"
              "  ------------------------------------\n"
              "\n");
}

TEST(FootprintAnalysisRanges, RangesOfSizeZeroShowZeroPercent) {
    test_support::temp_dir dir;
    // A LENGTH of 0 makes the divisor of each percentage zero, for the known sections as well as
    // for the free space.
    const config cfg(
        config_file(dir, "ORIGIN = 0x9D000000, LENGTH = 0x0", "ORIGIN = 0xA0000000, LENGTH = 0x0",
                    "ORIGIN = 0xBFC00000, LENGTH = 0x3000"),
        "readelf", "app.elf");
    usage_analysis analysis(cfg);
    ref::section_set sections;
    ref::symbol_set symbols;
    name_store names;
    ref::place_flat(analysis, sections, symbols, names);
    analysis.build_section_memory();
    analysis.count_usage();
    std::ostringstream out;
    analysis.result().print_summary(out);
    EXPECT_NE(out.str().find("  Flash memory usage           0.00%\n   - 0 / 0 bytes\n"
                             "  RAM memory usage             0.00%\n   - 0 / 0 bytes\n"),
              std::string::npos)
        << out.str();
    // The free-space estimate must also show 0.00%, not the 100% that "nothing is free" might
    // suggest.
    EXPECT_NE(out.str().find("  Flash memory usage           0.00%\n   - FREE_FLASH_SECTION"),
              std::string::npos);
    // Floating-point division by zero would print as "inf" or "nan", so the whole summary is
    // searched for both.
    EXPECT_EQ(out.str().find("inf"), std::string::npos);
    EXPECT_EQ(out.str().find("nan"), std::string::npos);
}

}  // namespace
