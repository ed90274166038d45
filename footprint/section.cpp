/*
 * Sorts sections stably, then drops equal neighbours, which leaves the first recorded of each
 * group.
 */
#include "footprint/section.h"

#include <algorithm>

namespace footprint {

void sort_sections(std::vector<section>& sections) {
    std::stable_sort(sections.begin(), sections.end(), in_order<section>);
    sections.erase(std::unique(sections.begin(), sections.end(), same_place<section>),
                   sections.end());
}

}  // namespace footprint
