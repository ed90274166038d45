#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace footprint {

// An address as the reports write it: "0x" and exactly eight lower-case hexadecimal digits.
std::string convert_to_string(std::uint32_t value);

// Appends the same text to `out`, for writers that build whole rows.
void append_address(std::string& out, std::uint32_t value);

// Writes the same ten characters at `out`; returns the position after them.
inline char* put_address(char* out, std::uint32_t value) {
    // The reports write several addresses per symbol: the eight digits are made at once,
    // each hexadecimal digit of the value spread into a byte of its own, the most
    // significant first in memory, then every byte turned into its character.
    std::uint64_t v = value;
    v = (v | v << 16) & 0x0000FFFF0000FFFFull;
    v = (v | v << 8) & 0x00FF00FF00FF00FFull;
    v = (v | v << 4) & 0x0F0F0F0F0F0F0F0Full;
    if constexpr (std::endian::native == std::endian::little) {
        v = __builtin_bswap64(v);
    }
    // Bytes of 10 to 15 get 39 more, so that they read "a" to "f" after "0" is added.
    const std::uint64_t letters = ((v + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
    v += 0x3030303030303030ull + letters * 39;
    out[0] = '0';
    out[1] = 'x';
    std::memcpy(out + 2, &v, sizeof v);
    return out + 10;
}

// Appends the lower-case hexadecimal digits of `value` without leading zeros (0 gives "0").
void append_short_hex(std::string& out, std::uint32_t value);

}  // namespace footprint
