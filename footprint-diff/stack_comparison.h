#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "footprint-diff/stack_figures.h"

namespace footprint_diff {

// --max-stack-growth LIMIT: at most LIMIT bytes more stack in NEW than in OLD, or a
// percentage of OLD's deepest figure.
struct stack_growth_budget {
    std::string text;  // the limit as given; empty: no budget
    bool percent = false;
    std::uint64_t bytes = 0;
    std::uint64_t hundredths = 0;  // of a percent

    // Reads LIMIT: a byte count (decimal, or hexadecimal after 0x) or a percentage with at
    // most two decimals and a "%". Returns an empty string when it is valid, else what is
    // wrong.
    static std::string parse(const std::string& word, stack_growth_budget& out);
};

// Two sets of stack figures of stackdepth compared: the deepest figure of each (the stack
// the image needs) and the depth of every entry point, by its function's name.
class stack_comparison {
  public:
    stack_comparison(const stack_figures& old_figures, const stack_figures& new_figures,
                     const stack_growth_budget& growth, bool all);

    // Within the budget, or no budget given.
    bool passed() const { return passed_; }
    // The title and the verdict, the budget's line, the deepest figures and the entry points
    // whose depth changed (all of them with --all); for a terminal or as Markdown.
    void write(std::ostream& out, bool markdown) const;

  private:
    struct row {
        std::string name;
        const stack_figures::entry* old_entry = nullptr;
        const stack_figures::entry* new_entry = nullptr;
        bool changed() const;
    };
    const stack_figures& old_;
    const stack_figures& new_;
    bool all_;
    std::vector<row> rows_;
    bool budget_given_ = false;
    bool passed_ = true;
    std::string budget_line_;
};

}  // namespace footprint_diff
