#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "footprint/application_range.h"
#include "footprint/block.h"
#include "footprint/element_array.h"
#include "footprint/memory.h"
#include "footprint/memory_area.h"
#include "footprint/name_store.h"
#include "footprint/section.h"
#include "footprint/symbol.h"

namespace footprint {

// What the analysis of a run found, read by every writer: the recorded sections in order,
// grouped into blocks (the section memory), the symbols each section holds, in order and
// grouped into blocks (each section's symbols memory), the symbols that no section holds,
// the application ranges and the counters.
//
// Blocks and memories are views into the arrays held here, so the result moves (the arrays
// keep their places) but is not copied. usage_analysis fills it for the run; the tests'
// reference fills it from its model of ordered sets.
struct analysis_result {
    memory_area flash;
    memory_area ram;

    std::vector<section> sections;  // in order, each holding its symbols memory
    std::vector<block<section>> section_blocks;
    memory<section> section_memory;  // a view of section_blocks

    element_array<symbol> placed;              // section after section, each section's in order
    std::vector<block<symbol>> symbol_blocks;  // section after section
    std::vector<symbol> unplaced;              // in order
    std::vector<name_store> names;             // of the symbols above

    application_range program;
    application_range data;
    std::uint32_t flash_used = 0;
    std::uint32_t ram_used = 0;
    std::uint32_t free_flash = 0;
    std::uint32_t free_ram = 0;

    // The summed sizes of the recorded sections, free-space sections left out, that `area`
    // contains and `taken` (when given) does not, modulo 2^32.
    std::uint32_t used_within(const memory_area& area, const memory_area* taken = nullptr) const;

    // The estimated memory usage, as printed before the CSV report.
    void print_summary(std::ostream& out) const;
};

// part x 100 / whole in double precision, then single precision, as the summary computes
// it; absent when `whole` is 0.
std::optional<float> summary_percent(std::uint32_t part, std::uint32_t whole);

}  // namespace footprint
