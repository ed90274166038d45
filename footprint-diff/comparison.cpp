#include "footprint-diff/comparison.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>

#include "common/symbol_component.h"

namespace footprint_diff {

namespace {

// Sorts by the size of the change, whatever its sign: a loss of 500 bytes comes before a gain of
// 300. The sort is stable, so equal changes keep the order in which the caller pushed them.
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
    // Holds the head of a linked chain of indices per key; the vector next links each old element
    // to the following one of the same key.
    std::unordered_map<std::string, std::size_t> first_of_key;
    first_of_key.reserve(olds.size());
    std::vector<std::size_t> next(olds.size(), none);
    // Going backwards and putting each element at the front leaves every chain in ascending order.
    // For the keys a, b, a: index 2 becomes the head of a, then index 0 takes its place with
    // next[0] = 2.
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
        // An element that exists but has no known size counts as 0, because an empty optional in a
        // row stands for "not in that report".
        const std::optional<std::int64_t> new_size = size(n).value_or(0);
        std::optional<std::int64_t> old_size;
        auto found = first_of_key.find(key(n));
        // A used-up key stays in the map with none as its head, so both tests are needed. With two
        // old elements of a key and three new ones, the third new one becomes an added row.
        if (found != first_of_key.end() && found->second != none) {
            const std::size_t i = found->second;
            found->second = next[i];
            matched[i] = true;
            old_size = size(olds[i]).value_or(0);
        }
        rows.push_back({key(n), detail(n), "", old_size, new_size, ""});
    }
    // Whatever no new element claimed was removed; its row gets an old size and no new size.
    for (std::size_t i = 0; i < olds.size(); ++i) {
        if (!matched[i]) {
            rows.push_back(
                {key(olds[i]), detail(olds[i]), "", size(olds[i]).value_or(0), std::nullopt, ""});
        }
    }
    largest_change_first(rows);
    return rows;
}

// --- Symbols: the output mapping's and the ELF's entries of one symbol as one ---

constexpr std::uint32_t none = 0xFFFFFFFFu;

// One symbol: an entry of the report, or two (the output mapping's and the ELF's) that name
// the same symbol at the same address in the same section.
struct entity {
    // Indices into report::symbols, not pointers, so an entity means something only together with
    // the report it came from.
    std::uint32_t mapping = none;
    std::uint32_t elf = none;
    std::uint32_t other = none;  // an entry of neither source
    // Since none is the largest 32-bit value, min passes over the unset fields. At least one field
    // must be set, because callers index the symbol list with the result.
    std::uint32_t first() const { return std::min({mapping, elf, other}); }
};

enum class origin { mapping, elf, other };

// The source is compared as exact text. An entry with any other source becomes origin::other and
// is never paired with a mapping or ELF entry.
origin origin_of(const report& r, const report::symbol& s) {
    const std::string& source = r.source_of(s);
    return source == "[B] output mapping" ? origin::mapping
           : source == "[C] elf file"     ? origin::elf
                                          : origin::other;
}

// A symbol that the output mapping and the ELF list in one section at different addresses:
// its mapping-only and ELF-only entities, the n-th of a name with the n-th, become one (the
// disagreement is noted on its row).
void pair_across_addresses(const report& r, std::vector<entity>& entities) {
    struct singles {
        std::vector<std::size_t> mapping, elf;
    };
    // Keyed by section as well as name, so equal names in two sections are not joined.
    std::map<std::pair<std::uint32_t, std::string_view>, singles> by_name;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const entity& e = entities[i];
        // Passes over entities of another source and those that already hold both entries; what is
        // left has exactly one of mapping and ELF set.
        if (e.other != none || (e.mapping == none) == (e.elf == none)) {
            continue;
        }
        const report::symbol& s = r.symbols[e.first()];
        singles& found = by_name[{s.section, r.name_of(s)}];
        (e.mapping != none ? found.mapping : found.elf).push_back(i);
    }
    std::vector<bool> gone(entities.size(), false);
    bool any = false;
    for (const auto& [key, found] : by_name) {
        for (std::size_t k = 0; k < std::min(found.mapping.size(), found.elf.size()); ++k) {
            // The entity earlier in the list survives, which keeps the list in report order. With
            // a mapping-only entity at 3 and an ELF-only one at 7, entity 3 gets both indices and
            // 7 is marked as gone. The min calls pick the set index over none.
            entity& kept = entities[std::min(found.mapping[k], found.elf[k])];
            const entity& other = entities[std::max(found.mapping[k], found.elf[k])];
            kept.mapping = std::min(kept.mapping, other.mapping);
            kept.elf = std::min(kept.elf, other.elf);
            gone[std::max(found.mapping[k], found.elf[k])] = true;
            any = true;
        }
    }
    if (any) {
        // Closes the gaps in place. The write position never passes the read position, so no
        // entity is overwritten before it is read.
        std::size_t to = 0;
        for (std::size_t i = 0; i < entities.size(); ++i) {
            if (!gone[i]) {
                entities[to++] = entities[i];
            }
        }
        entities.resize(to);
    }
}

// The report's symbols; entries of one section at one address are next to each other in a
// report (by address within a section), where their pairs are found.
std::vector<entity> entities_of(const report& r) {
    std::vector<entity> out;
    // Only a starting capacity, fitting for a report where nearly every symbol has two entries;
    // the vector grows beyond it when needed.
    out.reserve(r.symbols.size() / 2 + 1);
    std::vector<std::uint32_t> run;
    std::vector<entity> named;
    std::vector<std::size_t> wants_mapping;  // ELF-only entities of the name
    std::vector<std::size_t> wants_elf;      // mapping-only ones
    const auto& symbols = r.symbols;
    // Takes one run of entries with equal section and address at a time. Only neighbours are
    // compared, so this step depends on the report's ordering.
    for (std::size_t at = 0; at < symbols.size();) {
        std::size_t end = at + 1;
        while (end < symbols.size() && symbols[end].section == symbols[at].section &&
               symbols[end].address == symbols[at].address) {
            ++end;
        }
        run.clear();
        for (std::size_t i = at; i < end; ++i) {
            run.push_back(static_cast<std::uint32_t>(i));
        }
        // By name, each name's entries in the report's order.
        std::stable_sort(run.begin(), run.end(), [&](std::uint32_t a, std::uint32_t b) {
            return r.name_of(symbols[a]) < r.name_of(symbols[b]);
        });
        const std::size_t first_out = out.size();
        for (std::size_t g = 0; g < run.size();) {
            std::size_t h = g + 1;
            while (h < run.size() && r.name_of(symbols[run[h]]) == r.name_of(symbols[run[g]])) {
                ++h;
            }
            // Within one name: each mapping entry with the first ELF-only one, and each ELF
            // entry with the first mapping-only one, waiting in the order they came.
            named.clear();
            wants_mapping.clear();
            wants_elf.clear();
            // The two heads turn the waiting lists into first-in, first-out queues without erasing
            // from the front. They start at 0 for each name, as the lists are cleared for each
            // name.
            std::size_t mapping_head = 0;
            std::size_t elf_head = 0;
            for (std::size_t k = g; k < h; ++k) {
                const std::uint32_t i = run[k];
                const origin o = origin_of(r, symbols[i]);
                if (o == origin::mapping && mapping_head < wants_mapping.size()) {
                    named[wants_mapping[mapping_head++]].mapping = i;
                } else if (o == origin::elf && elf_head < wants_elf.size()) {
                    named[wants_elf[elf_head++]].elf = i;
                } else {
                    // Nothing waits for this entry, so it opens an entity and, if it is a mapping
                    // or ELF entry, queues it for its counterpart. For mapping, mapping, ELF, ELF
                    // the first two open entities 0 and 1, and the last two complete 0 and 1 in
                    // that order.
                    named.emplace_back();
                    if (o == origin::mapping) {
                        named.back().mapping = i;
                        wants_elf.push_back(named.size() - 1);
                    } else if (o == origin::elf) {
                        named.back().elf = i;
                        wants_mapping.push_back(named.size() - 1);
                    } else {
                        named.back().other = i;
                    }
                }
            }
            out.insert(out.end(), named.begin(), named.end());
            g = h;
        }
        // Grouping by name disturbed the order within the run; sorting by lowest index restores
        // the report's order. Matching the n-th symbol of a name and the byte counting in
        // component_bytes both build on it.
        std::sort(out.begin() + static_cast<std::ptrdiff_t>(first_out), out.end(),
                  [](const entity& a, const entity& b) { return a.first() < b.first(); });
        at = end;
    }
    // Runs last, since only entities that found no partner at their own address may be joined
    // across addresses.
    pair_across_addresses(r, out);
    return out;
}

// A joined symbol is represented by whichever of its entries comes first in the report, so its
// name and section are taken from there.
const report::symbol& symbol_of(const report& r, const entity& e) {
    return r.symbols[e.first()];
}

// The size of a symbol: the ELF's, else the output mapping's; none when neither gives one.
std::optional<std::int64_t> size_of(const report& r, const entity& e) {
    // The order of this list is the order of preference. If the ELF entry has no size and the
    // mapping entry says 24, the result is 24; a known size of 0 is still taken as known.
    for (const std::uint32_t i : {e.elf, e.mapping, e.other}) {
        if (i != none && r.symbols[i].has_size) {
            return r.size_of(r.symbols[i]);
        }
    }
    return std::nullopt;
}

std::string sources_of(const report& r, const entity& e) {
    if (e.other != none) {
        return r.source_of(r.symbols[e.other]);
    }
    return e.mapping != none && e.elf != none ? "mapping+ELF"
           : e.mapping != none                ? "mapping"
                                              : "ELF";
}

// What the two sources of one symbol disagree on, or empty.
std::string disagreement(const report& r, const entity& e) {
    // With only one source there is nothing to compare.
    if (e.mapping == none || e.elf == none) {
        return "";
    }
    const report::symbol& m = r.symbols[e.mapping];
    const report::symbol& c = r.symbols[e.elf];
    std::string out;
    if (m.address != c.address) {
        // With two addresses of eight digits the text is 52 characters long, which fits; snprintf
        // would cut a longer one.
        char text[80];
        std::snprintf(text, sizeof text, "addresses differ: mapping 0x%08x, ELF 0x%08x", m.address,
                      c.address);
        out = text;
    }
    // A size that one source lacks is no disagreement. When both parts apply they are joined with
    // "; ", as in "addresses differ: ...; sizes differ: mapping 16, ELF 20".
    if (m.has_size && c.has_size && m.size != c.size) {
        out += (out.empty() ? "" : "; ") + std::string("sizes differ: mapping ") +
               std::to_string(m.size) + ", ELF " + std::to_string(c.size);
    }
    return out;
}

// Used for both reports: take compares the hash of a new name with stored hashes of old names, so
// both must be computed the same way.
std::uint64_t name_hash(const report& r, const entity& e) {
    return std::hash<std::string_view>{}(r.name_of(symbol_of(r, e)));
}

// The old report's symbols by name, each name's symbols in the report's order: the n-th
// lookup of a name gives its n-th symbol.
class old_symbols {
  public:
    // Builds an open-addressing hash table. The slot count is a power of two, so that a mask can
    // replace the modulo, and at least twice the number of entities, so that empty slots remain to
    // end each probe. 100 entities give 256 slots.
    old_symbols(const report& olds, const std::vector<entity>& entities)
        : olds_(olds), entities_(entities), next_(entities.size(), none) {
        std::size_t slots = 16;
        while (slots < entities.size() * 2) {
            slots *= 2;
        }
        mask_ = slots - 1;
        slots_.assign(slots, slot{});
        hashes_.resize(entities.size());
        // The last symbol of each slot's name, needed only while building: it lets a repeated name
        // be appended to its chain in constant time and in report order.
        std::vector<std::uint32_t> last(slots, none);
        for (std::size_t i = 0; i < entities.size(); ++i) {
            hashes_[i] = name_hash(olds, entities[i]);
            const auto index = static_cast<std::uint32_t>(i);
            const std::size_t at = find(hashes_[i], olds.name_of(symbol_of(olds, entities[i])));
            if (slots_[at].key == none) {
                slots_[at] = {index, index};
            } else {
                next_[last[at]] = index;
            }
            last[at] = index;
        }
    }

    // The next unmatched old symbol named `name`, or none.
    std::uint32_t take(std::string_view name, std::uint64_t hash) {
        slot& found = slots_[find(hash, name)];
        const std::uint32_t i = found.head;
        // An unknown name lands on an empty slot; a name whose symbols are all taken keeps its key
        // but has none as its head. Both return none, and the caller then counts the new symbol as
        // added.
        if (found.key != none && i != none) {
            found.head = next_[i];
            return i;
        }
        return none;
    }

  private:
    struct slot {
        std::uint32_t key = none;   // an old symbol of the name
        std::uint32_t head = none;  // its next unmatched one
    };

    // The slot of the name: the one holding it, or the empty one where it would go.
    std::size_t find(std::uint64_t hash, std::string_view name) const {
        // Linear probing from the hash's own slot, wrapping at the end. Comparing hashes first
        // avoids most text comparisons. Keys are never cleared, even when a chain is used up,
        // since a hole would cut off names stored further along.
        std::size_t at = hash & mask_;
        while (slots_[at].key != none &&
               (hashes_[slots_[at].key] != hash ||
                olds_.name_of(symbol_of(olds_, entities_[slots_[at].key])) != name)) {
            at = (at + 1) & mask_;
        }
        return at;
    }

    // Both are references, so the report and the entity list must outlive the table, and the list
    // must not change while the table is in use.
    const report& olds_;
    const std::vector<entity>& entities_;
    std::vector<std::uint32_t> next_;
    std::vector<std::uint64_t> hashes_;
    std::vector<slot> slots_;
    std::size_t mask_ = 0;
};

// Leaves both sizes empty; the caller sets the ones that apply, and which ones it sets marks the
// symbol as added, removed or changed.
change_row symbol_row(const report& r, const entity& e) {
    const report::symbol& s = symbol_of(r, e);
    return {std::string(r.name_of(s)),
            s.section != report::no_section ? r.texts[s.section] : std::string("(no section)"),
            sources_of(r, e),
            std::nullopt,
            std::nullopt,
            disagreement(r, e)};
}

// --- Local statics that the compiler numbered anew ---

// The name before ".N" of a local static that GCC numbered (name.N, N decimal digits);
// empty for any other name.
std::string_view renumbered_base(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
        return {};
    }
    for (const char c : name.substr(dot + 1)) {
        if (c < '0' || c > '9') {
            return {};
        }
    }
    return name.substr(0, dot);
}

// Per base name, section and source file (where the report says), the one entity of a
// report whose numbered name has them, or none where several share them.
std::unordered_map<std::string, std::uint32_t> numbered_statics(const report& r,
                                                                const std::vector<entity>& es,
                                                                bool by_file) {
    std::unordered_map<std::string, std::uint32_t> out;
    for (std::size_t i = 0; i < es.size(); ++i) {
        const report::symbol& s = r.symbols[es[i].first()];
        const std::string_view base = renumbered_base(r.name_of(s));
        if (base.empty()) {
            continue;
        }
        std::string key(base);
        key += '\0';
        key += s.section == report::no_section ? std::string() : r.texts[s.section];
        if (by_file) {
            key += '\0';
            key += r.file_of(r.symbols[es[i].elf != none ? es[i].elf : es[i].first()]);
        }
        const auto [at, fresh] = out.try_emplace(std::move(key), static_cast<std::uint32_t>(i));
        if (!fresh) {
            at->second = none;
        }
    }
    return out;
}

// A local static left unmatched by its name, say `table.19` that became `table.13`, meets
// its renumbered self when the base name, the section and the source file (for reports that
// give it) name only it, in both reports.
// Returns the number of such pairs.
std::size_t match_renumbered(const report& old_report, const std::vector<entity>& olds,
                             const report& new_report, const std::vector<entity>& news,
                             std::vector<std::uint32_t>& old_of_new,
                             std::vector<bool>& old_matched) {
    // The source file counts where both reports give it.
    const bool by_file = !old_report.files.empty() && !new_report.files.empty();
    const auto old_statics = numbered_statics(old_report, olds, by_file);
    if (old_statics.empty()) {
        return 0;
    }
    std::size_t count = 0;
    for (const auto& [key, j] : numbered_statics(new_report, news, by_file)) {
        const auto found = old_statics.find(key);
        if (j == none || found == old_statics.end() || found->second == none ||
            old_of_new[j] != none || old_matched[found->second]) {
            continue;
        }
        old_of_new[j] = found->second;
        old_matched[found->second] = true;
        ++count;
    }
    return count;
}

// --- Components and source files: the bytes of each, memory by memory ---

// A group's bytes by (name, memory).
using group_bytes = std::map<std::pair<std::string, std::string>, std::int64_t>;

// The memory a row names: FLASH, RAM, or "other" (the bootloader area, or none), as the
// report's breakdowns count them.
std::string memory_label(const std::string& memory) {
    return memory == "FLASH" || memory == "RAM" ? memory : std::string("other");
}

// Per memory, the bytes of the sections that no symbol covers: with the groups' bytes they
// add up to the memory's use. Free-space sections count nowhere, as in the use.
void add_not_covered(const report& r, group_bytes& out) {
    for (const report::section& s : r.sections) {
        if (!s.empty_area && s.size && s.used && *s.size > *s.used) {
            out[{not_covered_row, memory_label(s.memory)}] += *s.size - *s.used;
        }
    }
}

// Each byte that symbols cover goes to the first symbol in the report's order that covers
// it, so overlapping symbols and the two entries of one symbol count once.
group_bytes component_bytes(const report& r, const std::vector<entity>& entities) {
    // The memory of each section, by the index of its name; free-space sections have none.
    std::unordered_map<std::string_view, const report::section*> sections;
    for (const report::section& s : r.sections) {
        sections.try_emplace(s.name, &s);
    }
    std::vector<const report::section*> section_of(r.texts.size(), nullptr);
    for (std::size_t i = 0; i < r.texts.size(); ++i) {
        const auto found = sections.find(r.texts[i]);
        if (found != sections.end()) {
            section_of[i] = found->second;
        }
    }
    std::map<std::pair<std::string, std::string>, std::int64_t> bytes;
    std::uint32_t section = report::no_section;
    std::uint64_t covered = 0;
    std::string memory;
    bool counted = false;
    std::string last_name;
    std::string last_component;
    for (const entity& e : entities) {
        const report::symbol& s = symbol_of(r, e);
        if (s.section == report::no_section) {
            continue;
        }
        if (s.section != section) {
            section = s.section;
            covered = 0;
            const report::section* sec = section_of[section];
            counted = sec == nullptr || !sec->empty_area;
            memory = memory_label(sec != nullptr ? sec->memory : std::string());
        }
        if (!counted) {
            continue;
        }
        const std::uint64_t start = std::max<std::uint64_t>(s.address, covered);
        const std::uint64_t end = std::uint64_t{s.address} + size_of(r, e).value_or(0);
        const std::string_view name = r.name_of(s);
        const std::string_view comp_prefix = name.substr(0, name.find("__"));
        if (last_name.empty() || comp_prefix != last_name) {
            last_name = std::string(comp_prefix);
            last_component = std::string(tools::component_of(name));
        }
        if (end > start) {
            bytes[{last_component, memory}] += static_cast<std::int64_t>(end - start);
            covered = end;
        }
    }
    add_not_covered(r, bytes);
    return bytes;
}

group_bytes source_file_bytes(const report& r) {
    group_bytes out;
    for (const report::source_file& f : r.source_files) {
        if (!f.flash_bytes && !f.ram_bytes && !f.other_bytes) {
            out[{f.name, "other"}] += f.bytes;
            continue;
        }
        for (const auto& [memory, value] :
             {std::pair{"FLASH", f.flash_bytes}, std::pair{"RAM", f.ram_bytes},
              std::pair{"other", f.other_bytes}}) {
            if (value.value_or(0) != 0) {
                out[{f.name, memory}] += *value;
            }
        }
    }
    // A report whose breakdown has its own row of uncovered bytes says so itself.
    if (!std::any_of(out.begin(), out.end(),
                     [](const auto& g) { return g.first.first == not_covered_row; })) {
        add_not_covered(r, out);
    }
    return out;
}

std::vector<change_row> keyed_rows(const group_bytes& olds, const group_bytes& news) {
    std::vector<change_row> rows;
    for (const auto& [key, bytes] : news) {
        const auto found = olds.find(key);
        rows.push_back(
            {key.first, key.second, "",
             found == olds.end() ? std::nullopt : std::optional<std::int64_t>(found->second), bytes,
             ""});
    }
    for (const auto& [key, bytes] : olds) {
        if (news.find(key) == news.end()) {
            rows.push_back({key.first, key.second, "", bytes, std::nullopt, ""});
        }
    }
    largest_change_first(rows);
    return rows;
}

// --- Blocks: by their address ranges ---

struct block_range {
    std::uint64_t start;
    std::uint64_t end;  // one past the last byte
    std::int64_t size;
    std::string sections;
    bool is_new;
};

std::vector<block_range> ranges_of(const report& r, bool is_new) {
    // The first and the latest section name seen for each block. Sections A, B and C give "A ..
    // C"; with a single section, last stays empty and the text is just "A".
    std::vector<std::string> first(r.blocks.size()), last(r.blocks.size());
    for (const report::section& s : r.sections) {
        // Block numbers in sections count from 1; a number outside the report's blocks belongs to
        // none of them.
        if (s.block < 1 || static_cast<std::size_t>(s.block) > r.blocks.size()) {
            continue;
        }
        const auto b = static_cast<std::size_t>(s.block - 1);
        (first[b].empty() ? first[b] : last[b]) = s.name;
    }
    std::vector<block_range> out;
    for (std::size_t i = 0; i < r.blocks.size(); ++i) {
        const report::block& b = r.blocks[i];
        const std::int64_t size = b.size.value_or(0);
        const auto start = static_cast<std::uint64_t>(b.start);
        // A block of zero or unknown size still spans one byte here, so that the overlap test can
        // find it, while its size goes into the sums as 0.
        out.push_back({start, start + static_cast<std::uint64_t>(std::max<std::int64_t>(size, 1)),
                       size, last[i].empty() ? first[i] : first[i] + " .. " + last[i], is_new});
    }
    return out;
}

// Takes an exclusive end and prints the last byte: 0x08000000 and 0x08001000 give
// "0x08000000-0x08000fff". The end must be above 0, which the one-byte minimum in ranges_of
// provides.
std::string hex_range(std::uint64_t start, std::uint64_t end) {
    char text[40];
    std::snprintf(text, sizeof text, "0x%08llx-0x%08llx", static_cast<unsigned long long>(start),
                  static_cast<unsigned long long>(end - 1));
    return text;
}

// Blocks that overlap, old or new, are one row: a block that grew into the next reads as
// two old blocks merged into one new one.
std::vector<change_row> block_rows(const report& olds, const report& news) {
    std::vector<block_range> all = ranges_of(news, true);
    const std::vector<block_range> old_ranges = ranges_of(olds, false);
    all.insert(all.end(), old_ranges.begin(), old_ranges.end());
    std::stable_sort(all.begin(), all.end(),
                     [](const block_range& a, const block_range& b) { return a.start < b.start; });
    std::vector<change_row> rows;
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = at + 1;
        std::uint64_t reach = all[at].end;
        while (end < all.size() && all[end].start < reach) {
            reach = std::max(reach, all[end].end);
            ++end;
        }
        std::size_t old_count = 0, new_count = 0;
        std::int64_t old_size = 0, new_size = 0;
        std::uint64_t new_start = UINT64_MAX, new_end = 0, old_start = UINT64_MAX, old_end = 0;
        std::string new_sections, old_sections;
        for (std::size_t i = at; i < end; ++i) {
            const block_range& b = all[i];
            std::string& sections = b.is_new ? new_sections : old_sections;
            sections = sections.empty() ? b.sections
                                        : sections.substr(0, sections.find(" .. ")) + " .. " +
                                              b.sections.substr(b.sections.rfind(' ') + 1);
            if (b.is_new) {
                ++new_count;
                new_size += b.size;
                new_start = std::min(new_start, b.start);
                new_end = std::max(new_end, b.end);
            } else {
                ++old_count;
                old_size += b.size;
                old_start = std::min(old_start, b.start);
                old_end = std::max(old_end, b.end);
            }
        }
        change_row row;
        row.name = new_count > 0 ? hex_range(new_start, new_end) : hex_range(old_start, old_end);
        row.detail = new_count > 0 ? new_sections : old_sections;
        if (old_count > 0) {
            row.old_size = old_size;
        }
        if (new_count > 0) {
            row.new_size = new_size;
        }
        if (old_count > 1 && new_count == 1) {
            row.note = "merged from " + std::to_string(old_count) + " blocks";
        } else if (old_count == 1 && new_count > 1) {
            row.note = "split into " + std::to_string(new_count) + " blocks";
        } else if (old_count > 1 && new_count > 1 && old_count != new_count) {
            row.note = std::to_string(old_count) + " blocks became " + std::to_string(new_count);
        }
        rows.push_back(std::move(row));
        at = end;
    }
    largest_change_first(rows);
    return rows;
}

// --- Replica pairs ---

// The part after ".R1_" or ".R2_" when the name follows the section naming convention.
std::optional<std::string> replica_rest(const std::string& name, char replica) {
    const std::string head = std::string(".R") + replica + "_";
    if (name.compare(0, head.size(), head) != 0) {
        return std::nullopt;
    }
    std::string rest = name.substr(head.size());
    std::string kind = rest;
    // Drops at most one qualifier, and only for the check below; the returned text keeps it.
    // ".R1_NCHK_VAR" gives "NCHK_VAR", which therefore never pairs with "CHK_VAR", while
    // ".R1_VAR2" gives nothing.
    for (const char* part : {"NCHK_", "CHK_", "NS_", "S_"}) {
        if (kind.compare(0, std::strlen(part), part) == 0) {
            kind = kind.substr(std::strlen(part));
            break;
        }
    }
    if (kind != "VAR" && kind != "CST" && kind != "FN") {
        return std::nullopt;
    }
    return rest;
}

std::vector<replica_pair> replica_pairs(const report& r) {
    std::vector<replica_pair> pairs;
    std::unordered_map<std::string, std::size_t> index;
    for (const report::section& s : r.sections) {
        for (const char replica : {'1', '2'}) {
            const auto rest = replica_rest(s.name, replica);
            if (!rest) {
                continue;
            }
            // Maps the shared part of the name to its place in pairs, so the pairs come out in the
            // order in which either side first appears.
            const auto [found, fresh] = index.try_emplace(*rest, pairs.size());
            if (fresh) {
                pairs.push_back({*rest, std::nullopt, std::nullopt, ""});
            }
            const auto it = pairs.begin() + static_cast<std::ptrdiff_t>(found->second);
            std::optional<report::section>& side = replica == '1' ? it->replica_1 : it->replica_2;
            // If a section name repeats within the report, its first occurrence is the one
            // compared.
            if (!side) {
                side = s;
            }
        }
    }
    const auto figure = [](const std::optional<std::int64_t>& v) {
        return v ? std::to_string(*v) : std::string("-");
    };
    for (replica_pair& p : pairs) {
        // A pair is created only for a section that was found, so at most one side is missing
        // here. With only replica 1 of "VAR" present, the text is "no .R2_VAR".
        if (!p.replica_1 || !p.replica_2) {
            p.difference = std::string("no .R") + (p.replica_1 ? '2' : '1') + "_" + p.name;
            continue;
        }
        const report::section& a = *p.replica_1;
        const report::section& b = *p.replica_2;
        std::string d;
        const auto add = [&](const char* what, const std::optional<std::int64_t>& x,
                             const std::optional<std::int64_t>& y) {
            // Compares optionals: two missing figures are equal, while a missing one differs from
            // any number, 0 included, and is shown as "-", as in "used - and 96".
            if (x != y) {
                d += (d.empty() ? "" : ", ") + std::string(what) + " " + figure(x) + " and " +
                     figure(y);
            }
        };
        add("size", a.size, b.size);
        add("used", a.used, b.used);
        add("symbols", a.symbol_count, b.symbol_count);
        p.difference = d;
    }
    return pairs;
}

}  // namespace

comparison::comparison(const report& old_report, const report& new_report) {
    for (const report::memory& n : new_report.memories) {
        const report::memory* o = old_report.find_memory(n.name);
        memories.push_back({n.name, o != nullptr ? o->used : 0, n.used, n.length});
    }
    // Free space mirrors the use: it is not a change of its own.
    const auto used_sections = [this](const report& r) {
        std::vector<report::section> out;
        for (const report::section& s : r.sections) {
            if (s.empty_area) {
                ++free_space_sections;
            } else {
                out.push_back(s);
            }
        }
        return out;
    };
    const std::vector<report::section> old_sections = used_sections(old_report);
    free_space_sections = 0;
    const std::vector<report::section> new_sections = used_sections(new_report);
    const auto no_detail = [](const auto&) { return std::string(); };
    sections = match(
        old_sections, new_sections, [](const report::section& s) { return s.name; },
        [](const report::section& s) { return s.size; }, no_detail);
    blocks = block_rows(old_report, new_report);

    const std::vector<entity> olds = entities_of(old_report);
    const std::vector<entity> news = entities_of(new_report);
    std::vector<std::uint32_t> old_of_new(news.size(), none);
    std::vector<bool> old_matched(olds.size(), false);
    {
        old_symbols by_name(old_report, olds);
        for (std::size_t j = 0; j < news.size(); ++j) {
            const std::uint32_t i = by_name.take(new_report.name_of(symbol_of(new_report, news[j])),
                                                 name_hash(new_report, news[j]));
            if (i != none) {
                old_of_new[j] = i;
                old_matched[i] = true;
            }
        }
    }
    symbols_renumbered =
        match_renumbered(old_report, olds, new_report, news, old_of_new, old_matched);
    for (std::size_t j = 0; j < news.size(); ++j) {
        const std::int64_t new_size = size_of(new_report, news[j]).value_or(0);
        if (old_of_new[j] == none) {
            change_row row = symbol_row(new_report, news[j]);
            row.new_size = new_size;
            symbols.push_back(std::move(row));
            ++symbols_added;
            continue;
        }
        const entity& o = olds[old_of_new[j]];
        const std::int64_t old_size = size_of(old_report, o).value_or(0);
        if (old_size == new_size) {
            ++symbols_unchanged;
            continue;
        }
        change_row row = symbol_row(new_report, news[j]);
        if (row.note.empty()) {
            row.note = disagreement(old_report, o);
        }
        const std::string_view old_name = old_report.name_of(symbol_of(old_report, o));
        if (old_name != row.name) {
            row.note = "renumbered from " + std::string(old_name) +
                       (row.note.empty() ? "" : "; " + row.note);
        }
        row.old_size = old_size;
        row.new_size = new_size;
        symbols.push_back(std::move(row));
        ++symbols_changed;
    }
    for (std::size_t i = 0; i < olds.size(); ++i) {
        if (!old_matched[i]) {
            change_row row = symbol_row(old_report, olds[i]);
            row.old_size = size_of(old_report, olds[i]).value_or(0);
            symbols.push_back(std::move(row));
            ++symbols_removed;
        }
    }
    largest_change_first(symbols);

    components = keyed_rows(component_bytes(old_report, olds), component_bytes(new_report, news));
    if (old_report.has_source_files && new_report.has_source_files) {
        source_files = keyed_rows(source_file_bytes(old_report), source_file_bytes(new_report));
    } else {
        // Why each report that lacks them does; one reason said once when both give it.
        std::vector<std::pair<std::string, std::string>> reasons;
        for (const report* r : {&old_report, &new_report}) {
            if (!r->has_source_files) {
                reasons.emplace_back(
                    r->path, r->schema_version < 2
                                 ? std::string("a report of schema version 1 has none")
                             : r->source_files_note.empty() ? std::string("none in the report")
                                                            : r->source_files_note);
            }
        }
        if (reasons.size() == 2 && reasons[0].second == reasons[1].second) {
            source_files_note = "neither report has them: " + reasons[0].second;
        } else {
            for (const auto& [path, why] : reasons) {
                source_files_note += (source_files_note.empty() ? "" : "; ") + path + ": " + why;
            }
        }
    }
    replicas = replica_pairs(new_report);
}

bool comparison::no_change() const {
    const auto changed = [](const std::vector<change_row>& rows) {
        return std::any_of(rows.begin(), rows.end(),
                           [](const change_row& r) { return r.changed(); });
    };
    const bool memory_changed = std::any_of(memories.begin(), memories.end(),
                                            [](const memory_row& m) { return m.change() != 0; });
    // Sections and blocks keep rows for unchanged elements too, so each row must be asked. Symbols
    // get a row only when added, removed or resized, so an empty list is enough. Components,
    // source files and replicas are not consulted.
    return !memory_changed && !changed(sections) && !changed(blocks) && symbols.empty();
}

}  // namespace footprint_diff
