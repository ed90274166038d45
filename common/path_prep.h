#pragma once

#include <string>
#include <string_view>

namespace tools {

// The form a path takes on a shell command line: a path that does not begin with a
// double quote has every blank replaced by double quote, blank, double quote.
std::string prepare_path(std::string_view path);

// The path as the shell would have read the prepared form: a path that begins and ends
// with a double quote loses those two quotes; any other path is returned unchanged.
std::string unquote_path(std::string_view path);

}  // namespace tools
