#include "footprint/exec_process_elf_symbol.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "footprint/listed_symbol.h"
#include "footprint/readelf_listing.h"
#include "footprint/symbol_pass.h"

namespace footprint {

void exec_process_elf_symbol(const config& cfg, symbol_set& symbols, const section_set& sections) {
    const symbol_pass pass(cfg, sections);
    if (pass.before_listing()) {
        pass.before_listing()->report();
    }
    readelf_listing listing(cfg, "-s");
    symbol_pass::matcher matcher;
    // The kept symbols wait as a key of start and size and a name in the store: the sort
    // moves these small records, and each symbol is built only when it joins the set, so
    // that the set's nodes and their names are allocated in set order.
    listed_symbols listed;
    std::string_view lines;
    while (listing.next_lines(lines)) {
        if (const auto failure = pass.read_lines(lines, listing.command(), matcher, listed)) {
            failure->report();
        }
    }
    listing.finish();
    if (const auto failure = symbol_pass::end(!listed.kept.empty())) {
        failure->report();
    }
    // readelf lists symbols in no useful order; sorted, they are merged into the set in one
    // walk. Symbols of the listing that are equal under the ordering are alike in every
    // field, so which of them is kept does not show.
    std::sort(listed.kept.begin(), listed.kept.end());
    merge_listed_symbols(listed.kept, symbols);
}

void merge_listed_symbols(const std::vector<listed_symbol>& sorted, symbol_set& symbols) {
    const memory_area::classcomp before;
    const std::string source = "[C] elf file";
    std::string name_text;  // reused: the symbol takes its own copy
    auto position = symbols.begin();
    for (const listed_symbol& k : sorted) {
        name_text.assign(k.name);
        symbol s(name_text, k.start());
        s.set_size(k.size());
        s.set_source(source);
        while (position != symbols.end() && before(*position, s)) {
            ++position;
        }
        if (position == symbols.end() || before(s, *position)) {
            symbols.insert(position, std::move(s));
        }
    }
}

}  // namespace footprint
