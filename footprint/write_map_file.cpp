/*
 * Formats the map file's body from the pieces that report_pieces makes of the sections and the
 * unplaced symbols. A piece without an owner carries unplaced symbols; any other carries symbols
 * of one section. The opens and closes marks tell the formatter when to add the section's own line
 * and the blank line that ends a group. The formatter appends only to the text it is handed and
 * just reads its captures, so no piece relies on another having been formatted first.
 */
#include "footprint/write_map_file.h"

#include <charconv>
#include <string>

#include "footprint/convert_to_string.h"
#include "footprint/report_pieces.h"

namespace footprint {

namespace {

// Flash is tested before RAM, so an area that both contain gets its KSEG0 address.
std::uint32_t view_address(const auto& area, const memory_area& flash, const memory_area& ram) {
    if (flash.contains(area)) {
        return area.get_start_kseg0_address();
    }
    if (ram.contains(area)) {
        return area.get_start_kseg1_address();
    }
    return area.get_start_physical_address();
}

// "0x" address, the pointer and size marks, the name, the line end.
void append_placement(std::string& text, const auto& area, bool pointer, const memory_area& flash,
                      const memory_area& ram) {
    append_address(text, view_address(area, flash, ram));
    if (pointer) {
        text += " *";
    }
    if (area.is_size_set()) {
        text += " ~ ";
        char digits[16];
        // to_chars writes decimal digits and no terminating null, so the pointer it returns marks
        // where the append stops: a size of 256 adds " ~ 256".
        text.append(digits, std::to_chars(digits, digits + sizeof digits, area.get_size()).ptr);
    }
    text += ' ';
    text += area.get_name();
    text += '\n';
}

}  // namespace

void write_map_file(tools::output_file& out, const memory<section>& sections,
                    std::span<const symbol> unplaced, const memory_area& flash,
                    const memory_area& ram, unsigned threads) {
    write_pieces(out, report_pieces(sections, unplaced), threads,
                 [&](std::string& text, const report_piece& piece) {
                     if (piece.owner == nullptr) {
                         for (const symbol& s : piece.symbols) {
                             text += "= <_NONE_> ";
                             append_placement(text, s, s.is_pointer(), flash, ram);
                         }
                         if (piece.closes) {
                             text += '\n';
                         }
                         return;
                     }
                     const section& sec = *piece.owner;
                     // Without this test, a section spread over several pieces would have its own
                     // line repeated in each of them.
                     if (piece.opens) {
                         text += "= ";
                         append_placement(text, sec, false, flash, ram);
                     }
                     // Built once per piece because its symbols share the owner: in a section
                     // named .text each symbol line starts with "= <.text> ".
                     const std::string prefix = "= <" + sec.get_name() + "> ";
                     for (const symbol& s : piece.symbols) {
                         text += prefix;
                         append_placement(text, s, s.is_pointer(), flash, ram);
                     }
                     if (piece.closes) {
                         text += '\n';
                     }
                 });
}

}  // namespace footprint
