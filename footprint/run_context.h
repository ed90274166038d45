#pragma once

#include <string>

#include "common/output_file.h"
#include "footprint/analysis_result.h"
#include "footprint/config.h"

namespace footprint {

// What the writer of every job is given: the analysis, the paths of the run and its stamp.
struct run_context {
    const config& cfg;
    const analysis_result& analysis;
    // The configuration, the image and the output mapping as the command line gives them.
    std::string config_path;
    std::string elf_path;
    std::string output_mapping_path;
    // The local date and time in the C library's ctime form, with its line end.
    std::string stamp;
    // The threads a writer may format on.
    unsigned threads;
    // The figures of stackdepth for the -html page (--stack FILE) as JSON text; empty: none.
    std::string stack_data = {};

    // The stamp without its line end.
    std::string stamp_line() const {
        return !stamp.empty() && stamp.back() == '\n' ? stamp.substr(0, stamp.size() - 1) : stamp;
    }
};

// The one signature of the writers: each writes the whole file of its job, stamp included,
// into `out`, which the job table opens and closes.
using writer = void(tools::output_file& out, const run_context& run);

}  // namespace footprint
