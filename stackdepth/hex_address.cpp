/*
 * Writes eight fixed digits, taking nibbles from bit 28 down, so 0x400 gives 0x00000400.
 */
#include "stackdepth/hex_address.h"

namespace stackdepth {

std::string hex_address(std::uint32_t address) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) {
        out += digits[(address >> shift) & 0xf];
    }
    return out;
}

}  // namespace stackdepth
