/*
 * Checks a line's shape first, then tests the captured name against the selection.
 */
#include "twinaddr/placement_selector.h"

#include <utility>

namespace twinaddr {

// Without the ~ number part, address and name need at least two blanks between them, because both
// blank runs stay mandatory.
placement_selector::placement_selector(tools::regex selection)
    : line_pattern_("^=[\\t ]*(0x[[:xdigit:]]+)[\\t ]+(?:~[\\t ]+(\\d+))?[\\t ]+(\\S*)$"),
      selection_(std::move(selection)) {}

bool placement_selector::select(std::string_view line, std::string_view& address,
                                std::string_view& name) {
    if (!line_pattern_.matches(line, match_)) {
        return false;
    }
    // Both outputs are overwritten even if the name is then rejected.
    address = match_.str(1);
    name = match_.str(3);
    return selection_.matches(name);
}

}  // namespace twinaddr
