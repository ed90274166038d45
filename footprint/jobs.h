#pragma once

#include "footprint/run_context.h"

namespace footprint {

// Does the one job the command line chose, if any: opens its file (the messages name its
// kind, as in "[.h]"), has its writer write it, closes it and prints what the job prints.
// Every job is one row of the table in jobs.cpp.
void run_job(const run_context& run);

}  // namespace footprint
