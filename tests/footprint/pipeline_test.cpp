// The pipelined run of the program (listings read ahead, the symbol listing in parts on
// several threads, the flat model) against the reference (the plain readers in their written
// order, the model of ordered sets), on generated listings and output mappings of random
// shape: the CSV report, the map file, the range header and the summary byte for byte, with
// one, two and many threads. Labelled for the ThreadSanitizer build.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/output_file.h"
#include "common/stamp.h"
#include "footprint/config.h"
#include "footprint/listing_pipeline.h"
#include "footprint/parse_output_mapping.h"
#include "footprint/usage_analysis.h"
#include "reference/exec_process_elf_section.h"
#include "reference/exec_process_elf_symbol.h"
#include "reference/flatten.h"
#include "run_test_support.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

using namespace footprint;

namespace {

// Always eight lower-case digits, padded with zeros: 0x2F gives 0000002f. The callers rely on the
// fixed width when they build columns and cut digits off.
std::string hex8(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Addresses around the few places where shapes meet: the start of RAM (physical 0), flash,
// the top of the address space, and outside both ranges.
std::uint32_t near_a_place(std::mt19937& rng) {
    // With the upper three bits masked off, as random_inputs does for the mapping, 0xA0000000 and
    // 0x80000000 both become physical 0, so different written addresses can mean the same place.
    static const std::uint32_t places[] = {0xA0000000u, 0x9D000000u, 0xBFFFFF00u, 0x90000000u,
                                           0x80000000u};
    std::uniform_int_distribution<int> pick(0, 4);
    std::uniform_int_distribution<std::uint32_t> offset(0, 0x300);
    // The offset can cross the top of the physical range: 0xBFFFFF00 + 0x300 is 0xC0000200, which
    // masks to 0x200, back at the bottom.
    return places[pick(rng)] + offset(rng);
}

std::uint32_t a_size(std::mt19937& rng) {
    // Zero puts the last byte below the start. 100000 and 0x186A3, which is 100003, reach the
    // limit from which random_inputs writes a symbol size in hexadecimal.
    static const std::uint32_t sizes[] = {0, 1, 4, 0x10, 0x100, 0x2F, 100000, 0x186A3};
    std::uniform_int_distribution<int> pick(0, 7);
    return sizes[pick(rng)];
}

std::string a_name(std::mt19937& rng, const std::string& prefix) {
    std::uniform_int_distribution<int> length_kind(0, 9);
    std::uniform_int_distribution<int> letter(0, 3);
    const int kind = length_kind(rng);
    // Kind 0 gives the prefix alone, kind 1 a name of 700 letters, and 2 to 9 that many letters.
    const std::size_t length = kind == 0 ? 0 : kind == 1 ? 700 : static_cast<std::size_t>(kind);
    std::string name = prefix;
    for (std::size_t i = 0; i < length; ++i) {
        // Only four letters, so short names come up again and equal names at different addresses
        // are likely.
        name += "ab_9"[letter(rng)];
    }
    return name;
}

// The texts of one round, together with what the test expects to find of the mapping, collected
// while the text is written.
struct inputs {
    std::string sections;
    std::string symbols;
    std::string mapping;
    // The distinct placements of the mapping as the analysis tells them apart: physical
    // start, last byte, name.
    std::set<std::tuple<std::uint32_t, std::int64_t, std::string>> mapped;
};

inputs random_inputs(std::mt19937& rng) {
    std::uniform_int_distribution<int> count(1, 12);
    std::uniform_int_distribution<int> coin(0, 1);
    std::uniform_int_distribution<int> die(0, 5);
    static const char* const names[] = {".R1_CHK_VAR", ".R2_FN", ".NR_VAR",     ".R_S_CST",
                                        ".CRC",        ".stack", ".TEST_FLASH", ".other",
                                        ".R1_VAR_CHK", ".NR_FN"};
    std::uniform_int_distribution<int> name(0, 9);
    inputs in;
    in.sections =
        "Section Headers:\n"
        "  [Nr] Name              Type            Addr     Off    Size   ES Flg Lk Inf Al\n"
        "  [ 0]                   NULL            00000000 000000 000000 00      0   0  0\n";
    // Appends one row of the section table. The size is written in hexadecimal with at least six
    // digits, the address with eight.
    const auto section_line = [&](const std::string& n, std::uint32_t address, std::uint32_t size) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "  [ 1] %-17s PROGBITS        %s 010000 %06x 00  WA  0   0  4\n", n.c_str(),
                      hex8(address).c_str(), size);
        in.sections += text;
    };
    // Both free-space sections are present in every round. The flash one has a size from 0 to
    // 0x50, but its address is fixed, as the test searches for it in the report.
    section_line(".FREE_FLASH", 0x9D000400u, static_cast<std::uint32_t>(die(rng)) * 0x10);
    section_line(".FREE_RAM", 0xA0000200u, 0);
    const int sections = count(rng);
    for (int i = 0; i < sections; ++i) {
        const std::uint32_t address = near_a_place(rng);
        // The remainder keeps sections below 0x400 bytes: 100000 becomes 672, while 0x100 stays as
        // it is.
        const std::uint32_t size = a_size(rng) % 0x400;
        section_line(names[name(rng)], address, size);
        if (die(rng) == 0) {
            section_line(names[name(rng)], address, size);  // touching or equal
        }
    }

    in.symbols =
        "Symbol table '.symtab' contains many entries:\n"
        "   Num:    Value  Size Type    Bind   Vis      Ndx Name\n"
        "     0: 00000000     0 NOTYPE  LOCAL  DEFAULT  UND \n";
    std::uniform_int_distribution<int> symbol_count(1, 400);
    const int symbols = symbol_count(rng);
    // From 99900, the 101st symbol has the number 100000 and fills the six places of the index
    // column.
    int number = coin(rng) == 0 ? 1 : 99900;  // from 100000 up without a leading blank
    std::string last;
    for (int i = 0; i < symbols; ++i) {
        std::string line;
        // The whole line is repeated, old index included, so address, size and name are all equal.
        // On the first pass there is nothing to repeat.
        if (die(rng) == 0 && !last.empty()) {
            line = last;  // the same symbol again
        } else {
            const std::uint32_t size = a_size(rng);
            // Large sizes lose the three leading zeros of the eight digits: 100000 is 000186a0 and
            // is written 0x186a0. This works because the largest size here has five hexadecimal
            // digits.
            const std::string size_text =
                size >= 100000 ? "0x" + std::string(hex8(size)).erase(0, 3) : std::to_string(size);
            char head[64];
            std::snprintf(head, sizeof head, "%6d: %s %5s OBJECT  GLOBAL DEFAULT    1 ", number,
                          hex8(near_a_place(rng)).c_str(), size_text.c_str());
            // Names with the sel_ prefix match SYMBOL_REGEX of the test, as the added letters are
            // all word characters. The others cannot match it, so only their place in a section
            // can keep them.
            line = head + a_name(rng, die(rng) == 0 ? "sel_" : "s");
        }
        ++number;
        // Some lines end in \r\n. The copy in `last` has no line ending, so a repeated line may
        // end differently from the first one.
        in.symbols += line + (die(rng) == 0 ? "\r\n" : "\n");
        last = line;
    }
    // Written in every round, so that at least one symbol is selected however the others fall.
    in.symbols += "    99: 9d000500     4 OBJECT  GLOBAL DEFAULT    1 sel_always\n";

    std::uniform_int_distribution<int> lines(0, 300);
    const int mapping_lines = lines(rng);
    in.mapping = "# output mapping\n";
    for (int i = 0; i < mapping_lines; ++i) {
        const std::uint32_t at = near_a_place(rng);
        const std::string address = "0x" + hex8(at);
        const std::string n = a_name(rng, "m");
        // The physical start is the low 29 bits of the address: 0x9D000010 becomes 0x1D000010.
        const std::uint32_t start = at & 0x1FFFFFFFu;
        // Writes the size and records the expected placement in one step, so the two cannot
        // differ. The end is computed in 64 bits: size 0 at physical 0 gives a last byte of -1
        // instead of wrapping round.
        const auto sized = [&](std::uint32_t size) {
            in.mapped.emplace(start, std::int64_t{start} + size - 1, n);
            return std::to_string(size);
        };
        switch (die(rng)) {
            // Without a size the placement covers one byte, so its last byte is its start.
            case 0:
                in.mapping += "= " + address + " " + n + "\n";
                in.mapped.emplace(start, start, n);
                break;
            case 1:
                in.mapping += "=" + address + "\t~\t" + sized(a_size(rng)) + " " + n + "\r\n";
                break;
            // Recorded like a line without a size: the same address and name in both forms count
            // as one placement.
            case 2:
                in.mapping += "= " + address + " * " + n + "\n";
                in.mapped.emplace(start, start, n);
                break;
            case 3:
                in.mapping += "= " + address + " ~ " + sized(a_size(rng)) + " " + n + "\n";
                break;
            case 4:
                in.mapping += "= " + address + " " + n + " \n";  // not a placement line
                break;
            // Repeats the last line of the text. The search starts before the final newline; when
            // only the heading is there it finds nothing, npos + 1 is 0, and the heading is
            // copied. `mapped` needs no entry, since the repeated line adds no new placement.
            default:
                in.mapping += in.mapping.substr(in.mapping.rfind('\n', in.mapping.size() - 2) + 1);
                break;
        }
    }
    return in;
}

// Everything a run prints and writes from its analysis, job by job.
std::string outputs(const config& cfg, const analysis_result& analysis, unsigned threads) {
    std::string text;
    for (const char* option : {"-csv", "-map", "-range"}) {
        const run_test::job_written job = run_test::run_job(option, cfg, analysis, threads);
        text += job.printed + job.file;
    }
    return text;
}

// The reference: the plain readers, one after the other, and the plain model.
std::string written_order(const config& cfg, const std::string& mapping) {
    namespace ref = footprint::reference;
    ref::symbol_set symbols;
    ref::parse_output_mapping(mapping, symbols);
    ref::section_set sections;
    ref::exec_process_elf_section(cfg, sections);
    ref::exec_process_elf_symbol(cfg, symbols, sections);
    return outputs(cfg, ref::analyse(cfg, symbols, std::move(sections)), 1);
}

std::string pipelined(const config& cfg, const std::string& mapping, unsigned threads) {
    listing_pipeline listings(cfg, threads);
    symbol_list mapped;
    parse_output_mapping(mapping, mapped);
    listings.check_sections();
    usage_analysis analysis(cfg);
    analysis.take_mapping(std::move(mapped), threads);
    listings.check_symbols();
    analysis.place_symbols(std::move(listings.symbols()), std::move(listings.sections()), threads);
    analysis.build_section_memory();
    analysis.count_usage();
    return outputs(cfg, analysis.result(), threads);
}

// The search goes on one character after each hit, so overlapping hits count: aa is found twice in
// aaa.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(FootprintPipeline, GivesTheOutputsOfTheWrittenOrder) {
    test_support::temp_dir dir;
    // A readelf stand-in that prints the listing files beside it.
    const std::string readelf = dir.file("readelf");
    test_support::write_file(readelf,
                             "#!/bin/sh\n"
                             "case \"$2\" in\n"
                             "-S) exec cat \"$(dirname \"$0\")/sections\" ;;\n"
                             "-s) exec cat \"$(dirname \"$0\")/symbols\" ;;\n"
                             "esac\n");
    chmod(readelf.c_str(), 0755);
    test_support::write_file(dir.file("footprint.cfg"),
                             "NON_APP_SECTION_REGEX : ^\\.(CRC|TEST_FLASH|stack)$\n"
                             "SYMBOL_REGEX : ^sel_\\w*$\n"
                             "FREE_FLASH_SECTION : .FREE_FLASH\n"
                             "FREE_RAM_SECTION : .FREE_RAM\n"
                             "PROGRAM_MEM : ORIGIN = 0x9D000000, LENGTH = 0x1000\n"
                             "PROGRAM_DATA : ORIGIN = 0xA0000000, LENGTH = 0x800\n"
                             "BOOTLOADER_AREA : ORIGIN = 0xBFC00000, LENGTH = 0x3000\n");
    const config cfg(dir.file("footprint.cfg"), readelf, dir.file("app.elf"));
    const std::string mapping = dir.file("app.output_mapping");
    std::mt19937 rng(1512);
    for (int round = 0; round < 40; ++round) {
        const inputs in = random_inputs(rng);
        test_support::write_file(dir.file("sections"), in.sections);
        test_support::write_file(dir.file("symbols"), in.symbols);
        test_support::write_file(mapping, in.mapping);
        const std::string want = written_order(cfg, mapping);
        // The expected side reflects its input, so that a fault shared by both sides shows:
        // one symbol row per distinct placement of the mapping, the symbol that the selection
        // always keeps, the free flash section.
        EXPECT_EQ(occurrences(want, ";[B] output mapping;"), in.mapped.size()) << "round " << round;
        EXPECT_NE(want.find(";sel_always;0x1d000500;0x9d000500;0xbd000500;0x1d000503;4;"),
                  std::string::npos)
            << "round " << round;
        EXPECT_NE(want.find(";.FREE_FLASH;0x1d000400;0x9d000400;0xbd000400;"), std::string::npos)
            << "round " << round;
        // The first parts of the listing are small: on several threads it is read in parts
        // and merged in slices.
        for (unsigned threads : {1u, 2u, 8u}) {
            EXPECT_EQ(pipelined(cfg, mapping, threads), want)
                << "round " << round << ", " << threads << " threads";
        }
    }
}

}  // namespace
