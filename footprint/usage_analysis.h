#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "footprint/application_range.h"
#include "footprint/block.h"
#include "footprint/config.h"
#include "footprint/element_array.h"
#include "footprint/listed_symbol.h"
#include "footprint/memory.h"
#include "footprint/memory_area.h"
#include "footprint/name_store.h"
#include "footprint/section.h"
#include "footprint/symbol.h"

namespace footprint {

// What one run learns once the readers are done: where each symbol goes, the blocks of
// sections and of each section's symbols, and how much flash and RAM is used.
//
// Everything is held flat: the sections in order in one array, the placed symbols in another,
// section after section and each section's in order, the blocks in two more; blocks and
// memories are views of parts of these arrays. The order and the removal of equal elements
// are those of ordered sets under memory_area::classcomp filled as the run reads.
class usage_analysis {
  public:
    // Builds the FLASH and RAM ranges of the configuration.
    explicit usage_analysis(const config& cfg);
    // The views refer into the analysis' own arrays.
    usage_analysis(const usage_analysis&) = delete;
    usage_analysis& operator=(const usage_analysis&) = delete;

    // Sorts the symbols of the output mapping (of equal ones the first of the file is kept);
    // the run does it while readelf still lists the symbols.
    void take_mapping(symbol_list mapped, unsigned threads);

    // Merges the mapping's symbols with those of the listing (`listed`, sorted; their names
    // must outlive the analysis); hands every symbol, in order, to the first section in order
    // that contains it, or keeps it as unplaced, and widens the application ranges. `sections`
    // are the recorded sections in order, each once. The walk is cut into runs of about `run_size`
    // symbols for the threads (the tests choose small runs to have many); the result depends
    // neither on the number of `threads` nor on the runs.
    static constexpr std::size_t default_run_size = 4096;
    void place_symbols(std::vector<listed_symbol> listed, std::vector<section> sections,
                       unsigned threads, std::size_t run_size = default_run_size);

    // Groups the sections into the section memory.
    void build_section_memory();

    // Adds up the used and the free flash and RAM over the section memory.
    void count_usage();

    // The estimated memory usage, as printed for the CSV report.
    void print_summary(std::ostream& out) const;

    // The result of another working of the analysis (the tests' plain reference), taken as
    // it is: the sections in order with the blocks they form, each section's symbols in order
    // with their blocks, the unplaced symbols, the ranges and the counters.
    struct block_extent {
        std::uint32_t start;
        std::int64_t extent_end;
        std::size_t count;  // elements
    };
    struct worked_out {
        std::vector<section> sections;
        std::vector<block_extent> section_blocks;
        std::vector<symbol> placed;  // section after section
        std::vector<std::size_t> symbols_per_section;
        std::vector<block_extent> symbol_blocks;  // section after section
        std::vector<std::size_t> blocks_per_section;
        std::vector<symbol> unplaced;
        name_store names;
        application_range program;
        application_range data;
        std::uint32_t flash_used = 0;
        std::uint32_t ram_used = 0;
        std::uint32_t free_flash = 0;
        std::uint32_t free_ram = 0;
    };
    usage_analysis(const config& cfg, worked_out result);

    const memory_area& flash() const { return flash_; }
    const memory_area& ram() const { return ram_; }
    const memory<section>& section_memory() const { return section_memory_; }
    std::span<const symbol> unplaced() const { return unplaced_; }
    const application_range& program_range() const { return program_; }
    const application_range& data_range() const { return data_; }
    // The recorded sections in order.
    std::span<const section> recorded_sections() const { return sections_; }

    // The summed sizes of the recorded sections, free-space sections left out, that `area`
    // contains and `taken` (when given) does not, modulo 2^32.
    std::uint32_t used_within(const memory_area& area, const memory_area* taken = nullptr) const;

    std::uint32_t flash_used() const { return flash_used_; }
    std::uint32_t ram_used() const { return ram_used_; }
    std::uint32_t free_flash() const { return free_flash_; }
    std::uint32_t free_ram() const { return free_ram_; }

  private:
    // Widens the application ranges for a symbol placed in the section at `position`.
    void widen(const symbol& s, std::size_t position, application_range& program,
               application_range& data) const;
    // The steps of place_symbols. Sizes the placed and the unplaced arrays for the runs cut
    // at `mapped_cut` and `listed_cut`, and returns where each run writes the symbols of each
    // section (the last entry: of the unplaced ones).
    std::vector<std::vector<std::size_t>> lay_out(const std::vector<std::uint32_t>& mapped_at,
                                                  const std::vector<std::uint32_t>& listed_at,
                                                  const std::vector<std::size_t>& mapped_cut,
                                                  const std::vector<std::size_t>& listed_cut,
                                                  std::size_t count, unsigned threads);
    // One merge walk of mapped[i, i_end) and listed[j, j_end), each symbol written where
    // `next` says for its section; widens `program` and `data`.
    void merge_run(const std::vector<symbol>& mapped, const std::vector<std::uint32_t>& mapped_at,
                   std::size_t i, std::size_t i_end, const std::vector<listed_symbol>& listed,
                   const std::vector<std::uint32_t>& listed_at, std::size_t j, std::size_t j_end,
                   std::vector<std::size_t>& next, application_range& program,
                   application_range& data);
    // The symbol blocks of every section, and the sections' symbols memories.
    void build_symbol_memories();

    const config& cfg_;
    memory_area flash_;
    memory_area ram_;
    std::vector<section> sections_;
    std::vector<unsigned char> crc_;  // per section: named exactly ".CRC"
    std::vector<symbol> mapped_;      // sorted, until they are placed
    element_array<symbol> placed_;
    std::vector<std::size_t> placed_first_;  // per section, and one past the last
    std::vector<block<symbol>> symbol_blocks_;
    std::vector<block<section>> section_blocks_;
    std::vector<symbol> unplaced_;
    memory<section> section_memory_;
    std::vector<name_store> names_;
    application_range program_;
    application_range data_;
    std::uint32_t flash_used_ = 0;
    std::uint32_t ram_used_ = 0;
    std::uint32_t free_flash_ = 0;
    std::uint32_t free_ram_ = 0;
};

// part x 100 / whole in double precision, then single precision, as the summary computes
// it; absent when `whole` is 0.
std::optional<float> summary_percent(std::uint32_t part, std::uint32_t whole);

}  // namespace footprint
