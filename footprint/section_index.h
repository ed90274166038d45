#pragma once

#include <cstdint>
#include <vector>

#include "footprint/memory_area.h"
#include "footprint/section.h"
#include "footprint/symbol.h"

namespace footprint {

// Answers "which is the first section, in set order, whose range contains this area" with
// two binary searches instead of a walk over the sections.
//
// The sections with a start at or below the area's start are a prefix of the set; among
// them the first whose extent end reaches far enough is the first place where the running
// maximum of the extent ends does. Build the index once the section set is complete: it
// refers to the set's elements and must not outlive the set or see it gain or lose
// sections. `place` updates sections in place and keeps the index valid.
class section_index {
  public:
    explicit section_index(const section_set& sections);

    // The first section, in set order, that contains `area` (memory_area::contains), or
    // nullptr.
    const section* find_container(const memory_area& area) const;

    // Hands a copy of the symbol to the first section that contains it, as a walk over the
    // set with section::try_insert would, but in place. `sections` must be the set the index
    // was built on. Returns the section that took the symbol, or nullptr when none contains
    // it.
    const section* place(section_set& sections, const symbol& s);

    // What became of a symbol handed over in a node: the section that took it, or nullptr
    // and the node given back.
    struct placement {
        const section* container = nullptr;
        symbol_set::node_type rest;
    };
    // The same for a symbol in a node of a symbol_set, linked into the section without a
    // copy; one search finds the section.
    placement place(section_set& sections, symbol_set::node_type node);

    // Position in set order of the first section that contains `area`, or size() when none
    // does.
    std::size_t find_position(const memory_area& area) const;
    std::size_t size() const { return order_.size(); }

  private:
    // The section at `position` in order, taken out of the set for a change and put back.
    template <class F>
    const section* update(section_set& sections, std::size_t position, F&& change);

    std::vector<section_set::const_iterator> order_;
    std::vector<std::int64_t> starts_;
    std::vector<std::int64_t> reach_;  // running maximum of the extent ends
};

}  // namespace footprint
