#pragma once

#include <string>
#include <string_view>

#include "common/output_file.h"
#include "footprint/run_context.h"

namespace footprint {

// An optional output of the run: a row of the table in jobs.cpp.
struct job;

// The job of the option word `word` (such as "-csv"), or nullptr.
const job* job_of_option(std::string_view word);

// The usage lines of the jobs, in the order of the table, each with its line end.
std::string job_usage_lines();

// Does `chosen`: takes its file from `file` (the messages name its kind, as in "[.h]"), has
// its writer write it, closes it and prints what the job prints.
void run_job(const job& chosen, tools::output_file_opening& file, const run_context& run);

}  // namespace footprint
