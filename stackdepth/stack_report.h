#pragma once

#include <ostream>
#include <vector>

#include "stackdepth/call_graph.h"
#include "stackdepth/elf_image.h"
#include "stackdepth/stack_summary.h"

namespace stackdepth {

// The report for people: the verdict first, the budget checks, the table of the entry
// points (depth, share of the budget, deepest path), the stacked interrupts, the indirect
// calls without targets, the functions not analysed and those never called. As text for a
// terminal, or as Markdown for a pull request.
class stack_report {
  public:
    stack_report(const stack_summary& summary, const std::vector<function_symbol>& functions,
                 const std::vector<function_facts>& facts);

    void write(std::ostream& out, bool markdown) const;

    // A path as one line: "main 56 > leaf 0 @0x9d000040".
    std::string path_text(const std::vector<path_step>& path) const;

  private:
    const stack_summary& summary_;
    const std::vector<function_symbol>& functions_;
    const std::vector<function_facts>& facts_;
};

}  // namespace stackdepth
