#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/regex.h"
#include "footprint/config.h"
#include "footprint/memory_area.h"
#include "footprint/pass_failure.h"
#include "footprint/section.h"

namespace footprint {

// The reading of the section header listing, line by line, with every failure handed back
// instead of ending the run, so that the run shows it at the place of the pass.
class section_pass {
  public:
    explicit section_pass(const config& cfg);

    // The failures found before readelf is started: an invalid NON_APP_SECTION_REGEX, a
    // free-space section name that it takes.
    const std::optional<pass_failure>& before_listing() const { return early_; }

    // One line of the listing of `command`. After a failure the pass is over.
    std::optional<pass_failure> read_line(std::string_view line, const std::string& command);

    // True once a line of the listing matched the section line pattern.
    bool matched_any() const { return matched_; }

    // The end of the listing: a listing in which no line matched fails.
    std::optional<pass_failure> end(const std::string& command) const;

    // The recorded sections in order, each once: of sections equal under the order (same
    // start, end, name and source) the first recorded is kept, as an ordered set keeps it.
    std::vector<section> take_sections();
    // The sections as they were recorded, in listing order, equal ones included.
    const std::vector<section>& recorded() const { return sections_; }

  private:
    const config& cfg_;
    tools::regex line_pattern_;
    std::optional<tools::regex> non_app_;
    std::optional<pass_failure> early_;
    memory_area flash_;
    memory_area ram_;
    tools::regex_match match_;
    bool matched_ = false;
    std::vector<section> sections_;  // in the order they were recorded
};

}  // namespace footprint
