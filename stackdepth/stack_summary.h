#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stackdepth/annotations.h"
#include "stackdepth/call_graph.h"
#include "stackdepth/command_line.h"
#include "stackdepth/elf_image.h"

namespace stackdepth {

struct entry_point {
    std::int32_t function = -1;
    std::string origin;  // "ELF entry", "--entry PATTERN", "annotation", "interrupt"
    unsigned level = 0;  // an interrupt's level, 0 for a task
};

struct entry_figure {
    entry_point entry;
    bool bounded = false;
    std::uint64_t bytes = 0;
    std::string why;  // when unbounded
    std::vector<path_step> path;
};

// One budget check: an entry point, or the deepest task with the interrupts on it.
struct budget_check {
    bool passed = false;
    std::string text;
};

// The figures of a run and the budget's verdict, ready for the writers.
class stack_summary {
  public:
    stack_summary(const elf_image& image, const std::vector<function_facts>& facts,
                  const call_graph& graph, const resolved_annotations& notes,
                  const command_line& options);

    std::string image_path;
    std::optional<std::uint64_t> budget;
    std::string budget_source;  // ".stack" or "--max-stack"
    std::vector<entry_figure> entries;
    std::string entry_note;  // when the ELF entry lies in no function

    // The deepest task with the deepest interrupt of each level on top of it.
    bool stacked = false;
    bool stacked_bounded = false;
    std::uint64_t stacked_bytes = 0;
    std::int32_t stacked_task = -1;            // an index into entries, -1 when there is none
    std::vector<std::int32_t> stacked_levels;  // an index into entries per level, lowest first
    std::string stacked_why;

    std::vector<budget_check> checks;
    std::string verdict;
    bool passed = true;  // every check passed (or there is no budget)

    std::vector<std::int32_t> unreached;     // never called and no entry point
    std::vector<std::int32_t> not_analysed;  // other instruction sets, no code, invalid words
    // Indirect calls and stray jumps without targets: (function, site index).
    std::vector<std::pair<std::int32_t, std::size_t>> unknown_sites;

    // "12.5%" of the budget, or "-" without a budget or with one of 0 bytes.
    std::string percent(std::uint64_t bytes) const;
    std::string entry_label(const entry_figure& e) const;
};

}  // namespace stackdepth
