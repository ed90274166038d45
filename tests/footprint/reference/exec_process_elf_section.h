#pragma once

#include "footprint/config.h"
#include "reference/section.h"

namespace footprint::reference {

// Reads the section header table of the image through readelf, the plain way (readelf
// started at its turn, its listing read line by line), and records, in `sections`, the two
// free-space sections and every section named by the naming convention or by
// NON_APP_SECTION_REGEX. Every failure prints its message and ends the program.
void exec_process_elf_section(const config& cfg, section_set& sections);

}  // namespace footprint::reference
