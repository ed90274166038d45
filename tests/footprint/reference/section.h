#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "footprint/section_name.h"
#include "reference/memory.h"
#include "reference/memory_area.h"
#include "reference/symbol.h"

namespace footprint::reference {

// The reference of the tests: a section of the linked image as a memory_area that collects
// the symbols inside it in its own memory of blocks, copied by value in and out of ordered
// sets, in its first, plain form.
class section : public memory_area {
  public:
    section();
    section(const std::string& name, const std::uint32_t& start);

    memory<symbol>& get_symbols_memory() { return symbols_; }
    const memory<symbol>& get_symbols_memory() const { return symbols_; }

    // Adds the symbol to the symbols memory when this section contains it.
    bool try_insert(const symbol& s);

    // The summed extent of the section's symbol blocks.
    std::uint32_t get_used_size() const { return symbols_.get_used_size(); }

    std::string get_data_type() const { return reading_.data_type(); }
    bool is_translated_section() const { return reading_.is_translated(); }
    std::string get_description() const { return reading_.description(is_empty_area()); }
    bool follows_convention() const { return reading_.follows_convention(); }

  private:
    memory<symbol> symbols_;
    section_name reading_;
};

using section_set = std::set<section, memory_area::classcomp>;

}  // namespace footprint::reference
