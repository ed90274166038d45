#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "footprint-diff/budget.h"
#include "footprint-diff/comparison.h"

namespace footprint_diff {

struct comparison_page {
    std::string old_path;  // as given on the command line
    std::string new_path;
    const comparison* compared;
    const std::vector<budget_result>* budgets;
    std::size_t top;  // symbols listed; 0 for all
    bool all;         // unchanged rows listed too
};

// The comparison as text for a terminal, or as Markdown for a pull request (numbers with
// thousands separators, the reports by their base names): the verdict first, then the
// memories, then what changed.
void write_comparison(std::ostream& out, const comparison_page& page, bool markdown);

// The comparison for machines: JSON of the layout doc/footprint-diff.schema.json.
void write_comparison_json(std::ostream& out, const comparison_page& page);

}  // namespace footprint_diff
