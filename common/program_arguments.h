#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The version of the tools, the one of the project and its package.
std::string_view project_version();

// Prints "<program> <version>" and a line end on standard output and ends the program with
// status 0: the answer to --version of every program.
[[noreturn]] void print_version(std::string_view program);

// The one command-line shape of the programs: the words after the program name, the usage
// text, and the answers to --help and --version.
//
// A console tool with positional arguments only:
//
//     std::string usage(std::string_view invoked) {
//         return "Usage : " + std::string(invoked) + " [in] [out]\n"
//                "[in]  : ...\n";
//     }
//     int main(int argc, char** argv) {
//         const tools::program_arguments args(argc, argv, "mytool", usage);
//         args.require(2);  // fewer: the usage on standard output, status 1
//         const std::string& in = args[0];
//         const std::string out = args.value_or(1, "default.out");
//
// - `--help` or `--version` as the only argument is answered by the constructor: the usage
//   text on standard output, or the version line, and status 0. Anywhere else they are
//   ordinary words, so that a file of either name is reached as ./--help.
// - The usage text is a function of the name the program was invoked by (argv[0], or the
//   program's own name when the vector is empty); a text that names no program ignores it.
// - Words after the last one a program reads are its own business (ignored, or a warning).
// - A program with options of its own (footprint-diff, stackdepth) passes
//   `standard_options::among_options`: the constructor answers nothing; the program reads
//   `words()` through `tools::long_options` and hands every option's name to
//   `answer_standard_option`, the one place where --help and --version are read. Its usage
//   errors go through `usage_error`.
// - A program that reads its options with getopt_long (kelvoserver) calls `print_version`
//   for its --version and keeps its own usage text.
//
// Errors keep the fatal path of `fatal.h`: `end_with_usage` flushes standard output first.
class program_arguments {
  public:
    using usage_text = std::function<std::string(std::string_view invoked)>;
    enum class standard_options { alone, among_options };

    program_arguments(int argc, const char* const* argv, std::string_view program, usage_text usage,
                      standard_options where = standard_options::alone);

    // The words after the program name, as given.
    const std::vector<std::string>& words() const { return words_; }
    std::size_t size() const { return words_.size(); }
    const std::string& operator[](std::size_t i) const { return words_[i]; }
    // The word at `i`, or `fallback` when there are fewer words.
    std::string value_or(std::size_t i, std::string_view fallback) const;
    // argv[0], or the program's name when the vector is empty.
    const std::string& invoked() const { return invoked_; }

    // With fewer than `count` words prints the usage text on standard output and ends the
    // program with status 1.
    void require(std::size_t count) const;

    std::string usage() const { return usage_(invoked_); }
    // Prints `before` (as given), then the usage text, on `stream` and ends the program with
    // `status`.
    [[noreturn]] void end_with_usage(std::FILE* stream, int status,
                                     std::string_view before = {}) const;
    // "Error : <message>", a line end and the usage text on standard error; status 1.
    [[noreturn]] void usage_error(const std::string& message) const;

    // "--help" and "--version" are answered (status 0) and do not return; any other word
    // returns.
    void answer_standard_option(std::string_view word) const;

  private:
    std::string program_;
    std::string invoked_;
    usage_text usage_;
    std::vector<std::string> words_;
};

}  // namespace tools
