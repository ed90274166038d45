#pragma once

#include <string>

#include "footprint/analysis_result.h"
#include "footprint/config.h"
#include "footprint/section.h"
#include "footprint/symbol.h"
#include "footprint/usage_analysis.h"
#include "reference/section.h"
#include "reference/symbol.h"

namespace footprint::reference {

// Between the reference's elements and the program's flat ones, field by field. A flat
// symbol's name lives in `names`.
section to_reference(const footprint::section& s);
footprint::section to_flat(const section& s);
footprint::symbol to_flat(const symbol& s, name_store& names);

// Reads the output mapping into `symbols` through the program's reader, inserting its
// symbols in the order of the file.
void parse_output_mapping(const std::string& path, symbol_set& symbols);

// The run in its first, plain form, one step after the other over ordered sets: every symbol,
// in set order, handed to a copy of each section in turn until one takes it, the stored
// section replaced by the copy; the sections inserted one by one into a memory of blocks; the
// counters summed over it. The result is the program's analysis_result, built as it stands.
analysis_result analyse(const config& cfg, const symbol_set& symbols, section_set sections);

// A memory of sections (their symbols inside) and unplaced symbols built by hand, as the
// program's analysis_result, with the counters of the run.
analysis_result take_over(const config& cfg, const memory<section>& sections,
                          const symbol_set& unplaced);

// Hands the sections and symbols of sets built by hand to the program's analysis as the run
// does: the sections in order, the output mapping's symbols as read, the listing's sorted
// (their names go into `listed_names`, which must outlive the analysis).
void place_flat(usage_analysis& analysis, const section_set& sections, const symbol_set& symbols,
                name_store& listed_names, unsigned threads = 1);

}  // namespace footprint::reference
