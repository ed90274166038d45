#pragma once

#include <string_view>

namespace tools {

// The component of a symbol: the part of its name before its first "__" (the code generator
// names a machine's C symbols <machine>__<operation>), "(none)" for other names. footprint's
// report and footprint-diff group by it alike.
std::string_view component_of(std::string_view name);

}  // namespace tools
