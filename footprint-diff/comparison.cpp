#include "footprint-diff/comparison.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace footprint_diff {

namespace {

void largest_change_first(std::vector<change_row>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const change_row& a, const change_row& b) {
        return std::llabs(a.change()) > std::llabs(b.change());
    });
}

// Matches elements by a key; the n-th element of a key in the old report meets the n-th of
// the same key in the new one.
template <class Old, class New, class Key, class Size, class Detail>
std::vector<change_row> match(const std::vector<Old>& olds, const std::vector<New>& news, Key key,
                              Size size, Detail detail) {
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
        rows.push_back({n.name, detail(n), "", old_size, new_size});
    }
    for (std::size_t i = 0; i < olds.size(); ++i) {
        if (!matched[i]) {
            rows.push_back(
                {olds[i].name, detail(olds[i]), "", size(olds[i]).value_or(0), std::nullopt});
        }
    }
    largest_change_first(rows);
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

// The key of a symbol is its name and its source.
std::uint64_t key_hash(const report& r, const report::symbol& s,
                       const std::vector<std::uint64_t>& source_hashes) {
    const std::uint64_t h = std::hash<std::string_view>{}(r.name_of(s));
    return h ^ (source_hashes[s.source] + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

std::vector<std::uint64_t> text_hashes(const report& r) {
    std::vector<std::uint64_t> out;
    out.reserve(r.texts.size());
    for (const std::string& t : r.texts) {
        out.push_back(std::hash<std::string_view>{}(t));
    }
    return out;
}

bool same_key(const report& ra, const report::symbol& a, const report& rb,
              const report::symbol& b) {
    return ra.name_of(a) == rb.name_of(b) && ra.source_of(a) == rb.source_of(b);
}

// The old report's symbols by key, each key's symbols in the report's order: the n-th
// lookup of a key gives its n-th symbol.
class old_symbols {
  public:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    explicit old_symbols(const report& olds) : olds_(olds), next_(olds.symbols.size(), none) {
        const std::vector<std::uint64_t> source_hashes = text_hashes(olds);
        std::size_t slots = 16;
        while (slots < olds.symbols.size() * 2) {
            slots *= 2;
        }
        mask_ = slots - 1;
        slots_.assign(slots, slot{});
        hashes_.resize(olds.symbols.size());
        std::vector<std::uint32_t> last(slots, none);
        for (std::size_t i = 0; i < olds.symbols.size(); ++i) {
            hashes_[i] = key_hash(olds, olds.symbols[i], source_hashes);
            const auto index = static_cast<std::uint32_t>(i);
            std::size_t at = find(hashes_[i], olds, olds.symbols[i]);
            if (slots_[at].key == none) {
                slots_[at] = {index, index};
            } else {
                next_[last[at]] = index;
            }
            last[at] = index;
        }
    }

    // The next unmatched old symbol of the key of `s` in `news`, or none.
    std::uint32_t take(const report& news, const report::symbol& s, std::uint64_t hash) {
        slot& found = slots_[find(hash, news, s)];
        const std::uint32_t i = found.head;
        if (found.key != none && i != none) {
            found.head = next_[i];
            return i;
        }
        return none;
    }

  private:
    struct slot {
        std::uint32_t key = none;   // an old symbol of the key
        std::uint32_t head = none;  // its next unmatched one
    };

    // The slot of the key: the one holding it, or the empty one where it would go.
    std::size_t find(std::uint64_t hash, const report& r, const report::symbol& s) const {
        std::size_t at = hash & mask_;
        while (slots_[at].key != none && (hashes_[slots_[at].key] != hash ||
                                          !same_key(olds_, olds_.symbols[slots_[at].key], r, s))) {
            at = (at + 1) & mask_;
        }
        return at;
    }

    const report& olds_;
    std::vector<std::uint32_t> next_;
    std::vector<std::uint64_t> hashes_;
    std::vector<slot> slots_;
    std::size_t mask_ = 0;
};

change_row symbol_row(const report& r, const report::symbol& s) {
    return {std::string(r.name_of(s)),
            s.section != report::no_section ? r.texts[s.section] : std::string("(no section)"),
            r.source_of(s), std::nullopt, std::nullopt};
}

// The symbols that were added, removed or changed in size, matched by name and source: the
// n-th symbol of a key in the old report meets the n-th of the same key in the new one. A
// symbol without a size counts as 0 bytes. Rows are made only for what differs.
std::vector<change_row> changed_symbols(const report& olds, const report& news, std::size_t& added,
                                        std::size_t& removed, std::size_t& changed) {
    constexpr std::uint32_t none = old_symbols::none;
    std::vector<std::uint32_t> old_of_new(news.symbols.size(), none);
    std::vector<bool> old_matched(olds.symbols.size(), false);
    {
        old_symbols by_key(olds);
        const std::vector<std::uint64_t> source_hashes = text_hashes(news);
        for (std::size_t j = 0; j < news.symbols.size(); ++j) {
            const report::symbol& n = news.symbols[j];
            const std::uint32_t i = by_key.take(news, n, key_hash(news, n, source_hashes));
            if (i != none) {
                old_of_new[j] = i;
                old_matched[i] = true;
            }
        }
    }
    std::vector<change_row> rows;
    for (std::size_t j = 0; j < news.symbols.size(); ++j) {
        const report::symbol& n = news.symbols[j];
        const std::int64_t new_size = news.size_of(n).value_or(0);
        if (old_of_new[j] == none) {
            change_row row = symbol_row(news, n);
            row.new_size = new_size;
            rows.push_back(std::move(row));
            ++added;
            continue;
        }
        const std::int64_t old_size = olds.size_of(olds.symbols[old_of_new[j]]).value_or(0);
        if (old_size != new_size) {
            change_row row = symbol_row(news, n);
            row.old_size = old_size;
            row.new_size = new_size;
            rows.push_back(std::move(row));
            ++changed;
        }
    }
    for (std::size_t i = 0; i < olds.symbols.size(); ++i) {
        if (!old_matched[i]) {
            change_row row = symbol_row(olds, olds.symbols[i]);
            row.old_size = olds.size_of(olds.symbols[i]).value_or(0);
            rows.push_back(std::move(row));
            ++removed;
        }
    }
    largest_change_first(rows);
    return rows;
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
    symbols =
        changed_symbols(old_report, new_report, symbols_added, symbols_removed, symbols_changed);
}

}  // namespace footprint_diff
