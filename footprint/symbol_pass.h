#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/regex.h"
#include "footprint/config.h"
#include "footprint/listed_symbol.h"
#include "footprint/pass_failure.h"
#include "footprint/section.h"
#include "footprint/section_index.h"

namespace footprint {

// The reading of the symbol listing, with every failure handed back instead of ending the
// run. Parts of the listing may be read on several threads at once, each with its own
// `matcher`; put in listing order, their results are those of one reading of the whole.
class symbol_pass {
  public:
    // `sections` in order.
    symbol_pass(const config& cfg, std::span<const section> sections);

    // The failure found before readelf is started: an invalid SYMBOL_REGEX.
    const std::optional<pass_failure>& before_listing() const { return early_; }

    // Scratch space of one thread.
    struct matcher {
        tools::regex_match line;
        tools::regex_match name;
    };

    // Reads the lines of a part of the listing of `command` (for_each_line) into `out`; stops
    // at the first failure, which it returns.
    std::optional<pass_failure> read_lines(std::string_view lines, const std::string& command,
                                           matcher& m, listed_symbols& out) const;

    // The end of the listing: a listing of which no symbol was kept fails.
    static std::optional<pass_failure> end(bool any_kept);

  private:
    tools::regex line_pattern_;
    std::optional<tools::regex> selected_;
    std::optional<pass_failure> early_;
    section_index index_;
};

}  // namespace footprint
