/*
 * Splits the bytes of the sections among groups of symbols without counting a byte twice. The
 * constructor walks the sections, and for_each_covering hands it each symbol with the bytes no
 * earlier one covered, which go to the symbol's group. Bytes of a section beyond its used size
 * gather in a separate row. The groups are sorted only after the walk, since the key index refers
 * to them by position.
 */
#include "footprint/symbol_breakdown.h"

#include <algorithm>
#include <unordered_map>

namespace footprint {

void for_each_covering(
    const section& sec,
    const std::function<void(const symbol&, std::uint64_t bytes, bool distinct)>& fn) {
    std::vector<std::string_view> names_here;  // names already seen at `here`
    std::int64_t here = -1;
    for (const block<symbol>& b : sec.get_symbols_memory().get_blocks()) {
        // The next byte of the block that no earlier symbol covers.
        std::int64_t next = b.get_start_physical_address();
        for (const symbol& s : b.get_memory_elements()) {
            const std::int64_t start = s.get_start_physical_address();
            const std::int64_t end = s.get_extent_end() + 1;  // one past the last byte
            // With symbols at 0x100-0x10F and 0x108-0x11F, the first gets 16 bytes and the second
            // counts from 0x110 and gets 16; one lying wholly inside covered bytes gets 0.
            const std::int64_t from = std::max(start, next);
            const std::uint64_t bytes = end > from ? static_cast<std::uint64_t>(end - from) : 0;
            next = std::max(next, end);
            // Report order puts symbols of one start address together, so only their names need
            // comparing.
            if (start != here) {
                here = start;
                names_here.clear();
            }
            const std::string_view name = s.get_name();
            const bool distinct =
                std::find(names_here.begin(), names_here.end(), name) == names_here.end();
            if (distinct) {
                names_here.push_back(name);
            }
            fn(s, bytes, distinct);
        }
    }
}

symbol_breakdown::symbol_breakdown(const config& cfg, const analysis_result& analysis,
                                   const std::function<std::string_view(const symbol&)>& key) {
    std::unordered_map<std::string_view, std::size_t> index;
    const auto size_of = [](const member& m) {
        return m.element->is_size_set() ? m.element->get_size() : 0u;
    };
    group uncovered;
    uncovered.name = not_covered_name;
    uncovered.not_covered = true;
    for (const block<section>& b : analysis.section_memory.get_blocks()) {
        for (const section& sec : b.get_memory_elements()) {
            // Free space counts nowhere in the usage, nor do the symbols in it here.
            if (sec.is_empty_area()) {
                continue;
            }
            const std::string_view memory = memory_of(sec, cfg, analysis);
            const std::uint64_t size = sec.is_size_set() ? sec.get_size() : 0;
            // The test keeps the unsigned subtraction from wrapping; a section of 0x100 bytes with
            // 0xC0 used adds 0x40.
            if (size > sec.get_used_size()) {
                (memory == "FLASH" ? uncovered.flash_bytes
                 : memory == "RAM" ? uncovered.ram_bytes
                                   : uncovered.other_bytes) += size - sec.get_used_size();
            }
            for_each_covering(sec, [&](const symbol& s, std::uint64_t bytes, bool distinct) {
                auto [at, added] = index.try_emplace(key(s), groups_.size());
                if (added) {
                    groups_.emplace_back();
                    groups_.back().name = at->first;
                }
                group& g = groups_[at->second];
                (memory == "FLASH" ? g.flash_bytes
                 : memory == "RAM" ? g.ram_bytes
                                   : g.other_bytes) += bytes;
                total_ += bytes;
                // A repeated entry has already added its bytes, which are not 0 when it reaches
                // further than the first; it is left out of the symbol count and the largest list.
                if (!distinct) {
                    return;
                }
                ++g.symbol_count;
                const member m{&s, &sec};
                // A full list turns away a symbol that only ties with its smallest, so the earlier
                // one stays.
                if (g.largest.size() == largest_kept && size_of(m) <= size_of(g.largest.back())) {
                    return;
                }
                // Kept largest first; at equal sizes the earlier in report order first.
                auto place = std::upper_bound(
                    g.largest.begin(), g.largest.end(), m,
                    [&](const member& a, const member& c) { return size_of(a) > size_of(c); });
                if (static_cast<std::size_t>(place - g.largest.begin()) < largest_kept) {
                    // With sizes 40, 30, 20, 10 and 8 kept, a new 20 goes in at index 3, before
                    // the 10; the list is then six long and the 8 drops off.
                    g.largest.insert(place, m);
                    if (g.largest.size() > largest_kept) {
                        g.largest.pop_back();
                    }
                }
            });
        }
    }
    std::sort(groups_.begin(), groups_.end(), [](const group& a, const group& b) {
        if (a.bytes() != b.bytes()) {
            return a.bytes() > b.bytes();
        }
        return a.name < b.name;
    });
    // Added after the sort so that it stays last whatever its size, even with 0 bytes.
    groups_.push_back(std::move(uncovered));
}

}  // namespace footprint
