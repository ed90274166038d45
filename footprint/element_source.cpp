#include "footprint/element_source.h"

namespace footprint {

const std::string& source_text(element_source source) {
    // Never destroyed: a report's formatting threads may still read them while the program
    // ends on a write error.
    static const std::string* const texts =
        new std::string[5]{"", "FLASH", "RAM", "[B] output mapping", "[C] elf file"};
    return texts[static_cast<unsigned>(source)];
}

}  // namespace footprint
