#pragma once

#include <cstddef>
#include <string>

#include "common/output_file.h"
#include "footprint/analysis_result.h"
#include "footprint/config.h"
#include "footprint/run_context.h"

namespace footprint {

// The paths of a run as given on the command line, and its stamp.
struct report_inputs {
    std::string configuration;
    std::string image;
    std::string output_mapping;
    std::string stamp;  // the local date and time in ctime form, without its line end

    static report_inputs of(const run_context& run);
};

// The version of the JSON report's layout (doc/footprint-report.schema.json; versions 1 and
// 2 are doc/footprint-report-v1.schema.json and -v2.schema.json).
inline constexpr int json_report_schema_version = 3;

// The symbols a page carries: every one up to this many, beyond only the largest of each
// section.
inline constexpr std::size_t html_all_symbols_up_to = 100000;
inline constexpr std::size_t html_symbols_per_section = 200;

struct json_report_options {
    // The copy that the HTML page embeds: its text safe inside a script element, and the
    // symbols as compact rows (page_symbols), one row where the output mapping and the ELF
    // list the same symbol at the same place.
    bool for_html = false;
    // Threads that format the symbol lines.
    unsigned threads = 1;
};

// The JSON report, written by the job -json and embedded in the page of -html: the memories, the
// summary, the blocks, the sections, where the bytes go (components, source files), the replica
// pairs and the symbols, in the order of the analysis, one element per line. The symbol lines are
// formatted in pieces on `threads` threads and written in order: the text does not depend on the
// thread count.
void write_json_document(tools::output_file& out, const report_inputs& inputs, const config& cfg,
                         const analysis_result& analysis, const json_report_options& options);

}  // namespace footprint
