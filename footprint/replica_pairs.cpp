/*
 * Walks the analysed sections once, files each replica section under the rest of its name, then
 * compares the two sides of each pair. The comparison waits for the end of the walk because either
 * replica may come first. A side holds the address of its section, so the sections must outlive
 * the pairs.
 */
#include "footprint/replica_pairs.h"

#include <string_view>

#include "footprint/symbol_breakdown.h"

namespace footprint {

namespace {

// 1 or 2 for a section of a replica, with the rest of its name; 0 otherwise.
int replica_of(const section& s, std::string_view& rest) {
    const std::string_view name = s.get_name();
    // The length is tested before name[3] and name[2] are read. ".R1_CHK_VAR" gives 1 and
    // "CHK_VAR"; ".R_VAR" has 'V' at index 3 and gives 0.
    if (!s.follows_convention() || name.size() < 4 || name.substr(0, 2) != ".R" || name[3] != '_' ||
        (name[2] != '1' && name[2] != '2')) {
        return 0;
    }
    rest = name.substr(4);
    return name[2] - '0';
}

}  // namespace

replica_pairs::replica_pairs(const analysis_result& analysis) {
    for (const block<section>& b : analysis.section_memory.get_blocks()) {
        for (const section& s : b.get_memory_elements()) {
            std::string_view rest;
            const int replica = replica_of(s, rest);
            if (replica == 0) {
                continue;
            }
            side one{&s, s.is_size_set() ? s.get_size() : 0, s.get_used_size(), 0};
            for_each_covering(s, [&](const symbol&, std::uint64_t, bool distinct) {
                one.symbol_count += distinct;
            });
            pair* found = nullptr;
            for (pair& p : pairs_) {
                // A pair is taken only while this replica's side is free, so a second ".R1_VAR"
                // opens a new pair instead of overwriting the first.
                if (p.name == rest && !(replica == 1 ? p.replica_1 : p.replica_2)) {
                    found = &p;
                    break;
                }
            }
            if (found == nullptr) {
                pairs_.push_back({std::string(rest), std::nullopt, std::nullopt, {}});
                found = &pairs_.back();
            }
            (replica == 1 ? found->replica_1 : found->replica_2) = one;
        }
    }
    for (pair& p : pairs_) {
        // An absent side ends the comparison here, since the tests below dereference both.
        if (!p.replica_1 || !p.replica_2) {
            p.differences.push_back("missing");
            continue;
        }
        if (p.replica_1->size != p.replica_2->size) {
            p.differences.push_back("size");
        }
        if (p.replica_1->used != p.replica_2->used) {
            p.differences.push_back("used");
        }
        if (p.replica_1->symbol_count != p.replica_2->symbol_count) {
            p.differences.push_back("symbol_count");
        }
    }
}

}  // namespace footprint
