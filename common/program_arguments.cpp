/*
 * Copies the command line into strings and answers the standard options and usage errors by
 * printing a text and ending the program. Usage texts go out through `end_with_usage` and the
 * version through `print_version`; both end in `finish`, so callers need no code after them.
 */
#include "common/program_arguments.h"

#include <utility>

#include "common/fatal.h"

namespace tools {

std::string_view project_version() {
    return TOOLS_VERSION;
}

void print_version(std::string_view program) {
    std::string line(program);
    line += ' ';
    line += project_version();
    line += '\n';
    print(stdout, line);
    finish(0);
}

program_arguments::program_arguments(int argc, const char* const* argv, std::string_view program,
                                     usage_text usage, standard_options where)
    : program_(program), usage_(std::move(usage)) {
    // Set before any option is answered, because the usage text is built from it.
    invoked_ = argc > 0 && argv[0] != nullptr ? argv[0] : program_;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        words_.emplace_back(argv[i]);
    }
    // Counts the words, so `--help` next to another word stays an ordinary argument.
    if (where == standard_options::alone && words_.size() == 1) {
        answer_standard_option(words_[0]);
    }
}

std::string program_arguments::value_or(std::size_t i, std::string_view fallback) const {
    // Only a missing word gives the fallback; an empty argument is returned as it is.
    return i < words_.size() ? words_[i] : std::string(fallback);
}

void program_arguments::require(std::size_t count) const {
    if (words_.size() < count) {
        end_with_usage(stdout, 1);
    }
}

void program_arguments::end_with_usage(std::FILE* stream, int status,
                                       std::string_view before) const {
    std::string text(before);
    text += usage();
    std::fflush(stdout);
    print(stream, text);
    finish(status);
}

void program_arguments::usage_error(const std::string& message) const {
    end_with_usage(stderr, 1, "Error : " + message + "\n");
}

void program_arguments::answer_standard_option(std::string_view word) const {
    if (word == "--help") {
        end_with_usage(stdout, 0);
    }
    if (word == "--version") {
        print_version(program_);
    }
}

}  // namespace tools
