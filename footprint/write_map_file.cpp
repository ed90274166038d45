#include "footprint/write_map_file.h"

#include <string>

#include "footprint/convert_to_string.h"

namespace footprint {

namespace {

std::uint32_t view_address(const memory_area& area, const memory_area& flash,
                           const memory_area& ram) {
    if (flash.contains(area)) {
        return area.get_start_kseg0_address();
    }
    if (ram.contains(area)) {
        return area.get_start_kseg1_address();
    }
    return area.get_start_physical_address();
}

// "0x" address, the pointer and size marks, the name, the line end.
void write_placement(tools::output_file& out, const memory_area& area, bool pointer,
                     const memory_area& flash, const memory_area& ram) {
    write_address(out, view_address(area, flash, ram));
    if (pointer) {
        out.write(" *");
    }
    if (area.is_size_set()) {
        out.write(" ~ ");
        write_number(out, area.get_size());
    }
    out.write(' ');
    out.write(area.get_name());
    out.write('\n');
}

}  // namespace

void write_map_file(tools::output_file& out, const memory<section>& sections,
                    const symbol_set& unplaced, const memory_area& flash, const memory_area& ram) {
    if (!unplaced.empty()) {
        for (const symbol& s : unplaced) {
            out.write("= <_NONE_> ");
            write_placement(out, s, s.is_pointer(), flash, ram);
        }
        out.write('\n');
    }
    for (const block<section>& b : sections.get_blocks()) {
        for (const section& sec : b.get_memory_elements()) {
            out.write("= ");
            write_placement(out, sec, false, flash, ram);
            const std::string prefix = "= <" + sec.get_name() + "> ";
            for (const block<symbol>& sb : sec.get_symbols_memory().get_blocks()) {
                for (const symbol& s : sb.get_memory_elements()) {
                    out.write(prefix);
                    write_placement(out, s, s.is_pointer(), flash, ram);
                }
            }
            out.write('\n');
        }
    }
}

}  // namespace footprint
