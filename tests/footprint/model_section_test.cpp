/*
 * Checks the rules for sections and symbols on small tables of cases worked out by hand: what a
 * section name says, which symbols a section accepts, how many bytes they use, and which section a
 * symbol is placed in. The name cases run against both the program's section and the reference
 * one, while the insertion and size cases use the reference alone. Ranges are compared as physical
 * addresses, so KSEG0 and KSEG1 addresses appear beside plain ones. For the look-up, sections go
 * through an ordered set, are flattened in that order and then indexed, and a result is a position
 * in that same flat vector.
 */
#include "reference/section.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "footprint/section_index.h"
#include "reference/flatten.h"
#include "reference/symbol.h"

using namespace footprint::reference;
using footprint::section_index;
using footprint::reference::memory_area;

namespace {

// Always sets the size, so 0 here means a known size of 0 and not a missing one.
section make_section(const std::string& name, std::uint32_t start, std::uint32_t size) {
    section s(name, start);
    s.set_size(size);
    return s;
}

symbol make_symbol(const std::string& name, std::uint32_t start, int size) {
    symbol s(name, start);
    // A negative size leaves the symbol unsized, which differs from size 0: at 0x100 the unsized
    // symbol ends at 0x100, the one of size 0 at 0xFF.
    if (size >= 0) {
        s.set_size(static_cast<std::uint32_t>(size));
    }
    return s;
}

TEST(Section, NamingConvention) {
    struct {
        const char* name;
        // The flag matters just for names outside the convention: .NR_S_VAR keeps its own
        // description with the flag set, while .R1_VAR_CHK changes from no description to "Empty
        // area".
        bool empty_area;
        const char* description;
        const char* data_type;
        // True for the replicated names that fit the convention (R, R1, R2) and false for the NR
        // ones, whatever the kind of data.
        bool translated;
    } cases[] = {
        {".R1_CHK_VAR", false, "Replica 1 checked variables", "variable", true},
        {".NR_FN", false, "Non Replicated functions", "function", false},
        {".R_S_CST", false, "Replicas shared constants", "constant", true},
        {".R2_NCHK_VAR", false, "Replica 2 non checked variables", "variable", true},
        {".R_NS_FN", false, "Replicas non shared functions", "function", true},
        {".NR_CHK_CST", false, "Non Replicated checked constants", "constant", false},
        {".R2_VAR", false, "Replica 2 variables", "variable", true},
        {".NR_S_VAR", true, "Non Replicated shared variables", "variable", false},
        {".R1_VAR_CHK", false, "", "", false},
        {".r1_VAR", false, "", "", false},
        {"R1_VAR", false, "", "", false},
        {".R1_CHK_VAR.bak", false, "", "", false},
        {".R1_CHK_VAR\n", false, "", "", false},
        {".R1__VAR", false, "", "", false},
        {".R3_VAR", false, "", "", false},
        {"", false, "", "", false},
        {".free_flash", true, "Empty area", "", false},
        {".R1_VAR_CHK", true, "Empty area", "", false},
    };
    // The program's sections and the reference's read their names alike.
    for (const auto& c : cases) {
        // The qualification matters: plain section, used for r below, is the reference type.
        footprint::section s(c.name, 0x100);
        s.set_is_empty_area(c.empty_area);
        section r(c.name, 0x100);
        r.set_is_empty_area(c.empty_area);
        EXPECT_EQ(r.get_description(), c.description) << c.name;
        EXPECT_EQ(r.get_data_type(), c.data_type) << c.name;
        EXPECT_EQ(r.is_translated_section(), c.translated) << c.name;
        EXPECT_EQ(s.get_description(), c.description) << c.name;
        EXPECT_EQ(s.get_data_type(), c.data_type) << c.name;
        EXPECT_EQ(s.is_translated_section(), c.translated) << c.name;
        // What was read from the name, and the flag, must also hold in a copy.
        const footprint::section copy(s);
        EXPECT_EQ(copy.get_description(), c.description) << c.name;
        EXPECT_EQ(copy.is_translated_section(), c.translated) << c.name;
    }
    const footprint::section none;
    EXPECT_EQ(none.get_description(), "");
    EXPECT_EQ(none.get_data_type(), "");
    EXPECT_FALSE(none.is_translated_section());
}

TEST(Section, TryInsert) {
    struct {
        const char* label;
        symbol offered;
        // Both ends must lie in [0x100,0x1FF]. Size 4 at 0x1FE ends at 0x201 and is refused. Size
        // 0 at 0x1FF is the range [0x1FF,0x1FE] and fits; at 0x200 its end 0x1FF is inside but its
        // start is not. 0xA0000120 is physical 0x120.
        bool accepted;
    } cases[] = {
        {"inside", make_symbol("a", 0x110, 4), true},
        {"whole section", make_symbol("a", 0x100, 0x100), true},
        {"starts inside, ends after", make_symbol("a", 0x1FE, 4), false},
        {"size 0 at the last address", make_symbol("a", 0x1FF, 0), true},
        {"size 0 just after the last address", make_symbol("a", 0x200, 0), false},
        {"no size at the first address", make_symbol("a", 0x100, -1), true},
        {"before", make_symbol("a", 0xFC, 4), false},
        {"KSEG1 view of an inner address", make_symbol("a", 0xA0000120, 8), true},
    };
    for (const auto& c : cases) {
        // A new section for each case, so the block count below is exactly 1 or 0.
        section s = make_section(".R1_VAR", 0x100, 0x100);
        EXPECT_EQ(s.try_insert(c.offered), c.accepted) << c.label;
        EXPECT_EQ(s.get_symbols_memory().get_blocks().size(), c.accepted ? 1u : 0u) << c.label;
    }
}

TEST(Section, EmptySectionAtZeroHoldsNothing) {
    // An empty convention section at physical 0 (RAM through KSEG1) ends before it starts.
    section s = make_section(".R1_CHK_VAR", 0xA0000000, 0);
    // The section's range is [0,-1]. Were its end to wrap to 0xFFFFFFFF, the three symbols offered
    // here would be accepted.
    EXPECT_FALSE(s.try_insert(make_symbol("a", 0, 4)));
    EXPECT_FALSE(s.try_insert(make_symbol("b", 0, -1)));
    EXPECT_FALSE(s.try_insert(make_symbol("c", 0x1000, 4)));
    EXPECT_EQ(s.get_used_size(), 0u);
}

TEST(Section, UsedSize) {
    struct {
        const char* label;
        std::vector<symbol> symbols;
        // Bytes covered, with shared ones counted once: [0x10,0x13] and [0x12,0x15] join to
        // [0x10,0x15], 6 bytes, whereas [0x10,0x13] and [0x18,0x1B] stay two blocks of 4.
        std::uint32_t used;
        // A symbol of size 0 still forms a block, [0x10,0xF], so one block can go with 0 used
        // bytes.
        std::size_t blocks;
    } cases[] = {
        {"overlapping", {make_symbol("a", 0x10, 4), make_symbol("b", 0x12, 4)}, 6, 1},
        {"with a gap", {make_symbol("a", 0x10, 4), make_symbol("b", 0x18, 4)}, 8, 2},
        {"touching", {make_symbol("a", 0x10, 4), make_symbol("b", 0x14, 4)}, 8, 1},
        {"unsized ones count one byte",
         {make_symbol("a", 0x10, -1), make_symbol("b", 0x11, -1)},
         2,
         1},
        {"size 0 only", {make_symbol("a", 0x10, 0)}, 0, 1},
        {"same symbol twice", {make_symbol("a", 0x10, 4), make_symbol("a", 0x10, 4)}, 4, 1},
        {"enclosed", {make_symbol("a", 0x10, 0x10), make_symbol("b", 0x14, 2)}, 0x10, 1},
        {"outside symbols ignored", {make_symbol("a", 0x10, 4), make_symbol("z", 0x1000, 4)}, 4, 1},
    };
    for (const auto& c : cases) {
        section s = make_section(".NR_VAR", 0, 0x100);
        for (const auto& sym : c.symbols) {
            // The result is ignored on purpose of the table: its last case offers 0x1000, beyond
            // the section's last address 0xFF, and expects it to leave no trace.
            s.try_insert(sym);
        }
        EXPECT_EQ(s.get_used_size(), c.used) << c.label;
        EXPECT_EQ(s.get_symbols_memory().get_blocks().size(), c.blocks) << c.label;
    }
}

TEST(Section, CopyCarriesSymbols) {
    section s = make_section(".R_S_CST", 0x100, 0x100);
    ASSERT_TRUE(s.try_insert(make_symbol("a", 0x100, 8)));
    section copy(s);
    // Added after the copy was made. If the two shared their symbols, the copy would report 16
    // bytes instead of 8.
    ASSERT_TRUE(s.try_insert(make_symbol("b", 0x180, 8)));
    EXPECT_EQ(copy.get_used_size(), 8u);
    EXPECT_EQ(s.get_used_size(), 16u);
    const auto& blocks = copy.get_symbols_memory().get_blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks.begin()->get_memory_elements().begin()->get_name(), "a");
}

TEST(Symbol, Construction) {
    const symbol none;
    EXPECT_EQ(none.get_name(), "");
    EXPECT_FALSE(none.is_pointer());
    const symbol plain("main", 0x80000010);
    EXPECT_EQ(plain.get_start_physical_address(), 0x10u);
    EXPECT_FALSE(plain.is_pointer());
    EXPECT_FALSE(plain.is_size_set());
    const symbol pointer("table", 0xA0000000, true);
    EXPECT_TRUE(pointer.is_pointer());
    EXPECT_EQ(pointer.get_start_physical_address(), 0u);
    // Without a size, the end equals the start and is not one below it.
    EXPECT_EQ(pointer.get_end_physical_address(), 0u);
    const symbol not_pointer("x", 0, false);
    EXPECT_FALSE(not_pointer.is_pointer());
}

}  // namespace

namespace {

TEST(SectionIndex, FirstContainerInSetOrder) {
    section_set sections;
    // The order of these insertions does not matter. The set walks them by start, wider first:
    // .empty, .outer, .inner, .middle, .late, .top.
    sections.insert(make_section(".outer", 0x100, 0x100));   // [0x100, 0x1FF]
    sections.insert(make_section(".inner", 0x100, 0x10));    // [0x100, 0x10F]
    sections.insert(make_section(".middle", 0x140, 0x40));   // [0x140, 0x17F]
    sections.insert(make_section(".late", 0x180, 0x100));    // [0x180, 0x27F]
    sections.insert(make_section(".empty", 0xA0000000, 0));  // ends at -1
    sections.insert(make_section(".top", 0x1FFFFF00, 0x100));
    struct {
        const char* label;
        symbol offered;
        // The first container in set order wins, not the tightest: 0x150 lies in .outer and
        // .middle and goes to .outer. Size 0x20 at 0x1F0 ends at 0x20F, past the end of .outer at
        // 0x1FF, so .late takes it. 0x9FFFFFFC is physical 0x1FFFFFFC, the last four bytes of
        // .top.
        const char* section;  // nullptr: unplaced
    } cases[] = {
        {"equal starts: the wider", make_symbol("a", 0x100, 4), ".outer"},
        {"lower start before the nested one", make_symbol("a", 0x150, 4), ".outer"},
        {"only the later one reaches", make_symbol("a", 0x1F0, 0x20), ".late"},
        {"size 0 at a last address", make_symbol("a", 0x27F, 0), ".late"},
        {"beyond everything", make_symbol("a", 0x280, 1), nullptr},
        {"at physical 0: the empty section holds nothing", make_symbol("a", 0, 4), nullptr},
        {"empty symbol at 0 lies nowhere", make_symbol("a", 0, 0), nullptr},
        {"top of the space", make_symbol("a", 0x9FFFFFFC, 4), ".top"},
    };
    std::vector<footprint::section> flat;
    for (const section& s : sections) {
        flat.push_back(to_flat(s));
    }
    const section_index lookup(flat);
    for (const auto& c : cases) {
        const std::size_t found = lookup.find_position(c.offered);
        // An unplaced symbol gets the position one past the last section, so flat must not be
        // indexed with it; the ASSERT_LT below guards the placed cases in the same way.
        if (c.section == nullptr) {
            EXPECT_EQ(found, flat.size()) << c.label;
            continue;
        }
        ASSERT_LT(found, flat.size()) << c.label;
        EXPECT_EQ(flat[found].get_name(), c.section) << c.label;
    }
}

}  // namespace
