#pragma once

#include <string>
#include <vector>

#include "footprint/command_line.h"
#include "footprint/config.h"
#include "footprint/usage_analysis.h"

namespace footprint {

// What the writer of every job is given: the analysis, the paths of the run and its stamp.
// A writer has the one signature
//     void write_<job>(tools::output_file& out, const run_context& run);
// and writes the whole file, stamp included, into `out`, opened and closed by the job table.
struct run_context {
    const command_line& args;
    const config& cfg;
    const usage_analysis& analysis;
    // The local date and time in the C library's ctime form, with its line end.
    std::string stamp;
    // The threads a writer may format on.
    unsigned threads;
    // The files the run read, which the job's file must not be.
    std::vector<std::string> inputs;

    // The stamp without its line end.
    std::string stamp_line() const {
        return !stamp.empty() && stamp.back() == '\n' ? stamp.substr(0, stamp.size() - 1) : stamp;
    }
};

}  // namespace footprint
