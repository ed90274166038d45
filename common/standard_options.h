#pragma once

#include <functional>
#include <string_view>

#include "common/program_arguments.h"

namespace tools {

// `--help` or `--version` as the only argument: prints the usage text (through
// `print_usage`) or "<program> <version>" on standard output and ends the program with
// status 0. Any other command line returns. Programs that read their words through
// `program_arguments` have this from its constructor.
void answer_help_or_version(int argc, const char* const* argv, std::string_view program,
                            const std::function<void()>& print_usage);

}  // namespace tools
