#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "footprint-diff/budget.h"
#include "footprint-diff/comparison.h"

namespace footprint_diff {

struct comparison_page {
    std::string old_path;
    std::string new_path;
    const comparison* compared;
    const std::vector<budget_result>* budgets;
    std::size_t top;  // symbols listed; 0 for all
};

// The comparison as text for a terminal, or as Markdown: the same tables either way.
void write_comparison(std::ostream& out, const comparison_page& page, bool markdown);

}  // namespace footprint_diff
