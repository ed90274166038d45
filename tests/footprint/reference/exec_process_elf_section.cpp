#include "reference/exec_process_elf_section.h"

#include <string_view>

#include "footprint/readelf_listing.h"
#include "footprint/section_pass.h"
#include "reference/flatten.h"

namespace footprint::reference {

void exec_process_elf_section(const config& cfg, section_set& sections) {
    section_pass pass(cfg);
    if (pass.before_listing()) {
        pass.before_listing()->report();
    }
    readelf_listing listing(cfg, "-S");
    std::string_view line;
    while (listing.next(line)) {
        if (const auto failure = pass.read_line(line, listing.command())) {
            failure->report();
        }
    }
    listing.finish();
    if (const auto failure = pass.end(listing.command())) {
        failure->report();
    }
    // Into the set in the order they were recorded: the set keeps the first of equal ones.
    for (const footprint::section& s : pass.recorded()) {
        sections.insert(to_reference(s));
    }
}

}  // namespace footprint::reference
