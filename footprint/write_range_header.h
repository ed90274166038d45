#pragma once

#include <span>
#include <string>

#include "common/output_file.h"
#include "footprint/application_range.h"
#include "footprint/config.h"
#include "footprint/memory_area.h"
#include "footprint/run_context.h"
#include "footprint/section.h"

namespace footprint {

// The C header of memory ranges, stamp included: the bootloader, flash and RAM ranges of the
// configuration, the parts of flash and RAM the application occupies, and the location of
// each recorded ".CRC" and ".TEST_FLASH" section. `sections` are the recorded sections in
// set order; `stamp` is the date and time in ctime form, with its line end.
void write_range_header(tools::output_file& out, const std::string& stamp, const config& cfg,
                        const application_range& program, const application_range& data,
                        std::span<const section> sections);

// The same for the run.
void write_range_header(tools::output_file& out, const run_context& run);

}  // namespace footprint
