#pragma once

#include <string>
#include <string_view>

#include "common/regex.h"

namespace twinaddr {

// Picks the placement lines of an output mapping whose symbol name matches the selection
// pattern as a whole.
class placement_selector {
  public:
    // `selection` is matched against the whole name (compiled in whole mode).
    explicit placement_selector(tools::regex selection);

    // True when `line` is a placement line with a selected name; `address` and `name`
    // then view into `line`, the address exactly as written.
    bool select(std::string_view line, std::string_view& address, std::string_view& name);

  private:
    tools::regex line_pattern_;
    tools::regex selection_;
    tools::regex_match match_;
};

}  // namespace twinaddr
