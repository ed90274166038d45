#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace footprint {

// The source files of an image, from its debug information (DWARF, read with libdw): the
// compile unit of every entry that has an address, at any depth (functions, lexical blocks,
// inlined code with their pc ranges or DW_AT_ranges; variables at a fixed address, the
// statics inside functions as well as those at file scope). Addresses are kept physical, as
// the analysis keeps them.
class debug_sources {
  public:
    // Reads the debug information of the image at `path`; an image without any (or one
    // that cannot be read) leaves the object empty, with a note saying why.
    explicit debug_sources(const std::string& path);

    bool available() const { return !files_.empty(); }
    // Why no source file is known; empty when available().
    const std::string& note() const { return note_; }
    // The compile units' names, as the debug information gives them.
    const std::vector<std::string>& files() const { return files_; }

    // The index into files() of the unit whose entry covers `address`: a variable that
    // starts there, else a variable that holds it, else code whose ranges hold it.
    std::optional<std::size_t> file_of(std::uint32_t address) const;

  private:
    struct range {
        std::uint64_t start;
        std::uint64_t end;  // one past the last byte
        std::size_t file;
        bool operator<(const range& other) const { return start < other.start; }
    };
    void read(int fd);
    static std::optional<std::size_t> lookup(const std::vector<range>& ranges,
                                             std::uint32_t address);

    std::vector<std::string> files_;
    std::vector<range> code_;       // by start, none overlapping
    std::vector<range> variables_;  // by start, none overlapping
    std::vector<std::pair<std::uint32_t, std::size_t>> variable_starts_;  // by address
    std::string note_;
};

}  // namespace footprint
