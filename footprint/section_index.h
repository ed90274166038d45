#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "footprint/section.h"

namespace footprint {

// Answers "which is the first section, in order, whose range contains this area" with two
// binary searches instead of a walk over the sections.
//
// The sections with a start at or below the area's start are a prefix of the sorted
// sections; among them the first whose extent end reaches far enough is the first place
// where the running maximum of the extent ends does.
class section_index {
  public:
    // `sections` in order.
    explicit section_index(std::span<const section> sections);

    // Position of the first section that contains the range from `start` to `end` (as
    // memory_area::contains tests it), or size() when none does.
    std::size_t find_position(std::uint32_t start, std::uint32_t end) const {
        const std::int64_t needed = std::max(start, end);
        // Sections [0, started) begin at or before the area.
        const auto started = static_cast<std::size_t>(
            std::upper_bound(starts_.begin(), starts_.end(), std::int64_t{start}) -
            starts_.begin());
        const auto reaching = static_cast<std::size_t>(
            std::lower_bound(reach_.begin(), reach_.begin() + static_cast<std::ptrdiff_t>(started),
                             needed) -
            reach_.begin());
        return reaching < started ? reaching : size();
    }
    template <class A>
    std::size_t find_position(const A& area) const {
        return find_position(area.get_start_physical_address(), area.get_end_physical_address());
    }

    std::size_t size() const { return starts_.size(); }

  private:
    std::vector<std::int64_t> starts_;
    std::vector<std::int64_t> reach_;  // running maximum of the extent ends
};

}  // namespace footprint
