#pragma once

#include "footprint/config.h"
#include "reference/section.h"
#include "reference/symbol.h"

namespace footprint::reference {

// Reads the symbol table of the image through readelf, the plain way, and adds to `symbols`
// every named symbol that SYMBOL_REGEX selects or that lies in one of the recorded
// `sections`. Every failure prints its message and ends the program.
void exec_process_elf_symbol(const config& cfg, symbol_set& symbols, const section_set& sections);

}  // namespace footprint::reference
