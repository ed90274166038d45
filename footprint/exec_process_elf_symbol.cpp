#include "footprint/exec_process_elf_symbol.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/fatal.h"
#include "common/regex.h"
#include "footprint/listing_number.h"
#include "footprint/name_store.h"
#include "footprint/readelf_listing.h"
#include "footprint/section_index.h"

namespace footprint {

namespace {

// Value, size and name of a symbol table line. readelf writes sizes from 100000 up in
// hexadecimal; those symbols are often the largest of the image, so both forms are read.
// Entry numbers take six columns: from entry 100000 on the line begins with the number
// itself, without a blank before it.
const char* const symbol_line =
    "^[\\t ]*\\d+:[\\t ]+([[:xdigit:]]+)[\\t ]+(\\d+|0x[[:xdigit:]]+)(?:[\\t ]+[A-Z]+){3}[\\t "
    "]+[A-Z0-9]+[\\t ]+(\\S*)\\s*$";

std::optional<tools::regex> symbol_pattern(const config& cfg) {
    if (!cfg.symbol_regex_defined) {
        return std::nullopt;
    }
    try {
        return tools::regex(cfg.symbol_regex, tools::regex::mode::whole);
    } catch (const tools::regex_error&) {
        tools::fail(stderr, "An exception happened while setting the symbol regex " +
                                cfg.symbol_regex + "\nit seems to be a wrong regex expression\n");
    }
}

[[noreturn]] void beyond_32_bits(const char* what, std::string_view text, std::string_view name,
                                 const readelf_listing& listing) {
    tools::fail(stderr, std::string("ERROR : ") + what + " " + std::string(text) + " of symbol \"" +
                            std::string(name) +
                            "\" does not fit in 32 bits, in the listing of command " +
                            listing.command() + "\n");
}

// A symbol of the listing: its physical start in the high half of the key, its size
// inverted in the low half, and its name. All of them have a size and the same source, so
// the order of (key, name) is the set order.
struct listed_symbol {
    std::uint64_t key;
    std::string_view name;

    static std::uint64_t key_of(const memory_area& area) {
        return std::uint64_t{area.get_start_physical_address()} << 32 |
               static_cast<std::uint32_t>(~area.get_size());
    }

    bool operator<(const listed_symbol& other) const {
        if (key != other.key) {
            return key < other.key;
        }
        return name < other.name;
    }
};

}  // namespace

void exec_process_elf_symbol(const config& cfg, symbol_set& symbols, const section_set& sections) {
    const tools::regex line_pattern(symbol_line);
    const std::optional<tools::regex> selected = symbol_pattern(cfg);
    const section_index index(sections);
    const std::string source = "[C] elf file";

    readelf_listing listing(cfg, "-s");
    tools::regex_match match;
    // The kept symbols wait as a key of start and size and a name in the store: the sort
    // moves these small records, and each symbol is built only when it joins the set, so
    // that the set's nodes and their names are allocated in set order.
    std::deque<listed_symbol> kept;
    name_store names;
    std::string_view line;
    while (listing.next(line)) {
        if (!line_pattern.matches(line, match)) {
            continue;
        }
        const std::string_view name = match.str(3);
        std::uint32_t value = 0;
        if (!read_listing_hex(match.str(1), value)) {
            beyond_32_bits("Value", match.str(1), name, listing);
        }
        std::uint32_t size = 0;
        if (!read_listing_size(match.str(2), size)) {
            beyond_32_bits("Size", match.str(2), name, listing);
        }
        if (name.empty()) {
            continue;
        }
        // Kept when inside a recorded section or selected; the cheaper test goes first, on
        // the range alone, so that a symbol left out costs no copy of its name.
        memory_area range(std::string(), value);
        range.set_size(size);
        if (index.find_container(range) == nullptr && !(selected && selected->matches(name))) {
            continue;
        }
        kept.push_back({listed_symbol::key_of(range), names.add(name)});
    }
    listing.finish();
    if (kept.empty()) {
        tools::fail(stderr, "ERROR : Didn't find any symbol in .elf file\n");
    }
    // readelf lists symbols in no useful order; sorted, they are merged into the set in one
    // walk, each record leaving the queue as its symbol goes in. Symbols of the listing that
    // are equal under the ordering are alike in every field, so which of them is kept does
    // not show.
    std::sort(kept.begin(), kept.end());
    const memory_area::classcomp before;
    std::string name_text;  // reused: the symbol takes its own copy
    auto position = symbols.begin();
    constexpr std::size_t ahead = 16;
    while (!kept.empty()) {
        // The names lie in listing order: in set order each one is a cache miss of its own,
        // so the name a few records on is asked for early.
        if (kept.size() > ahead) {
            __builtin_prefetch(kept[ahead].name.data());
        }
        const listed_symbol& k = kept.front();
        name_text.assign(k.name);
        symbol s(name_text, static_cast<std::uint32_t>(k.key >> 32));
        s.set_size(~static_cast<std::uint32_t>(k.key));
        s.set_source(source);
        while (position != symbols.end() && before(*position, s)) {
            ++position;
        }
        if (position == symbols.end() || before(s, *position)) {
            symbols.insert(position, std::move(s));
        }
        kept.pop_front();
    }
}

}  // namespace footprint
