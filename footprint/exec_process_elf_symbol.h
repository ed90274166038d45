#pragma once

#include <vector>

#include "footprint/config.h"
#include "footprint/listed_symbol.h"
#include "footprint/section.h"
#include "footprint/symbol.h"

namespace footprint {

// Reads the symbol table of the image through readelf and adds to `symbols` every named
// symbol that SYMBOL_REGEX selects or that lies in one of the recorded `sections`. Every
// failure prints its message and ends the program.
void exec_process_elf_symbol(const config& cfg, symbol_set& symbols, const section_set& sections);

// Adds the listing's kept symbols, sorted, to `symbols` (source "[C] elf file"); equal ones
// once.
void merge_listed_symbols(const std::vector<listed_symbol>& sorted, symbol_set& symbols);

}  // namespace footprint
