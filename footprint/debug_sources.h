#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace footprint {

// The source files of an image, from its debug information (DWARF, read with libdw): which
// compile unit each address range belongs to, and where each variable of a unit lies.
// Addresses are kept physical, as the analysis keeps them.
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

    // The index into files() of the unit that holds `address`: a variable that starts
    // there, else the first unit whose ranges contain it.
    std::optional<std::size_t> file_of(std::uint32_t address) const;

  private:
    struct range {
        std::uint64_t start;
        std::uint64_t end;  // one past the last byte
        std::size_t file;
        bool operator<(const range& other) const { return start < other.start; }
    };
    void read(int fd);

    std::vector<std::string> files_;
    std::vector<range> ranges_;                                     // by start, none overlapping
    std::vector<std::pair<std::uint32_t, std::size_t>> variables_;  // by address
    std::string note_;
};

}  // namespace footprint
