#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/output_file.h"
#include "footprint/memory.h"
#include "footprint/section.h"
#include "footprint/symbol.h"

namespace footprint {

// A run of symbol lines of a report: up to a few thousand symbols of one section (or of the
// unplaced symbols) in report order, so that the lines of the pieces can be formatted on
// several threads and written in order.
struct report_piece {
    const section* owner = nullptr;  // nullptr: the unplaced symbols
    bool opens = false;              // the first piece of its section (or of the unplaced)
    bool closes = false;             // the last one
    std::span<const symbol> symbols;
};

// The pieces of a report: first the unplaced symbols (if any), then every section of the
// section memory in block order, each with its symbols in block order; a section without
// symbols is one empty piece that opens and closes.
std::vector<report_piece> report_pieces(const memory<section>& sections,
                                        std::span<const symbol> unplaced);

// Formats every piece with format(text, piece) on up to `threads` threads and writes the
// texts to `out` in order, holding a piece or two per thread. Into a regular file each
// thread writes its pieces at their offsets (pwrite); elsewhere (a pipe, a device) the
// texts are written in order by this thread, the next few pieces formatted meanwhile. A
// write that fails is reported by the file's close, as any other.
void write_pieces(tools::output_file& out, const std::vector<report_piece>& pieces,
                  unsigned threads,
                  const std::function<void(std::string&, const report_piece&)>& format);

}  // namespace footprint
