#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/regex.h"
#include "footprint/config.h"
#include "footprint/memory_area.h"
#include "footprint/pass_failure.h"
#include "footprint/section.h"

namespace footprint {

// The reading of the section header listing, line by line, with every failure handed back
// instead of ending the run: exec_process_elf_section runs it on readelf as it lists, the
// pipelined run on a listing read ahead. Both give the same sections and the same failures.
class section_pass {
  public:
    explicit section_pass(const config& cfg);

    // The failures found before readelf is started: an invalid NON_APP_SECTION_REGEX, a
    // free-space section name that it takes.
    const std::optional<pass_failure>& before_listing() const { return early_; }

    // One line of the listing of `command`. After a failure the pass is over.
    std::optional<pass_failure> read_line(std::string_view line, const std::string& command);

    // The end of the listing: a listing in which no line matched fails.
    std::optional<pass_failure> end(const std::string& command) const;

    section_set& sections() { return sections_; }

  private:
    const config& cfg_;
    tools::regex line_pattern_;
    std::optional<tools::regex> non_app_;
    std::optional<pass_failure> early_;
    memory_area flash_;
    memory_area ram_;
    tools::regex_match match_;
    bool matched_ = false;
    section_set sections_;
};

}  // namespace footprint
