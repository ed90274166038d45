#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "stackdepth/annotations.h"
#include "stackdepth/elf_image.h"
#include "stackdepth/frame_walk.h"

namespace stackdepth {

enum class unbounded_reason : std::uint8_t {
    none,
    recursion,      // a cycle of calls without a bound
    unknown_call,   // an indirect call or jump whose targets nobody gave
    stray_jump,     // a call or jump to an address that is no function's start
    dynamic_frame,  // a frame sized at run time without a bound
    not_analysed,   // another instruction set, no code or an invalid instruction
};

// The worst case of the stack from a function's start: its depth, or why it has none.
struct depth_result {
    bool bounded = false;
    std::uint64_t bytes = 0;
    // The deepest continuation: a call site of the function (index into its sites) and the
    // function it reaches there; -1 when the deepest point is the function's own frame.
    std::int32_t site = -1;
    std::int32_t callee = -1;
    // In a cycle with a recursion bound: the bytes of the repeated calls, the count, and
    // the member whose way out of the cycle is the deepest.
    std::uint64_t recursion_bytes = 0;
    std::uint64_t recursion_count = 0;
    std::int32_t exit_member = -1;
    std::int32_t scc = -1;  // the function's cycle, -1 when it is in none
    unbounded_reason why = unbounded_reason::none;
    std::int32_t why_function = -1;  // where the reason is
    std::uint32_t why_address = 0;   // the call site, the stray target or the invalid word
};

// One function of a deepest path: the bytes it holds (at the call site where the path goes
// on, or its whole frame at the end), and the call site of the caller that reached it.
struct path_step {
    std::int32_t function = -1;
    std::uint64_t frame = 0;
    bool has_call_site = false;
    std::uint32_t call_site = 0;
    site_kind via = site_kind::call;
    bool recursion = false;  // the repeated calls of a bounded cycle
};

// The call graph of the image (its sites, the annotations' targets of indirect calls) and
// the worst-case depth of every function, computed once, callees before callers.
class call_graph {
  public:
    call_graph(const std::vector<function_symbol>& functions,
               const std::vector<function_facts>& facts, const resolved_annotations& notes);

    const depth_result& depth(std::int32_t f) const { return results_[f]; }
    std::vector<path_step> path(std::int32_t f) const;
    // Why the depth of `f` is unbounded, in words; empty when it is bounded.
    std::string why(std::int32_t f) const;
    // The cycle of a recursion, first function repeated at the end.
    std::vector<std::int32_t> cycle(std::int32_t scc) const;
    // The functions a call site reaches (empty: unknown).
    std::span<const std::int32_t> targets(std::int32_t f, std::size_t site) const;
    bool called(std::int32_t f) const { return called_[f] != 0; }
    // The effective frame of f and the bytes at one of its sites (annotated bounds applied).
    std::uint64_t site_bytes(std::int32_t f, std::size_t site) const;
    std::uint64_t frame_bytes(std::int32_t f) const;

  private:
    void compute_trivial(std::int32_t f);
    void compute_cycle(const std::vector<std::int32_t>& members, std::int32_t scc);
    bool site_bounded(std::int32_t f, std::size_t site) const;
    bool frame_bounded(std::int32_t f) const;

    const std::vector<function_symbol>& functions_;
    const std::vector<function_facts>& facts_;
    const resolved_annotations& notes_;
    // Per function, per site: the site's callee, or the annotations' list of targets.
    std::vector<std::vector<std::span<const std::int32_t>>> targets_;
    std::vector<std::int32_t> scc_of_;  // -1: in no cycle
    std::vector<depth_result> results_;
    std::vector<std::vector<std::int32_t>> cycles_;
    std::vector<std::uint8_t> called_;
    // Per function: its way out of its cycle (site, callee, bytes).
    std::vector<std::int32_t> exit_site_;
    std::vector<std::int32_t> exit_callee_;
    std::vector<std::uint64_t> exit_bytes_;
};

}  // namespace stackdepth
