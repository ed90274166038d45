#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace footprint {

// Numbers of the readelf listings, the configuration and the output mapping. The analyser works
// with 32-bit addresses and sizes, so a value that does not fit is refused (false) instead of being
// cut.

// Hexadecimal digits, with or without a "0x" prefix.
bool read_listing_hex(std::string_view text, std::uint32_t& value);

// A symbol size as readelf writes it: decimal, or hexadecimal after "0x".
bool read_listing_size(std::string_view text, std::uint32_t& value);

// The message for a listed number that does not fit: "ERROR : " what " " number " of "
// element " \"" name "\" does not fit in 32 bits, in the listing of command " command.
std::string beyond_32_bits(std::string_view what, std::string_view number, std::string_view element,
                           std::string_view name, std::string_view command);

}  // namespace footprint
