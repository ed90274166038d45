#pragma once

#include <algorithm>
#include <cstdint>

namespace footprint {

// The part of a memory that the application's placed symbols occupy: the lowest start and
// the highest end seen (physical addresses). Until a symbol widens it, it runs from
// 0xFFFFFFFF down to 0.
struct application_range {
    std::uint32_t lowest_start = 0xFFFFFFFFu;
    std::uint32_t highest_end = 0;

    void widen(std::uint32_t start, std::uint32_t end) {
        lowest_start = std::min(lowest_start, start);
        highest_end = std::max(highest_end, end);
    }
};

}  // namespace footprint
