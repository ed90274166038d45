#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "footprint/analysis_result.h"
#include "footprint/config.h"
#include "footprint/section.h"

namespace footprint {

// The memory an area (a section, a block) lies within: "FLASH", "RAM" or "BOOTLOADER" (the
// BOOTLOADER_AREA), in this order of preference; empty when it lies in none.
template <class A>
std::string_view memory_of(const A& area, const config& cfg, const analysis_result& analysis) {
    if (analysis.flash.contains(area)) {
        return "FLASH";
    }
    if (analysis.ram.contains(area)) {
        return "RAM";
    }
    if (cfg.bootloader_area_length != 0) {
        memory_area boot("BOOTLOADER", cfg.bootloader_area_origin);
        boot.set_size(cfg.bootloader_area_length);
        if (boot.contains(area)) {
            return "BOOTLOADER";
        }
    }
    return {};
}

// Walks the symbols of a section in report order and tells, for each, the bytes of the
// section's used size that it is the first to cover (so that these add up to the used
// size) and whether it is a symbol of its own: the output mapping and the ELF list most
// symbols twice, with the same name at the same address, and the second entry is not.
void for_each_covering(
    const section& sec,
    const std::function<void(const symbol&, std::uint64_t bytes, bool distinct)>& fn);

// Where the bytes of the sections go, grouped by a key of each symbol (its component, its
// source file): per group the bytes its symbols cover in flash, in RAM and elsewhere, the
// symbols it holds and its largest ones; last, the row of the bytes of the sections that no
// symbol covers. In flash, in RAM and elsewhere, the rows add up to the bytes the usage
// counts there: the sizes of the sections, free-space sections left out (their symbols
// too); unplaced symbols take no part.
class symbol_breakdown {
  public:
    struct member {
        const symbol* element;
        const section* owner;
    };
    struct group {
        std::string name;
        std::uint64_t flash_bytes = 0;
        std::uint64_t ram_bytes = 0;
        std::uint64_t other_bytes = 0;
        std::int64_t symbol_count = 0;  // distinct symbols
        std::vector<member> largest;    // the largest distinct symbols, largest first
        bool not_covered = false;       // the row of the bytes no symbol covers
        std::uint64_t bytes() const { return flash_bytes + ram_bytes + other_bytes; }
    };

    static constexpr std::size_t largest_kept = 5;
    static constexpr const char* not_covered_name = "(not covered by a symbol)";

    // `key` names the group of a symbol; the text it views must outlive the breakdown (a
    // part of the symbol's name, a file name held elsewhere).
    symbol_breakdown(const config& cfg, const analysis_result& analysis,
                     const std::function<std::string_view(const symbol&)>& key);

    // By bytes, the largest first, then by name; the row of uncovered bytes last.
    const std::vector<group>& groups() const { return groups_; }
    // The bytes of all groups of symbols together (the uncovered bytes left out).
    std::uint64_t total_bytes() const { return total_; }

  private:
    std::vector<group> groups_;
    std::uint64_t total_ = 0;
};

}  // namespace footprint
