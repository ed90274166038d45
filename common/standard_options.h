#pragma once

#include <functional>
#include <string_view>

namespace tools {

// The version of the tools, the one of the project and its package.
std::string_view project_version();

// `--help` or `--version` as the only argument: prints the usage text (through
// `print_usage`) or "<program> <version>" on standard output and ends the program with
// status 0. Any other command line returns; a file of either name is reached as ./--help.
void answer_help_or_version(int argc, const char* const* argv, std::string_view program,
                            const std::function<void()>& print_usage);

}  // namespace tools
