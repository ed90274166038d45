/*
 * Runs readelf with -S and hands its output line by line to a section_pass, whose recorded
 * sections are then converted and inserted into the caller's set.
 */
#include "reference/exec_process_elf_section.h"

#include <optional>
#include <string_view>

#include "common/line_reader.h"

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
    if (!listing.launched()) {
        listing.launch_failure().report();
    }
    std::string_view lines;
    std::optional<pass_failure> failure;
    while (!failure && listing.next_lines(lines)) {
        tools::for_each_line(lines, [&](std::string_view line) {
            // The callback has no way to stop for_each_line, so after a failure the rest of the
            // chunk is skipped here and the first failure is the one reported.
            if (!failure) {
                failure = pass.read_line(line, listing.command());
            }
        });
    }
    // The listing is finished before a failure is reported, because report ends the program.
    listing.finish();
    listing.release_stderr();
    if (!failure) {
        failure = pass.end(listing.command());
    }
    if (failure) {
        failure->report();
    }
    // Into the set in the order they were recorded: the set keeps the first of equal ones.
    for (const footprint::section& s : pass.recorded()) {
        sections.insert(to_reference(s));
    }
}

}  // namespace footprint::reference
