/*
 * Handles a lone --help or --version; the help branch calls finish(0) after the usage text, while
 * the version branch leaves everything to print_version.
 */
#include "common/standard_options.h"

#include <cstring>

#include "common/fatal.h"

namespace tools {

void answer_help_or_version(int argc, const char* const* argv, std::string_view program,
                            const std::function<void()>& print_usage) {
    if (argc != 2 || argv[1] == nullptr) {
        return;
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        print_usage();
        finish(0);
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        print_version(program);
    }
}

}  // namespace tools
