#include "footprint-diff/comparison.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

namespace footprint_diff {

namespace {

std::string source_of(const report::symbol& s) {
    return *s.source;
}
template <class T>
std::string source_of(const T&) {
    return "";
}

// Matches elements by a key; the n-th element of a key in the old report meets the n-th of
// the same key in the new one. Without `keep_unchanged` only the rows that differ are made
// (a report of a million symbols mostly repeats the last one).
template <class Old, class New, class Key, class Size, class Detail>
std::vector<change_row> match(const std::vector<Old>& olds, const std::vector<New>& news, Key key,
                              Size size, Detail detail, bool keep_unchanged = true) {
    // The first old element of each key, and for each old element the next of its key.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::unordered_map<std::string, std::size_t> first_of_key;
    first_of_key.reserve(olds.size());
    std::vector<std::size_t> next(olds.size(), none);
    for (std::size_t i = olds.size(); i-- > 0;) {
        auto [it, fresh] = first_of_key.try_emplace(key(olds[i]), i);
        if (!fresh) {
            next[i] = it->second;
            it->second = i;
        }
    }
    std::vector<bool> matched(olds.size(), false);
    std::vector<change_row> rows;
    for (const New& n : news) {
        const std::optional<std::int64_t> new_size = size(n).value_or(0);
        std::optional<std::int64_t> old_size;
        auto found = first_of_key.find(key(n));
        if (found != first_of_key.end() && found->second != none) {
            const std::size_t i = found->second;
            found->second = next[i];
            matched[i] = true;
            old_size = size(olds[i]).value_or(0);
        }
        if (keep_unchanged || old_size != new_size) {
            rows.push_back({n.name, detail(n), source_of(n), old_size, new_size});
        }
    }
    for (std::size_t i = 0; i < olds.size(); ++i) {
        if (!matched[i]) {
            rows.push_back({olds[i].name, detail(olds[i]), source_of(olds[i]),
                            size(olds[i]).value_or(0), std::nullopt});
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const change_row& a, const change_row& b) {
        return std::llabs(a.change()) > std::llabs(b.change());
    });
    return rows;
}

struct named_block {
    std::string name;
    std::string first;     // its first section, the key that matches it across reports
    std::string sections;  // "first .. last"
    std::optional<std::int64_t> size;
};

std::vector<named_block> blocks_of(const report& r) {
    std::vector<named_block> out;
    for (const report::block& b : r.blocks) {
        out.push_back({"block " + std::to_string(b.number), "", "", b.size});
    }
    for (const report::section& s : r.sections) {
        if (s.block < 1 || static_cast<std::size_t>(s.block) > out.size()) {
            continue;
        }
        named_block& b = out[static_cast<std::size_t>(s.block - 1)];
        if (b.first.empty()) {
            b.first = s.name;
            b.sections = s.name;
        } else {
            b.sections = b.first + " .. " + s.name;
        }
    }
    return out;
}

struct used_memory {
    std::string name;
    std::int64_t used;
};

std::vector<used_memory> memories_of(const report& r) {
    std::vector<used_memory> out;
    for (const auto& m : r.memories) {
        out.push_back({m.name, m.used});
    }
    return out;
}

}  // namespace

comparison::comparison(const report& old_report, const report& new_report) {
    const auto no_detail = [](const auto&) { return std::string(); };
    memories = match(
        memories_of(old_report), memories_of(new_report),
        [](const used_memory& m) { return m.name; },
        [](const used_memory& m) { return std::optional<std::int64_t>(m.used); }, no_detail);
    sections = match(
        old_report.sections, new_report.sections, [](const report::section& s) { return s.name; },
        [](const report::section& s) { return s.size; }, no_detail);
    // Blocks shift as sections grow; they are matched by their first section.
    blocks = match(
        blocks_of(old_report), blocks_of(new_report), [](const named_block& b) { return b.first; },
        [](const named_block& b) { return b.size; },
        [](const named_block& b) { return b.sections; });
    auto all_symbols = match(
        old_report.symbols, new_report.symbols,
        [](const report::symbol& s) { return s.name + '\0' + *s.source; },
        [](const report::symbol& s) { return s.size; },
        [](const report::symbol& s) {
            return s.section != nullptr ? *s.section : std::string("(no section)");
        },
        false);
    for (change_row& row : all_symbols) {
        if (row.added()) {
            ++symbols_added;
        } else if (row.removed()) {
            ++symbols_removed;
        } else if (row.change() != 0) {
            ++symbols_changed;
        } else {
            continue;
        }
        symbols.push_back(std::move(row));
    }
}

}  // namespace footprint_diff
