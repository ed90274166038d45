// The placement of symbols held in set nodes (linked into the sections without a copy)
// against the placement of copies, on many small random inputs.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "footprint/section.h"
#include "footprint/section_index.h"
#include "footprint/symbol.h"

using namespace footprint;

namespace {

// Takes sections, blocks and symbols through their common base. The extent end is used, so an
// empty area at 0 prints -1, and the "s" tells a set size from an unset one.
std::string describe(const memory_area& a) {
    return a.get_name() + "@" + std::to_string(a.get_start_physical_address()) + ".." +
           std::to_string(a.get_extent_end()) + (a.is_size_set() ? "s" : "") + "/" + a.get_source();
}

std::string describe(const section_set& sections) {
    std::string text;
    for (const section& sec : sections) {
        text += describe(sec) + " used " + std::to_string(sec.get_used_size()) + ":";
        for (const auto& b : sec.get_symbols_memory().get_blocks()) {
            text += " [" + describe(b);
            for (const symbol& s : b.get_memory_elements()) {
                text += " " + describe(s) + (s.is_pointer() ? "*" : "");
            }
            text += "]";
        }
        text += "\n";
    }
    return text;
}

// Two equal sets of sections receive the same symbols, one by copy and one by node. The results
// are compared after each symbol and again as a whole.
TEST(NodePlacement, MatchesThePlacementOfCopies) {
    std::mt19937 rng(777);
    std::uniform_int_distribution<std::uint32_t> start(0, 60);
    std::uniform_int_distribution<std::uint32_t> size(0, 14);
    std::uniform_int_distribution<int> pick(0, 2);
    for (int round = 0; round < 2000; ++round) {
        section_set sections;
        for (int i = 0; i < round % 7; ++i) {
            section s(pick(rng) == 0 ? ".R1_VAR" : ".NR_FN", start(rng));
            s.set_size(size(rng));
            s.set_source("FLASH");
            sections.insert(s);
        }
        symbol_set symbols;
        for (int i = 0; i < round % 25; ++i) {
            symbol s(std::string(1, static_cast<char>('a' + pick(rng))), start(rng),
                     pick(rng) == 0);
            if (pick(rng) != 0) {
                s.set_size(size(rng) / 2);
            }
            s.set_source(pick(rng) == 0 ? "[B] output mapping" : "[C] elf file");
            symbols.insert(s);
        }
        section_set copied = sections;
        section_set linked = sections;
        // Each index is built on its own set after the copying, and is used below only with that
        // set.
        section_index copy_index(copied);
        section_index link_index(linked);
        while (!symbols.empty()) {
            // Taking the first node each time offers the symbols in set order and hands over
            // ownership, so the loop ends when the set is empty.
            auto node = symbols.extract(symbols.begin());
            // The text is taken now because the node is moved away below. For the same reason the
            // placement by copy has to come before the linking one.
            const std::string offered = describe(node.value());
            const section* want = copy_index.place(copied, node.value());
            auto placed = link_index.place(linked, std::move(node));
            const section* got = placed.container;
            // Only null against non-null is compared, since the two containers live in different
            // sets and have different addresses.
            ASSERT_EQ(got == nullptr, want == nullptr) << "round " << round << " " << offered;
            if (got == nullptr) {
                // Not placed: the node comes back with the symbol.
                ASSERT_FALSE(placed.rest.empty()) << "round " << round;
                EXPECT_EQ(describe(placed.rest.value()), offered) << "round " << round;
            } else {
                EXPECT_TRUE(placed.rest.empty()) << "round " << round;
                EXPECT_EQ(describe(*got), describe(*want)) << "round " << round;
            }
        }
        // Also catches a change to a section other than the one returned.
        ASSERT_EQ(describe(linked), describe(copied)) << "round " << round;
    }
}

}  // namespace
