/*
 * Keeps a copy of a symbol in the section that contains it; a refused symbol leaves the section
 * unchanged.
 */
#include "reference/section.h"

namespace footprint::reference {

section::section() = default;

section::section(const std::string& name, const std::uint32_t& start)
    : memory_area(name, start), reading_(name) {}

bool section::try_insert(const symbol& s) {
    if (!contains(s)) {
        return false;
    }
    symbols_.insert(s);
    return true;
}

}  // namespace footprint::reference
