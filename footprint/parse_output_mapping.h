#pragma once

#include <string>

#include "footprint/symbol.h"

namespace footprint {

// Reads the compiler's output mapping and adds one symbol per placement line to `symbols`,
// with the source "[B] output mapping". A file that cannot be opened, or an address or size
// beyond 32 bits, ends the program with a message.
void parse_output_mapping(const std::string& path, symbol_set& symbols);

}  // namespace footprint
