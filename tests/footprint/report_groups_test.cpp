// The groupings of the JSON report on elements built by hand: the component of a name, and
// the bytes each symbol is the first to cover.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/symbol_component.h"
#include "footprint/symbol_breakdown.h"
#include "reference/flatten.h"
#include "run_test_support.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

using namespace footprint;
namespace ref = footprint::reference;

namespace {

TEST(FootprintGroups, ComponentIsThePartBeforeTheFirstDoubleUnderscore) {
    const struct {
        const char* name;
        const char* component;
    } cases[] = {
        {"speed_average__window", "speed_average"},
        {"r2__speed_average__window", "r2"},
        {"m__", "m"},
        {"__stack_top", "(none)"},
        {"calibration_table", "(none)"},
        {"a_b_c", "(none)"},
        {"", "(none)"},
        {"x___y", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tools::component_of(c.name), c.component) << c.name;
    }
}

ref::symbol make(const std::string& name, std::uint32_t start, int size, const char* source) {
    ref::symbol s(name, start);
    if (size >= 0) {
        s.set_size(static_cast<std::uint32_t>(size));
    }
    s.set_source(source);
    return s;
}

// Overlaps count once, gaps not at all, a symbol without a size one byte; the second entry
// of a name at one address is not a symbol of its own.
TEST(FootprintGroups, CoveredBytesAddUpToTheUsedSize) {
    ref::section_set sections;
    ref::section sec(".NR_VAR", 0x100);
    sec.set_size(0x100);
    sections.insert(sec);
    ref::symbol_set symbols;
    for (const ref::symbol& s : {
             make("a", 0x100, 8, "[C] elf file"),
             make("a", 0x100, 8, "[B] output mapping"),
             make("b", 0x104, 8, "[C] elf file"),         // 4 bytes past a
             make("c", 0x110, 0, "[C] elf file"),         // size 0
             make("d", 0x120, -1, "[B] output mapping"),  // no size: one byte
             make("e", 0x121, 2, "[C] elf file"),
         }) {
        symbols.insert(s);
    }
    test_support::temp_dir dir;
    test_support::write_file(dir.file("footprint.cfg"), run_test::config_lines().text());
    const config cfg(dir.file("footprint.cfg"), "readelf", "app.elf");
    usage_analysis analysis(cfg);
    name_store names;
    ref::place_flat(analysis, sections, symbols, names);
    analysis.build_section_memory();
    ASSERT_EQ(analysis.result().sections.size(), 1u);
    const section& placed =
        analysis.result().section_memory.get_blocks()[0].get_memory_elements()[0];
    std::vector<std::string> seen;
    std::uint64_t total = 0;
    for_each_covering(placed, [&](const symbol& s, std::uint64_t bytes, bool distinct) {
        seen.push_back(std::string(s.get_name()) + ":" + std::to_string(bytes) +
                       (distinct ? "" : " again"));
        total += bytes;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a:8", "a:0 again", "b:4", "c:0", "d:1", "e:2"}));
    EXPECT_EQ(total, placed.get_used_size());
    EXPECT_EQ(total, 15u);
}

}  // namespace
