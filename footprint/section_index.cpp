/*
 * Fills both search arrays in one pass over the ordered sections.
 */
#include "footprint/section_index.h"

namespace footprint {

section_index::section_index(std::span<const section> sections) {
    starts_.reserve(sections.size());
    reach_.reserve(sections.size());
    std::int64_t reach = INT64_MIN;
    for (const section& s : sections) {
        starts_.push_back(s.get_start_physical_address());
        // Never falls, as the binary search needs: ends 10, 50, 30 give 10, 50, 50.
        reach = std::max(reach, s.get_extent_end());
        reach_.push_back(reach);
    }
}

}  // namespace footprint
