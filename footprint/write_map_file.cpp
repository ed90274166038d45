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
void append_placement(std::string& line, const memory_area& area, bool pointer,
                      const memory_area& flash, const memory_area& ram) {
    append_address(line, view_address(area, flash, ram));
    if (pointer) {
        line += " *";
    }
    if (area.is_size_set()) {
        line += " ~ ";
        line += std::to_string(area.get_size());
    }
    line += ' ';
    line += area.get_name();
    line += '\n';
}

void flush(std::ostream& out, std::string& text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
}

}  // namespace

void write_map_file(std::ostream& out, const memory<section>& sections, const symbol_set& unplaced,
                    const memory_area& flash, const memory_area& ram) {
    std::string text;
    if (!unplaced.empty()) {
        for (const symbol& s : unplaced) {
            text += "= <_NONE_> ";
            append_placement(text, s, s.is_pointer(), flash, ram);
            if (text.size() >= 1 << 16) {
                flush(out, text);
            }
        }
        text += '\n';
    }
    for (const block<section>& b : sections.get_blocks()) {
        for (const section& sec : b.get_memory_elements()) {
            text += "= ";
            append_placement(text, sec, false, flash, ram);
            const std::string prefix = "= <" + sec.get_name() + "> ";
            for (const block<symbol>& sb : sec.get_symbols_memory().get_blocks()) {
                for (const symbol& s : sb.get_memory_elements()) {
                    text += prefix;
                    append_placement(text, s, s.is_pointer(), flash, ram);
                    if (text.size() >= 1 << 16) {
                        flush(out, text);
                    }
                }
            }
            text += '\n';
        }
    }
    flush(out, text);
}

}  // namespace footprint
