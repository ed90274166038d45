#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace placeplan {

// Decimal text of a run of hexadecimal digits (either case, any number of leading
// zeros); nullopt when the value does not fit in 64 bits.
std::optional<std::string> decimal_of_hex(std::string_view digits);

// Lower-case hexadecimal text of a run of hexadecimal digits without its leading zeros
// ("0" for zero).
std::string hex_without_leading_zeros(std::string_view digits);

// A size as readelf lists it, decimal or "0x" and hexadecimal, as decimal text;
// nullopt when a hexadecimal size does not fit in 64 bits.
std::optional<std::string> decimal_size(std::string_view listed);

}  // namespace placeplan
