#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "footprint-diff/report.h"

namespace footprint_diff {

// The row of a memory's bytes that no symbol covers, among the components and source files.
inline constexpr const char* not_covered_row = "(not covered by a symbol)";

// One compared element: its sizes in the old and the new report (none where it is absent
// there) and the change, new - old.
struct change_row {
    std::string name;
    // The section of a symbol, the sections of a block, the memory of a component's or
    // source file's bytes (FLASH, RAM or other).
    std::string detail;
    std::string sources;  // where a symbol comes from: "mapping", "ELF" or "mapping+ELF"
    std::optional<std::int64_t> old_size;
    std::optional<std::int64_t> new_size;
    std::string note;  // "merged from 2 blocks", "sizes differ: mapping 4, ELF 8", ...

    std::int64_t change() const { return new_size.value_or(0) - old_size.value_or(0); }
    bool added() const { return !old_size && new_size; }
    bool removed() const { return old_size && !new_size; }
    bool changed() const { return added() || removed() || change() != 0; }
};

struct memory_row {
    std::string name;
    std::int64_t old_used = 0;
    std::int64_t new_used = 0;
    std::int64_t new_length = 0;
    std::int64_t change() const { return new_used - old_used; }
    std::int64_t headroom() const { return new_length - new_used; }
};

// A replica-1 section of the naming convention with its replica-2 twin, in the new report.
struct replica_pair {
    std::string name;  // the part after .R1_ / .R2_, such as CHK_VAR
    std::optional<report::section> replica_1;
    std::optional<report::section> replica_2;
    std::string difference;  // empty when the two agree, else what differs
};

// The comparison of two reports. Each list of rows is sorted by the size of the change,
// largest first (equal changes in the order of the new report, then the removed ones in
// the order of the old); the lists hold unchanged rows too, except the symbols.
struct comparison {
    std::vector<memory_row> memories;
    std::vector<change_row> sections;  // free-space sections left out
    std::size_t free_space_sections = 0;
    std::vector<change_row> blocks;   // matched by their address ranges
    std::vector<change_row> symbols;  // only those that differ
    std::size_t symbols_added = 0;
    std::size_t symbols_removed = 0;
    std::size_t symbols_changed = 0;
    std::size_t symbols_unchanged = 0;
    // Of the changed and unchanged: local statics the compiler numbered anew (name.N), matched
    // by base name and section.
    std::size_t symbols_renumbered = 0;
    std::vector<change_row> components;
    std::optional<std::vector<change_row>> source_files;  // none unless both reports have them
    std::string source_files_note;                        // why there are none
    std::vector<replica_pair> replicas;

    comparison(const report& old_report, const report& new_report);

    // Nothing differs: memories, sections, blocks and symbols alike.
    bool no_change() const;
};

}  // namespace footprint_diff
