#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "footprint/application_range.h"
#include "footprint/config.h"
#include "footprint/listed_symbol.h"
#include "footprint/memory.h"
#include "footprint/memory_area.h"
#include "footprint/section.h"
#include "footprint/section_index.h"
#include "footprint/symbol.h"

namespace footprint {

// What one run learns once the readers are done: where each symbol goes, the blocks of
// sections, and how much flash and RAM is used.
class usage_analysis {
  public:
    // Builds the FLASH and RAM ranges of the configuration.
    explicit usage_analysis(const config& cfg);

    // Hands every symbol, in set order, to the first section in set order that contains it,
    // or keeps it as unplaced, and widens the application ranges. Takes the symbols out of
    // `symbols`.
    void place_symbols(symbol_set& symbols, section_set& sections);
    // The same for the symbols of the output mapping in `symbols` and those of the listing
    // apart, sorted: the result is that of one set holding both, whatever the number of
    // `threads`.
    void place_symbols(symbol_set& symbols, const std::vector<listed_symbol>& listed,
                       section_set& sections, unsigned threads);

    // Groups the sections into the section memory. Takes the sections out of `sections`;
    // their ranges stay available, in set order, through recorded_sections().
    void build_section_memory(section_set& sections);

    // Adds up the used and the free flash and RAM over the section memory.
    void count_usage();

    // The estimated memory usage, as printed for the CSV report.
    void print_summary(std::ostream& out) const;

    const memory_area& flash() const { return flash_; }
    const memory_area& ram() const { return ram_; }
    const memory<section>& section_memory() const { return section_memory_; }
    const symbol_set& unplaced() const { return unplaced_; }
    const application_range& program_range() const { return program_; }
    const application_range& data_range() const { return data_; }
    const std::vector<memory_area>& recorded_sections() const { return recorded_sections_; }

    // The summed sizes of the recorded sections, free-space sections left out, that `area`
    // contains and `taken` (when given) does not, modulo 2^32.
    std::uint32_t used_within(const memory_area& area, const memory_area* taken = nullptr) const;

    std::uint32_t flash_used() const { return flash_used_; }
    std::uint32_t ram_used() const { return ram_used_; }
    std::uint32_t free_flash() const { return free_flash_; }
    std::uint32_t free_ram() const { return free_ram_; }

  private:
    void place(symbol_set::node_type node, section_index& index, section_set& sections);

    const config& cfg_;
    memory_area flash_;
    memory_area ram_;
    symbol_set unplaced_;
    application_range program_;
    application_range data_;
    memory<section> section_memory_;
    std::vector<memory_area> recorded_sections_;
    std::uint32_t flash_used_ = 0;
    std::uint32_t ram_used_ = 0;
    std::uint32_t free_flash_ = 0;
    std::uint32_t free_ram_ = 0;
};

// part x 100 / whole in double precision, then single precision, as the summary computes
// it; absent when `whole` is 0.
std::optional<float> summary_percent(std::uint32_t part, std::uint32_t whole);

}  // namespace footprint
