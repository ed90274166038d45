#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace valuehdr {

// True when `text` ends with `suffix`; an empty suffix always matches.
bool endWith(std::string_view text, std::string_view suffix);

// The pieces of `text` between occurrences of `delimiter`, in order, empty pieces left out.
std::vector<std::string> split(std::string_view text, char delimiter);

}  // namespace valuehdr
