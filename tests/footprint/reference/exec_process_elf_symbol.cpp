/*
 * Flattens the sections, lets a symbol_pass pick symbols from readelf's -s output chunk by chunk,
 * and turns each one kept into a reference symbol.
 */
#include "reference/exec_process_elf_symbol.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "footprint/listed_symbol.h"
#include "footprint/readelf_listing.h"
#include "footprint/symbol_pass.h"
#include "reference/flatten.h"

namespace footprint::reference {

void exec_process_elf_symbol(const config& cfg, symbol_set& symbols, const section_set& sections) {
    // Filled before the pass is built, since the pass also selects symbols by the sections they
    // lie in.
    std::vector<footprint::section> flat;
    for (const section& s : sections) {
        flat.push_back(to_flat(s));
    }
    const symbol_pass pass(cfg, flat);
    if (pass.before_listing()) {
        pass.before_listing()->report();
    }
    readelf_listing listing(cfg, "-s");
    if (!listing.launched()) {
        listing.launch_failure().report();
    }
    symbol_pass::matcher matcher;
    listed_symbols listed;
    std::string_view lines;
    std::optional<pass_failure> failure;
    while (!failure && listing.next_lines(lines)) {
        failure = pass.read_lines(lines, listing.command(), matcher, listed);
    }
    listing.finish();
    listing.release_stderr();
    if (!failure) {
        // Asked only when reading went through, so an earlier failure is not replaced; it is told
        // whether at least one symbol was kept.
        failure = symbol_pass::end(!listed.kept.empty());
    }
    if (failure) {
        failure->report();
    }
    for (const listed_symbol& k : listed.kept) {
        // The name is copied into a string of its own, so the symbol does not depend on `listed`.
        symbol s(std::string(k.name), k.start());
        s.set_size(k.size());
        s.set_source("[C] elf file");
        symbols.insert(s);
    }
}

}  // namespace footprint::reference
