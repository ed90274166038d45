#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "footprint/config.h"
#include "footprint/usage_analysis.h"

namespace footprint {

// The paths of a run as given on the command line, and the stamp.
struct report_inputs {
    std::string configuration;
    std::string image;
    std::string output_mapping;
    std::string generated;  // the local date and time in ctime form, without its line end
};

// The version of the JSON report's layout; a reader refuses any other.
inline constexpr int json_report_schema_version = 1;

// How the symbols are listed. By default every symbol, in the order of the analysis. The
// HTML page embeds the report with only the largest symbols of each section (and of the
// unplaced ones), largest first, and with its text safe inside a script element.
struct json_report_options {
    std::size_t largest_per_section = 0;  // 0: every symbol
    bool for_html = false;
};

// The JSON report: the memories, the summary, the blocks, the sections and the symbols, in
// the order of the analysis, one element per line (doc/footprint-report.schema.json).
void write_json_report(std::ostream& out, const report_inputs& inputs, const config& cfg,
                       const usage_analysis& analysis, const json_report_options& options = {});

}  // namespace footprint
