#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stackdepth {

// The command line: stackdepth [OPTION]... IMAGE. Options may come before or after the
// image; "--" ends them; a value follows its option as the next word or after "=". A usage
// error prints its message and the usage text on standard error and ends the program with
// status 1; --help prints the usage text on standard output and ends with 0.
struct command_line {
    std::string image;
    std::vector<std::string> entry_patterns;
    std::string annotations_path;            // empty: none
    std::string json_path;                   // empty: no JSON file
    std::string markdown_path;               // empty: no Markdown file
    std::optional<std::uint64_t> max_stack;  // bytes
    bool max_stack_from_section = false;     // --max-stack=stack
    command_line(int argc, const char* const* argv);
};

}  // namespace stackdepth
