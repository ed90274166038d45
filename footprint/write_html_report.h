#pragma once

#include "common/output_file.h"
#include "footprint/config.h"
#include "footprint/usage_analysis.h"
#include "footprint/write_json_report.h"

namespace footprint {

// The memory map page: one self-contained HTML file (its style, script and the report it
// shows inline, nothing loaded from anywhere) that draws flash and RAM, where every section
// can be seen, and lists, searches and groups the symbols. The embedded report's symbol
// rows are formatted on `threads` threads.
void write_html_page(tools::output_file& out, const report_inputs& inputs, const config& cfg,
                     const usage_analysis& analysis, unsigned threads);

// The job -html: the page of the run.
void write_html_report(tools::output_file& out, const run_context& run);

}  // namespace footprint
