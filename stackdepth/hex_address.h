#pragma once

#include <cstdint>
#include <string>

namespace stackdepth {

// An address as the tables and messages show it: "0x" and eight lower-case digits.
std::string hex_address(std::uint32_t address);

}  // namespace stackdepth
