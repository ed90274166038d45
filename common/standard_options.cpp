/*
 * Answers a lone `--help` or `--version` and ends the program; with other arguments it returns
 * without output and leaves argv to the caller.
 */
#include "common/standard_options.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/fatal.h"

namespace tools {

std::string_view project_version() {
    return TOOLS_VERSION;
}

void answer_help_or_version(int argc, const char* const* argv, std::string_view program,
                            const std::function<void()>& print_usage) {
    // `prog --help x` has argc 3 and so returns here.
    if (argc != 2 || argv[1] == nullptr) {
        return;
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        print_usage();
        finish(0);
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::string line(program);
        line += ' ';
        line += project_version();
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
        finish(0);
    }
}

}  // namespace tools
