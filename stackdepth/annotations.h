#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stackdepth/elf_image.h"
#include "stackdepth/frame_walk.h"

namespace stackdepth {

// The annotations resolved against the image, by function index.
struct resolved_annotations {
    // Targets of every indirect call of a function, and of single call sites by address.
    std::vector<std::vector<std::int32_t>> targets_of_function;
    std::unordered_map<std::uint32_t, std::vector<std::int32_t>> targets_at_site;
    std::vector<std::uint64_t> recursion_bound;  // 0: none
    std::vector<std::uint64_t> frame_bound;      // 0: none
    std::vector<std::int32_t> entries;           // in the order of the file
    // Interrupt handlers and their levels (an interrupt nests on those of lower levels).
    std::vector<std::pair<std::int32_t, unsigned>> interrupts;
};

// The annotations file: one statement per line, words separated by blanks, "#" starts a
// comment. FUNCTION and TARGET are globs on the names of the image's functions.
//   calls FUNCTION TARGET...   the indirect calls of FUNCTION reach the TARGETs
//   calls 0xADDRESS TARGET...  the indirect call at ADDRESS reaches the TARGETs
//   recursion FUNCTION COUNT   at most COUNT calls of FUNCTION's cycle are active at once
//   frame FUNCTION BYTES       FUNCTION's dynamic frame takes at most BYTES
//   entry FUNCTION...          more entry points
//   interrupt FUNCTION... [level N]  interrupt handlers (entry points); one of a higher
//                              level may interrupt one of a lower level; level 1 by default
// A line that breaks these rules, and later a name that matches no function, ends the
// program with the file, the line and what is wrong.
class annotations {
  public:
    struct statement {
        std::size_t line = 0;
        std::string keyword;
        std::vector<std::string> words;
        std::uint64_t number = 0;  // COUNT, BYTES, the level or the address
    };

    annotations() = default;
    // Reads and checks the file at `path` (the name in the messages).
    static annotations read(const std::string& path);
    // Checks `text` as the content of a file named `name`.
    static annotations parse(std::string_view text, const std::string& name);

    const std::vector<statement>& statements() const { return statements_; }

    // The statements applied to the functions and call sites of an image.
    resolved_annotations resolve(const std::vector<function_symbol>& functions,
                                 const std::vector<function_facts>& facts) const;

  private:
    void add_line(std::string_view line, std::size_t number);
    [[noreturn]] void error(std::size_t line, const std::string& what) const;

    std::string name_;
    std::vector<statement> statements_;
};

// Whether `pattern` (a shell glob) matches the function's name or one of its aliases.
bool glob_matches(const std::string& pattern, const function_symbol& f);

}  // namespace stackdepth
