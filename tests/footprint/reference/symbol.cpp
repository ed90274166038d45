/*
 * Hands name and start address to the memory_area base; a symbol is no pointer unless built as
 * one.
 */
#include "reference/symbol.h"

namespace footprint::reference {

symbol::symbol() = default;

symbol::symbol(const std::string& name, const std::uint32_t& start) : memory_area(name, start) {}

symbol::symbol(const std::string& name, const std::uint32_t& start, bool pointer)
    : memory_area(name, start), pointer_(pointer) {}

}  // namespace footprint::reference
