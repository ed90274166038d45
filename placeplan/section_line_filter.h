#pragma once

#include <string_view>

namespace placeplan {

// True when the line holds, as three words separated by blanks or tabs, a word ending in
// eight hexadecimal digits, a word of hexadecimal digits and a word beginning with six.
// The section header line pattern cannot match a line without them (its lead-in takes
// anything), so this spares the pattern the symbol lines of the listing.
bool may_be_section_line(std::string_view line);

}  // namespace placeplan
