#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "footprint-diff/report.h"

namespace footprint_diff {

// One compared element: its sizes in the old and the new report (none where it is absent
// there) and the change, new - old.
struct change_row {
    std::string name;
    std::string detail;  // the section of a symbol, or the sections of a block
    std::string source;  // where a symbol comes from, as the report says
    std::optional<std::int64_t> old_size;
    std::optional<std::int64_t> new_size;

    std::int64_t change() const { return new_size.value_or(0) - old_size.value_or(0); }
    bool added() const { return !old_size && new_size; }
    bool removed() const { return old_size && !new_size; }
};

// The comparison of two reports: memories by their use, sections and blocks by size, each
// list sorted by the size of the change, largest first (equal changes in the order of the
// new report, then the removed ones in the order of the old); the symbols that were
// added, removed or changed in size, the same way.
struct comparison {
    std::vector<change_row> memories;
    std::vector<change_row> sections;
    std::vector<change_row> blocks;
    std::vector<change_row> symbols;  // only those that differ
    std::size_t symbols_added = 0;
    std::size_t symbols_removed = 0;
    std::size_t symbols_changed = 0;

    comparison(const report& old_report, const report& new_report);
};

}  // namespace footprint_diff
