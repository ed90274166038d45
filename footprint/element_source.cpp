#include "footprint/element_source.h"

namespace footprint {

const std::string& source_text(element_source source) {
    static const std::string texts[] = {"", "FLASH", "RAM", "[B] output mapping", "[C] elf file"};
    return texts[static_cast<unsigned>(source)];
}

}  // namespace footprint
