#pragma once

#include <span>

#include "common/output_file.h"
#include "footprint/memory.h"
#include "footprint/run_context.h"
#include "footprint/section.h"
#include "footprint/symbol.h"

namespace footprint {

// The two tables of the CSV report, cells separated by ";".

// "Table des sections": the sections block by block, each block between its "Debut" and
// "Fin" rows.
void write_csv_sections(tools::output_file& out, const memory<section>& sections);

// "Table des symboles": the symbols that no section holds, then the symbols of each section
// that holds any, section by section. The rows are formatted on up to `threads` threads;
// the text does not depend on their number.
void write_csv_symbols(tools::output_file& out, const memory<section>& sections,
                       std::span<const symbol> unplaced, unsigned threads = 1);

// The CSV report of the run: "Generated on " and the stamp, an empty line, the two tables
// with an empty line between them.
void write_csv_report(tools::output_file& out, const run_context& run);

}  // namespace footprint
