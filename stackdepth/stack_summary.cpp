/*
 * Turns the depths of the call graph into the figures and the verdict that the writers print. The
 * constructor does all the work in one pass, and its order matters: the budget first, then the
 * list of entry points, their figures, the interrupt stack, the checks, the verdict and last the
 * lists of leftovers. Later steps refer to functions by their index in the image and to entry
 * points by their index in entries. An unbounded depth is carried along as a flag with its reason,
 * and it fails a check whatever the budget is.
 */
#include "stackdepth/stack_summary.h"
#include "stackdepth/hex_address.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "common/fatal.h"

namespace stackdepth {

namespace {}  // namespace

stack_summary::stack_summary(const elf_image& image, const std::vector<function_facts>& facts,
                             const call_graph& graph, const resolved_annotations& notes,
                             const command_line& options)
    : image_path(image.path()) {
    const std::vector<function_symbol>& functions = image.functions();
    // The section wins when both budget options are set. With neither, budget stays empty, no
    // check is made and passed keeps its initial true.
    if (options.max_stack_from_section) {
        if (!image.stack_size()) {
            tools::fatal("Error : " + image.path() + " has no .stack section (--max-stack=stack)");
        }
        budget = *image.stack_size();
        budget_source = ".stack";
    } else if (options.max_stack) {
        budget = *options.max_stack;
        budget_source = "--max-stack";
    }

    // The entry points, each once, in the order: ELF entry, --entry, annotations.
    std::vector<entry_point> points;
    // Maps a function index to its index in points, with -1 for a function not yet added.
    std::vector<std::int32_t> point_of(functions.size(), -1);
    const auto add = [&](std::int32_t f, const std::string& origin, unsigned level) {
        if (point_of[f] < 0) {
            point_of[f] = static_cast<std::int32_t>(points.size());
            points.push_back({f, origin, level});
        } else if (level > 0) {
            // A function already listed keeps its place and its first origin and takes only the
            // level. One named by --entry and then annotated as an interrupt of level 3 is thus
            // one entry, counted as an interrupt and not as a task.
            points[point_of[f]].level = level;
        }
    };
    const std::uint32_t entry = image.entry();
    // The search needs functions sorted by address. It finds the first function that starts after
    // the entry, so the one before it is the only candidate. With a function at 0x100 of size
    // 0x20, an entry of 0x11c lies inside (0x1c < 0x20) and 0x120 does not. Testing against
    // begin() first keeps holder - 1 inside the vector.
    auto holder =
        std::upper_bound(functions.begin(), functions.end(), entry,
                         [](std::uint32_t a, const function_symbol& f) { return a < f.address; });
    if (holder != functions.begin() && entry - (holder - 1)->address < (holder - 1)->size) {
        add(static_cast<std::int32_t>(holder - functions.begin() - 1), "ELF entry", 0);
    } else {
        entry_note = "the ELF entry " + hex_address(entry) + " is in no function";
    }
    // One pattern may add several functions, but one that matches none ends the run, so a misspelt
    // name can't silently drop a check.
    for (const std::string& pattern : options.entry_patterns) {
        bool found = false;
        for (std::size_t f = 0; f < functions.size(); ++f) {
            if (glob_matches(pattern, functions[f])) {
                add(static_cast<std::int32_t>(f), "--entry " + pattern, 0);
                found = true;
            }
        }
        if (!found) {
            tools::fatal("Error : --entry " + pattern + ": no function of " + image.path() +
                         " matches");
        }
    }
    for (const std::int32_t f : notes.entries) {
        add(f, "annotation", 0);
    }
    for (const auto& [f, level] : notes.interrupts) {
        add(f, "interrupt", level);
    }

    // Entries gets one figure per point in the same order, which is the order of the checks too.
    for (const entry_point& p : points) {
        entry_figure e;
        e.entry = p;
        const depth_result& d = graph.depth(p.function);
        e.bounded = d.bounded;
        e.bytes = d.bytes;
        e.why = graph.why(p.function);
        e.path = graph.path(p.function);
        entries.push_back(std::move(e));
    }

    // Interrupts on the deepest task: per level the deepest handler.
    std::map<unsigned, std::int32_t> levels;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const entry_figure& e = entries[i];
        // Level 0 marks a task. An unbounded task counts as deeper than a bounded one, and once
        // one is held nothing replaces it. On equal depths the earlier entry stays.
        if (e.entry.level == 0) {
            const bool deeper =
                stacked_task < 0 || (entries[stacked_task].bounded &&
                                     (!e.bounded || e.bytes > entries[stacked_task].bytes));
            if (deeper) {
                stacked_task = static_cast<std::int32_t>(i);
            }
            continue;
        }
        // The first handler of a level is inserted as it is, and later ones replace it by the same
        // rule as for tasks.
        auto [it, fresh] = levels.emplace(e.entry.level, static_cast<std::int32_t>(i));
        const entry_figure& held = entries[it->second];
        if (!fresh && held.bounded && (!e.bounded || e.bytes > held.bytes)) {
            it->second = static_cast<std::int32_t>(i);
        }
    }
    stacked = !levels.empty();
    if (stacked) {
        stacked_bounded = true;
        // One handler per level is added to the task: a task of 200 bytes, handlers of 80 and 120
        // at level 1 and one of 64 at level 2 give 200 + 120 + 64 = 384.
        std::vector<std::int32_t> parts;
        if (stacked_task >= 0) {
            parts.push_back(stacked_task);
        }
        // The map iterates in ascending order of level, which gives stacked_levels its
        // lowest-first order.
        for (const auto& [level, index] : levels) {
            stacked_levels.push_back(index);
            parts.push_back(index);
        }
        for (const std::int32_t index : parts) {
            const entry_figure& e = entries[index];
            if (!e.bounded) {
                // Only the first unbounded part supplies the reason, so the flag must be tested
                // before it is cleared below.
                if (stacked_bounded) {
                    stacked_why = functions[e.entry.function].name + ": " + e.why;
                }
                stacked_bounded = false;
            }
            stacked_bytes += e.bytes;
        }
        // A sum with an unbounded part in it is no depth, so it is dropped.
        if (!stacked_bounded) {
            stacked_bytes = 0;
        }
    }

    if (budget) {
        const std::string of = " of " + std::to_string(*budget) + " bytes";
        const auto check = [&](bool bounded, std::uint64_t bytes, const std::string& name,
                               const std::string& why) {
            budget_check c;
            // Using the whole budget still passes: 1024 of 1024 bytes is within it.
            c.passed = bounded && bytes <= *budget;
            c.text = std::string(c.passed ? "within budget: " : "BUDGET EXCEEDED: ") + name +
                     (bounded ? " " + std::to_string(bytes) + of + " (" + percent(bytes) + ")"
                              : " unbounded: " + why);
            checks.push_back(c);
            passed = passed && c.passed;
        };
        for (const entry_figure& e : entries) {
            check(e.bounded, e.bytes, functions[e.entry.function].name, e.why);
        }
        if (stacked) {
            check(stacked_bounded, stacked_bytes, "interrupts stacked on the deepest task",
                  stacked_why);
        }
    }

    // The deepest figure: the stacked one, else the deepest bounded entry point.
    std::string deepest;
    std::uint64_t deepest_bytes = 0;
    std::size_t unbounded = 0;
    for (const entry_figure& e : entries) {
        unbounded += e.bounded ? 0 : 1;
        if (e.bounded && (deepest.empty() || e.bytes > deepest_bytes)) {
            deepest = functions[e.entry.function].name;
            deepest_bytes = e.bytes;
        }
    }
    // A bounded stacked total takes the place of the deepest single entry.
    if (stacked && stacked_bounded) {
        deepest = "interrupts on the deepest task";
        deepest_bytes = stacked_bytes;
    }
    if (budget) {
        const std::string the_budget =
            "the budget of " + std::to_string(*budget) + " bytes (" + budget_source + ")";
        std::size_t failed = 0;
        for (const budget_check& c : checks) {
            failed += c.passed ? 0 : 1;
        }
        verdict =
            passed
                ? "within " + the_budget + "; deepest: " + deepest + ", " +
                      std::to_string(deepest_bytes) + " bytes (" + percent(deepest_bytes) + ")"
                : the_budget + " exceeded: " + std::to_string(failed) + " of " +
                      std::to_string(checks.size()) + (checks.size() == 1 ? " check" : " checks");
    } else {
        verdict = "no budget given";
        if (!deepest.empty()) {
            verdict += "; deepest: " + deepest + ", " + std::to_string(deepest_bytes) + " bytes";
        }
        if (unbounded > 0) {
            verdict += "; " + std::to_string(unbounded) +
                       (unbounded == 1 ? " entry point unbounded" : " entry points unbounded");
        }
    }

    std::vector<std::uint8_t> is_entry(functions.size(), 0);
    for (const entry_point& p : points) {
        is_entry[p.function] = 1;
    }
    // An entry point needs no caller, so it is not listed as unreached even when nothing calls it.
    for (std::size_t f = 0; f < functions.size(); ++f) {
        const std::int32_t i = static_cast<std::int32_t>(f);
        if (!graph.called(i) && is_entry[f] == 0) {
            unreached.push_back(i);
        }
        if (facts[f].status != walk_status::analysed) {
            not_analysed.push_back(i);
        }
        for (std::size_t s = 0; s < facts[f].sites.size(); ++s) {
            if (graph.targets(i, s).empty()) {
                unknown_sites.emplace_back(i, s);
            }
        }
    }
}

std::string stack_summary::percent(std::uint64_t bytes) const {
    // Also keeps the division below from a divisor of 0. With a budget of 2048, 256 bytes give
    // "12.5%".
    if (!budget || *budget == 0) {
        return "-";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f%%",
                  static_cast<double>(bytes) * 100.0 / static_cast<double>(*budget));
    return text;
}

// The level goes before the origin, since an interrupt first added by another route still carries
// that route's origin.
std::string stack_summary::entry_label(const entry_figure& e) const {
    return e.entry.level > 0 ? "interrupt, level " + std::to_string(e.entry.level) : e.entry.origin;
}

}  // namespace stackdepth
