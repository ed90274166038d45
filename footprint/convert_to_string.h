#pragma once

#include <cstdint>
#include <string>

namespace footprint {

// An address as the reports write it: "0x" and exactly eight lower-case hexadecimal digits.
std::string convert_to_string(std::uint32_t value);

// Appends the same text to `out`, for writers that build whole rows.
void append_address(std::string& out, std::uint32_t value);

// Writes the same ten characters at `out`; returns the position after them.
char* put_address(char* out, std::uint32_t value);

// Appends the lower-case hexadecimal digits of `value` without leading zeros (0 gives "0").
void append_short_hex(std::string& out, std::uint32_t value);

}  // namespace footprint
