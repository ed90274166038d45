#pragma once

#include <string>

namespace footprint {

// Where an element came from. Millions of elements share a handful of texts: each holds a
// small index into one table, numbered in the order of the texts, so that comparing the
// indexes orders the elements as comparing the texts would.
enum class element_source : unsigned char {
    none,            // ""
    flash,           // "FLASH"
    ram,             // "RAM"
    output_mapping,  // "[B] output mapping"
    elf_file,        // "[C] elf file"
};

// The text of a source; the reference stays valid for the whole run.
const std::string& source_text(element_source source);

}  // namespace footprint
