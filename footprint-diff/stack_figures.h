#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace footprint_diff {

// The figures of stackdepth --json that a comparison of stacks reads: each entry point's
// worst case and the deepest figure of the image (the interrupts stacked on the deepest
// task when the figures have them, else the deepest entry point).
struct stack_figures {
    struct entry {
        std::string function;
        bool bounded = false;
        std::uint64_t depth = 0;
    };
    std::string path;
    std::vector<entry> entries;
    bool deepest_bounded = true;
    std::uint64_t deepest = 0;
    std::string deepest_name;  // the entry point, or "interrupts on the deepest task"
    std::optional<std::uint64_t> budget;

    // Whether the file at `path` begins as stackdepth writes its figures: an object whose
    // first member is "format": "stackdepth figures". False for anything else, and for what
    // is no regular file (a pipe is left whole for the reader of reports).
    static bool recognise(const std::string& path);
    // Reads the figures; a file that cannot be read, is not JSON or not stackdepth's figures
    // of schema version 1 ends the program with a message naming it (status 1).
    static stack_figures read(const std::string& path);
};

}  // namespace footprint_diff
