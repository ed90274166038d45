#pragma once

#include <cstddef>
#include <ostream>

#include "footprint/config.h"
#include "footprint/usage_analysis.h"
#include "footprint/write_json_report.h"

namespace footprint {

// The symbols of each section that the page lists, the largest first.
inline constexpr std::size_t html_symbols_per_section = 200;

// The memory map page: one self-contained HTML file (its style, script and the report it
// shows inline, nothing loaded from anywhere) that draws flash and RAM to scale.
void write_html_report(std::ostream& out, const report_inputs& inputs, const config& cfg,
                       const usage_analysis& analysis);

}  // namespace footprint
