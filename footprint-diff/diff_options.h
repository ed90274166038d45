#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "footprint-diff/budget.h"
#include "footprint-diff/stack_comparison.h"

namespace footprint_diff {

// The command line: footprint-diff [OPTION]... OLD NEW. Options may come before or after
// the two reports; "--" ends them. A usage error prints its message and the usage text
// on standard error and ends the program with status 1; --help (the usage text) and
// --version, wherever options are read, print on standard output and end with 0.
struct diff_options {
    std::string old_path;
    std::string new_path;
    std::string markdown_path;  // empty: no Markdown file
    std::string json_path;      // empty: no JSON file
    std::vector<budget> budgets;
    stack_growth_budget stack_growth;  // for two sets of stack figures of stackdepth
    std::size_t top = 20;              // symbols listed; 0 for all
    bool all = false;                  // unchanged rows listed too
    diff_options(int argc, const char* const* argv);
};

}  // namespace footprint_diff
