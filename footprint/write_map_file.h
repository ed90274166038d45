#pragma once

#include <span>

#include "common/output_file.h"
#include "footprint/memory.h"
#include "footprint/memory_area.h"
#include "footprint/section.h"
#include "footprint/symbol.h"

namespace footprint {

// The body of the map file, after its stamp: the symbols that no section holds, then every
// section in block order, each followed by its symbols. Addresses are shown in the KSEG0
// view inside `flash`, in the KSEG1 view inside `ram`, physical elsewhere.
// The lines are formatted on up to `threads` threads; the text does not depend on their
// number.
void write_map_file(tools::output_file& out, const memory<section>& sections,
                    std::span<const symbol> unplaced, const memory_area& flash,
                    const memory_area& ram, unsigned threads = 1);

}  // namespace footprint
