#include "footprint/exec_process_elf_symbol.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/fatal.h"
#include "common/regex.h"
#include "footprint/listing_number.h"
#include "footprint/readelf_listing.h"
#include "footprint/section_index.h"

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

}  // namespace

void exec_process_elf_symbol(const config& cfg, symbol_set& symbols, const section_set& sections) {
    const tools::regex line_pattern(symbol_line);
    const std::optional<tools::regex> selected = symbol_pattern(cfg);
    const section_index index(sections);
    const std::string source = "[C] elf file";

    readelf_listing listing(cfg, "-s");
    tools::regex_match match;
    std::deque<symbol> kept;
    std::string name_text;  // reused: the symbol takes its own copy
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
        name_text.assign(name);
        symbol s(name_text, value);
        s.set_size(size);
        s.set_source(source);
        kept.push_back(std::move(s));
    }
    listing.finish();
    if (kept.empty()) {
        tools::fail(stderr, "ERROR : Didn't find any symbol in .elf file\n");
    }
    // readelf lists symbols in no useful order; sorted, they are merged into the set in one
    // walk, each leaving the queue as it goes in. Symbols of the listing that are equal under
    // the ordering are alike in every field, so which of them is kept does not show.
    const memory_area::classcomp before;
    std::sort(kept.begin(), kept.end(), before);
    auto position = symbols.begin();
    while (!kept.empty()) {
        symbol& s = kept.front();
        while (position != symbols.end() && before(*position, s)) {
            ++position;
        }
        if (position == symbols.end() || before(s, *position)) {
            symbols.insert(position, std::move(s));
        }
        kept.pop_front();
    }
}
