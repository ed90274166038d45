#pragma once

#include <cstdint>
#include <vector>

#include "footprint/analysis_result.h"
#include "footprint/config.h"
#include "footprint/listed_symbol.h"
#include "footprint/section.h"
#include "footprint/symbol.h"

namespace footprint {

// Works out, once the readers are done, where each symbol goes, the blocks of sections and
// of each section's symbols, and how much flash and RAM is used: the analysis_result.
//
// Everything is held flat: the sections in order in one array, the placed symbols in another,
// section after section and each section's in order, the blocks in two more; blocks and
// memories are views of parts of these arrays. The order and the removal of equal elements
// are those of ordered sets filled as the run reads.
class usage_analysis {
  public:
    // Builds the FLASH and RAM ranges of the configuration.
    explicit usage_analysis(const config& cfg);
    // The views of the result refer into its own arrays.
    usage_analysis(const usage_analysis&) = delete;
    usage_analysis& operator=(const usage_analysis&) = delete;

    // Sorts the symbols of the output mapping (of equal ones the first of the file is kept);
    // the run does it while readelf still lists the symbols.
    void take_mapping(symbol_list mapped, unsigned threads);

    // Merges the mapping's symbols with those of the listing (`listed`, sorted; their names
    // must outlive the analysis); hands every symbol, in order, to the first section in order
    // that contains it, or keeps it as unplaced, and widens the application ranges. `sections`
    // are the recorded sections in order, each once. The walk is cut into runs for the
    // threads; the result does not depend on their number.
    void place_symbols(listed_list listed, std::vector<section> sections, unsigned threads);

    // Groups the sections into the section memory.
    void build_section_memory();

    // Adds up the used and the free flash and RAM over the section memory.
    void count_usage();

    // What the steps above found.
    const analysis_result& result() const { return result_; }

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
                   std::size_t i, std::size_t i_end, const listed_list& listed,
                   const std::vector<std::uint32_t>& listed_at, std::size_t j, std::size_t j_end,
                   std::vector<std::size_t>& next, application_range& program,
                   application_range& data);
    // The symbol blocks of every section, and the sections' symbols memories.
    void build_symbol_memories();

    const config& cfg_;
    std::vector<unsigned char> crc_;         // per section: named exactly ".CRC"
    std::vector<symbol> mapped_;             // sorted, until they are placed
    std::vector<std::size_t> placed_first_;  // per section, and one past the last
    analysis_result result_;
};

}  // namespace footprint
