#pragma once

#include <ostream>
#include <vector>

#include "stackdepth/call_graph.h"
#include "stackdepth/elf_image.h"
#include "stackdepth/stack_summary.h"

namespace stackdepth {

// The figures for machines: JSON of the layout doc/stackdepth.schema.json (schema version
// 1), one element per line so that large images stream: the budget and its verdict, the entry
// points with their paths, the stacked interrupts and every function with its frame, depth
// and call sites.
class json_report {
  public:
    static constexpr int schema_version = 1;

    json_report(const stack_summary& summary, const std::vector<function_symbol>& functions,
                const std::vector<function_facts>& facts, const call_graph& graph);

    void write(std::ostream& out) const;

  private:
    const stack_summary& summary_;
    const std::vector<function_symbol>& functions_;
    const std::vector<function_facts>& facts_;
    const call_graph& graph_;
};

}  // namespace stackdepth
