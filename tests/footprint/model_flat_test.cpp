// The program's flat analysis (sorted arrays, one merge walk, blocks from the sorted runs)
// against the plain reference (ordered sets, copies of sections, blocks by insertion),
// field by field, on many small random inputs, with one, two and eight threads.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "footprint/config.h"
#include "footprint/listed_symbol.h"
#include "footprint/name_store.h"
#include "footprint/usage_analysis.h"
#include "reference/flatten.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace {

namespace ref = footprint::reference;
using footprint::usage_analysis;

// A template, so that blocks, sections and symbols share one format: 256 bytes at 256 give
// "256..511/511 size 256 set". The end and the extent end are printed apart because they can
// differ: in the reference an empty area at 0 ends at 4294967295, with extent end -1. The mark "
// set" tells a size that was given from one that was not.
template <class A>
std::string describe_range(const A& a) {
    return std::to_string(a.get_start_physical_address()) + ".." +
           std::to_string(a.get_end_physical_address()) + "/" + std::to_string(a.get_extent_end()) +
           " size " + std::to_string(a.get_size()) + (a.is_size_set() ? " set" : "");
}

// The pointer mark matters where equal symbols meet: it shows which of them was kept.
std::string describe_symbol(const footprint::symbol& s) {
    return std::string(s.get_name()) + " " + describe_range(s) + (s.is_pointer() ? " *" : "") +
           " " + s.get_source();
}

// Everything the writers can see of an analysis.
std::string describe(const footprint::analysis_result& a) {
    // One line per element, indented by depth. Order counts as much as content, so the same
    // elements in another order make the texts differ.
    std::string text;
    for (const auto& b : a.section_memory.get_blocks()) {
        text += "block " + describe_range(b) + "\n";
        for (const footprint::section& s : b.get_memory_elements()) {
            text += " " + s.get_name() + " " + describe_range(s) + " " + s.get_source() +
                    (s.is_empty_area() ? " empty" : "") + " used " +
                    std::to_string(s.get_used_size()) + "\n";
            for (const auto& sb : s.get_symbols_memory().get_blocks()) {
                text += "  block " + describe_range(sb) + "\n";
                for (const footprint::symbol& sym : sb.get_memory_elements()) {
                    text += "   " + describe_symbol(sym) + "\n";
                }
            }
        }
    }
    // Symbols that ended up in no section are compared too, or a lost symbol would go unnoticed.
    for (const footprint::symbol& s : a.unplaced) {
        text += "unplaced " + describe_symbol(s) + "\n";
    }
    text += "program " + std::to_string(a.program.lowest_start) + ".." +
            std::to_string(a.program.highest_end) + " data " + std::to_string(a.data.lowest_start) +
            ".." + std::to_string(a.data.highest_end) + "\n";
    text += "flash " + std::to_string(a.flash_used) + " ram " + std::to_string(a.ram_used) +
            " free " + std::to_string(a.free_flash) + " " + std::to_string(a.free_ram) + "\n";
    return text;
}

TEST(FlatModel, GivesTheAnalysisOfTheReference) {
    test_support::temp_dir dir;
    // Flash and RAM side by side at the bottom of the space; the random ranges fall in
    // either, across both, or beyond.
    test_support::write_file(dir.file("footprint.cfg"),
                             "NON_APP_SECTION_REGEX : ^\\.CRC$\n"
                             "FREE_FLASH_SECTION : .FREE_FLASH\n"
                             "FREE_RAM_SECTION : .FREE_RAM\n"
                             "PROGRAM_MEM : ORIGIN = 0x80000000, LENGTH = 0x20\n"
                             "PROGRAM_DATA : ORIGIN = 0xA0000020, LENGTH = 0x18\n"
                             "BOOTLOADER_AREA : ORIGIN = 0x0, LENGTH = 0x4\n");
    // Once the top address bits are dropped, flash is 0 to 0x1F and RAM 0x20 to 0x37. Starts run
    // from 0 to 60, so 56 to 60 lie past both.
    const footprint::config cfg(dir.file("footprint.cfg"), "readelf", "app.elf");
    // The seed is fixed, so with the same standard library a failing round comes back under the
    // same number. One draw more or less changes all the inputs after it.
    std::mt19937 rng(2020);
    std::uniform_int_distribution<std::uint32_t> start(0, 60);
    std::uniform_int_distribution<std::uint32_t> size(0, 12);
    std::uniform_int_distribution<int> die(0, 5);
    static const char* const section_names[] = {".R1_VAR", ".NR_FN", ".CRC", ".FREE_FLASH",
                                                ".FREE_RAM"};
    // Few names and few addresses make equal ranges and equal symbols frequent. The empty name and
    // "a" as a prefix of "ab" exercise the comparison of names.
    static const char* const symbol_names[] = {"a", "b", "", "ab"};
    // The counts follow the round number with different periods: up to 8 sections before repeats,
    // 29 mapped symbols and 24 listed ones. Rounds 0, 450, 900 and 1350 have none of the three,
    // which covers wholly empty input.
    for (int round = 0; round < 1500; ++round) {
        // Sections in the order a listing records them, equal ones included.
        std::vector<footprint::section> recorded;
        for (int i = 0; i < round % 9; ++i) {
            footprint::section s(section_names[die(rng) % 5], start(rng));
            // In every seventh round the first section, if there is one, is nearly 4 GiB long.
            // From start 60 its last byte would be 0x10000002B, which does not fit in 32 bits.
            s.set_size(round % 7 == 0 && i == 0 ? 0xFFFFFFF0u : size(rng));
            s.set_source(static_cast<footprint::element_source>(die(rng) % 3));
            s.set_is_empty_area(die(rng) == 0);
            recorded.push_back(s);
            if (die(rng) == 0) {
                footprint::section again = s;
                again.set_is_empty_area(!s.is_empty_area());  // equal: the first is kept
                recorded.push_back(again);
            }
        }
        // The mapping's symbols in file order, equal ones with other flags among them.
        footprint::symbol_list mapped;
        for (int i = 0; i < round % 30; ++i) {
            if (!mapped.symbols.empty() && die(rng) == 0) {
                // Each pass adds exactly one symbol, so the list holds i of them here and i - 1 is
                // its last index.
                const footprint::symbol twin = mapped.symbols[static_cast<std::size_t>(
                    std::uniform_int_distribution<int>(0, i - 1)(rng))];
                // The twin repeats name, start and source but turns the pointer flag round, so the
                // text shows whether the wrong one of the two was kept.
                footprint::symbol again(twin.get_name(), twin.get_start_physical_address(),
                                        footprint::element_source::output_mapping,
                                        !twin.is_pointer());
                if (twin.is_size_set() && twin.get_size() == 1 && die(rng) < 3) {
                    // Size 1 ends where an unsized symbol ends: equal, without a size.
                } else if (twin.is_size_set()) {
                    again.set_size(twin.get_size());
                }
                mapped.symbols.push_back(again);
                continue;
            }
            footprint::symbol s(mapped.names.add(symbol_names[die(rng) % 4]), start(rng),
                                footprint::element_source::output_mapping, die(rng) == 0);
            // About a third of the symbols stay without a size. The others get 0 to 6 bytes, so a
            // size of 0 that was set also occurs.
            if (die(rng) < 4) {
                s.set_size(size(rng) / 2);
            }
            mapped.symbols.push_back(s);
        }
        // The listing's symbols, sorted as the pipeline hands them over.
        footprint::name_store listed_names;
        footprint::listed_list listed;
        for (int i = 0; i < round % 25; ++i) {
            if (!listed.empty() && die(rng) == 0) {
                // An exact repeat, which must collapse as it does in the reference's set.
                listed.push_back(listed.back());
                continue;
            }
            listed.push_back({footprint::listed_symbol::key_of(start(rng), size(rng) / 3),
                              listed_names.add(symbol_names[die(rng) % 4])});
        }
        // Sorting is a precondition of the merge walk. The reference needs no order, since its
        // sets sort for themselves.
        std::sort(listed.begin(), listed.end());

        // Insertion follows the recorded order, so the first of several equal sections is the one
        // the set keeps. Sorting the input beforehand could change which one that is.
        ref::section_set ref_sections;
        for (const footprint::section& s : recorded) {
            ref_sections.insert(ref::to_reference(s));
        }
        ref::symbol_set ref_symbols;
        for (const footprint::symbol& s : mapped.symbols) {
            ref::symbol copy(std::string(s.get_name()), s.get_start_physical_address(),
                             s.is_pointer());
            // Setting a size of 0 on an unsized symbol would mark it as sized and change the
            // expected text.
            if (s.is_size_set()) {
                copy.set_size(s.get_size());
            }
            copy.set_source(s.get_source());
            ref_symbols.insert(copy);
        }
        for (const footprint::listed_symbol& k : listed) {
            ref::symbol copy(std::string(k.name), k.start());
            copy.set_size(k.size());
            copy.set_source("[C] elf file");
            ref_symbols.insert(copy);
        }
        const std::string want = describe(ref::analyse(cfg, ref_symbols, ref_sections));

        for (const unsigned threads : {1u, 2u, 8u}) {
            // The analysis takes its symbol list by move, so each thread count gets a new one. The
            // names are added again to the copy's own store, and so do not depend on the store of
            // the original list.
            footprint::symbol_list copy;
            for (const footprint::symbol& s : mapped.symbols) {
                footprint::symbol again(copy.names.add(s.get_name()),
                                        s.get_start_physical_address(), s.source(), s.is_pointer());
                if (s.is_size_set()) {
                    again.set_size(s.get_size());
                }
                copy.symbols.push_back(again);
            }
            // Copied because the sections are moved away below, while the unsorted original is
            // needed for the next thread count.
            std::vector<footprint::section> sections = recorded;
            footprint::sort_sections(sections);
            // A new analysis for each thread count, so that no state of the previous run can hide
            // a difference.
            usage_analysis flat(cfg);
            // Four runs per thread, of a symbol or a few: the merge is cut at many places.
            flat.take_mapping(std::move(copy), threads);
            flat.place_symbols(listed, std::move(sections), threads);
            flat.build_section_memory();
            flat.count_usage();
            // The test stops at the first difference, and the message names the round and thread
            // count needed to find it again.
            ASSERT_EQ(describe(flat.result()), want)
                << "round " << round << ", " << threads << " threads";
        }
    }
}

// The symbol record keeps a name's length in 32 bits; a name of 4 GiB or more is held apart.
// The names lie in a reserved range that is never read.
TEST(FlatModel, SymbolNamesOfAnyLength) {
    // Exactly as long as the longest name below. The shift needs a 64-bit size_t.
    const std::size_t reserved = (std::size_t{1} << 32) + 64;
    void* const range =
        ::mmap(nullptr, reserved, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(range, MAP_FAILED);
    const char* const text = static_cast<const char*>(range);
    // The lengths sit around the 32-bit limit. Cut to 32 bits, the last two would read as 0 and
    // 64, so a record that lost the upper part would fail the size check.
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{28}, std::size_t{0xFFFFFFFEu}, std::size_t{0xFFFFFFFFu},
          std::size_t{1} << 32, (std::size_t{1} << 32) + 64}) {
        const footprint::symbol s(std::string_view(text, length), 0x9D000010u,
                                  footprint::element_source::output_mapping, true);
        // Pointers are compared, not text, which keeps the pages unread.
        EXPECT_EQ(s.get_name().data(), text) << length;
        EXPECT_EQ(s.get_name().size(), length) << length;
        // The top three bits of the address are dropped: 0x9D000010 becomes 0x1D000010. The long
        // names must leave this and the other fields intact.
        EXPECT_EQ(s.get_start_physical_address(), 0x1D000010u) << length;
        EXPECT_TRUE(s.is_pointer()) << length;
        EXPECT_EQ(s.source(), footprint::element_source::output_mapping) << length;
    }
    ::munmap(range, reserved);
}

}  // namespace
