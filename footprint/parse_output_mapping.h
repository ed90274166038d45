#pragma once

#include <string>

#include "footprint/symbol.h"

namespace footprint {

// Reads the compiler's output mapping and appends one symbol per placement line to `symbols`,
// in the order of the file, with the source "[B] output mapping" (the analysis sorts them and
// keeps one of equal ones). A file that cannot be opened, or an address or size beyond 32
// bits, ends the program with a message.
void parse_output_mapping(const std::string& path, symbol_list& symbols);

}  // namespace footprint
