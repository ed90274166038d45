/*
 * Derives a symbol's group from its name: "ab__cd__e" gives "ab".
 */
#include "common/symbol_component.h"

namespace tools {

std::string_view component_of(std::string_view name) {
    const std::size_t at = name.find("__");
    // A leading "__" leaves no prefix to group by.
    if (at == std::string_view::npos || at == 0) {
        return "(none)";
    }
    return name.substr(0, at);
}

}  // namespace tools
